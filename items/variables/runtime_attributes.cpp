#include "items/variables/runtime_attributes.h"

#include "items/catalogue.h"
#include "items/variables/variable_builder.h"

namespace items::variables::runtime {

namespace {

const host::Ptr<host::IDDKernel>& kernel_for(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel) {
  if (!kernel)
    throw host::Error(host::E_POINTER, "ComputeVarAttrs",
                      "no kernel to resolve " + std::string(row.depends_on) + " for " + std::string(row.name));
  return kernel;
}

// The variable that the row depends on, as the kernel finds it now.
host::Ptr<host::IDDVariable> lookup_variable(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel) {
  auto ref = make_ref(row.depends_on, host::kind_variable);
  return kernel_for(row, kernel)->LookupVariable(ref);
}

// The whole description of the code table's entry of that value, with every
// language section.
std::string copied_description(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel, std::int32_t value) {
  auto source = require(lookup_variable(row, kernel), "code table");
  auto item = require(source->AsItem(), "code table item");
  auto table = require(item->AsVariable(), "code table variable");
  auto type_desc = require(table->TypeSpec(), "code table type descriptor");
  auto entry = require(type_desc->EnumValue(value), "code table entry");
  return entry->Description();
}

}  // namespace

void copy_enum_descriptions(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                            host::IDDTypeSpec& type_desc) {
  for (auto value : row.copied_values) {
    auto entry = host::create<host::IDDEnumValue>();
    entry->SetValue(value);
    entry->SetDescription(copied_description(row, kernel, value));
    entry->SetHelp("");
    type_desc.AddEnumValue(value, entry);
  }
}

void copy_bit_descriptions(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                           host::IDDTypeSpec& type_desc) {
  for (auto bit : row.copied_values) {
    auto entry = host::create<host::IDDBitEnumValue>();
    entry->SetValue(bit);
    entry->SetDescription(copied_description(row, kernel, bit));
    entry->SetHelp("");
    entry->SetActions(nullptr);
    entry->SetClass(nullptr);
    entry->SetStatusClass(nullptr);
    type_desc.AddBitEnumValue(bit, entry);
  }
}

void set_display_format_by_value(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                                 host::IDDTypeSpec& type_desc) {
  const auto value = require(lookup_variable(row, kernel), "format variable")->Value();
  std::string_view chosen = other_display_format;
  for (const auto& choice : display_formats) {
    if (host::numerically_equal(value, choice.value)) {
      chosen = choice.display_format;
      break;
    }
  }
  type_desc.SetDisplayFormat(std::string(chosen));
}

void set_handling_by_lock(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                          host::IDDVariable& variable) {
  variable.SetHandling(host::handling_write, false);
  variable.SetHandling(host::handling_read, false);
  const auto lock = require(lookup_variable(row, kernel), "lock variable")->Value();
  variable.SetHandling(host::handling_read, true);
  if (host::numerically_equal(lock, unlock_code)) variable.SetHandling(host::handling_write, true);
}

void set_index_values(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel, host::IDDTypeSpec& type_desc) {
  auto ref = make_ref(row.depends_on, host::kind_array);
  auto array = require(kernel_for(row, kernel)->LookupArray(ref), "indexed array");
  auto item = require(array->AsItem(), "indexed array item");
  type_desc.SetIndexedArray(require(item->AsArray(), "indexed array"));
  type_desc.SetIndexValues(host::create<host::IDDIndexValueList>());
  auto elements = require(require(type_desc.IndexedArray(), "indexed array")->Elements(), "element list");
  const auto count = elements->Count();
  for (std::int32_t position = 0; position < count; ++position) {
    const auto index = require(elements->Item(position), "array element")->ElementIndex();
    require(type_desc.IndexValues(), "index value list")->Add(host::Value(index));
  }
}

}  // namespace items::variables::runtime
