/*
 * Fills the attributes that a catalogue row takes from another item at build time, each called
 * from build_variable when the row's hook asks for it. Every function first resolves the row's
 * depends_on name through the kernel, and kernel_for turns a null kernel into a host::Error before
 * any lookup. Code-table copies walk from the looked-up variable to its item, back to a variable,
 * then to its type descriptor and the entry for one value. Each step goes through items::require
 * under compute_operation, so a failure names the step that came back empty. Nothing is cached:
 * each call reads what the kernel holds at that moment.
 */
#include "items/variables/runtime_attributes.h"

#include "items/catalogue.h"
#include "items/variables/variable_builder.h"

namespace items::variables::runtime {

namespace {

// Hands back the same reference it was given, so callers can chain a lookup on it. With a null
// kernel the message names both rows, e.g. "no kernel to resolve format for measured_parameter".
const host::Ptr<host::IDDKernel>& kernel_for(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel) {
  if (!kernel)
    throw host::Error(host::E_POINTER, "ComputeVarAttrs",
                      "no kernel to resolve " + std::string(row.depends_on) + " for " + std::string(row.name));
  return kernel;
}

// The variable that the row depends on, as the kernel finds it now.
host::Ptr<host::IDDVariable> lookup_variable(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel) {
  // The name is always looked up as a variable, which suits the format, lock and code-table rows;
  // INDEX rows build their own array reference in set_index_values.
  auto ref = make_ref(row.depends_on, host::kind_variable);
  return kernel_for(row, kernel)->LookupVariable(ref);
}

// The whole description of the code table's entry of that value, with every
// language section.
std::string copied_description(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel, std::int32_t value) {
  // Five checked steps, one per link from the looked-up item down to the entry; the last fails
  // with "code table entry" when the table has no entry for this value.
  auto source = items::require(lookup_variable(row, kernel), "code table", compute_operation);
  auto item = items::require(source->AsItem(), "code table item", compute_operation);
  auto table = items::require(item->AsVariable(), "code table variable", compute_operation);
  auto type_desc = items::require(table->TypeSpec(), "code table type descriptor", compute_operation);
  auto entry = items::require(type_desc->EnumValue(value), "code table entry", compute_operation);
  // The description is returned whole, so the copied entry shows every language section that the
  // code table's entry has.
  return entry->Description();
}

}  // namespace

// copied_description repeats the full kernel walk for each value, so a row with N copied values
// makes N lookups of the same table; entries get an empty help and are added under their own
// value.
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

// Unlike set_bit_enumeration, which gives every bit a status class of its own, copied bits get a
// null status class, actions and class.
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

// numerically_equal compares the looked-up value with 0 to 4 in turn and the first match wins,
// e.g. a format of 2 gives "7.2f". Any value outside 0 to 4 falls back to other_display_format,
// which is the same "6.0f" that 0 gives. set_arithmetic calls this before applying the row's own
// display_format, which would override the choice if present.
void set_display_format_by_value(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                                 host::IDDTypeSpec& type_desc) {
  const auto value = items::require(lookup_variable(row, kernel), "format variable", compute_operation)->Value();
  std::string_view chosen = other_display_format;
  for (const auto& choice : display_formats) {
    if (host::numerically_equal(value, choice.value)) {
      chosen = choice.display_format;
      break;
    }
  }
  type_desc.SetDisplayFormat(std::string(chosen));
}

// Both flags are cleared first, as in set_handling, so a rebuild never keeps write access from an
// earlier lock value. Read is set only after the lock variable has been found.
void set_handling_by_lock(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                          host::IDDVariable& variable) {
  variable.SetHandling(host::handling_write, false);
  variable.SetHandling(host::handling_read, false);
  const auto lock = items::require(lookup_variable(row, kernel), "lock variable", compute_operation)->Value();
  variable.SetHandling(host::handling_read, true);
  // Write is granted only when the lock equals unlock_code, the sensor_table_unlocked value. A
  // lock holding write_protected, released or any other number leaves sensor_table_value
  // read-only.
  if (host::numerically_equal(lock, unlock_code)) variable.SetHandling(host::handling_write, true);
}

// A fresh index value list replaces the old one on every build, so indexes never pile up across
// rebuilds. The array is read back through IndexedArray() after being stored, and its elements'
// indexes are added in element order. An array with no elements leaves the list empty.
void set_index_values(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel, host::IDDTypeSpec& type_desc) {
  auto ref = make_ref(row.depends_on, host::kind_array);
  auto array = items::require(kernel_for(row, kernel)->LookupArray(ref), "indexed array", compute_operation);
  auto item = items::require(array->AsItem(), "indexed array item", compute_operation);
  type_desc.SetIndexedArray(items::require(item->AsArray(), "indexed array", compute_operation));
  type_desc.SetIndexValues(host::create<host::IDDIndexValueList>());
  auto elements =
      items::require(items::require(type_desc.IndexedArray(), "indexed array", compute_operation)->Elements(),
                     "element list", compute_operation);
  const auto count = elements->Count();
  for (std::int32_t position = 0; position < count; ++position) {
    const auto index = items::require(elements->Item(position), "array element", compute_operation)->ElementIndex();
    items::require(type_desc.IndexValues(), "index value list", compute_operation)->Add(host::Value(index));
  }
}

}  // namespace items::variables::runtime
