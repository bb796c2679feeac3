/*
 * Turns one VariableRow into the host calls for its variable, in two phases. register_variable
 * creates the variable and enters it in the item table. build_variable later fills it from the row
 * through the private helpers, in a fixed order: texts, class, fixed handling, type descriptor,
 * arithmetic attributes, lock handling, entries and post-edit action. set_type returns the
 * descriptor that the arithmetic and entry helpers then fill, so it runs before them. The kernel
 * is passed on only to the runtime:: hooks, and INDEX rows take a shorter path of their own.
 */
#include "items/variables/variable_builder.h"

#include "items/catalogue.h"
#include "items/class_flags.h"
#include "items/variables/runtime_attributes.h"

namespace items::variables {

namespace {

// These two numbers are passed unchanged with every post-edit action list that
// set_post_edit_action installs.
constexpr std::int32_t post_edit_first = 1;
constexpr std::int32_t post_edit_second = 0;

// Builds a host value of the kind the row declared. For example, i16(20) becomes an int16 20,
// i32(65535) stays 32-bit because 65535 does not fit in 16 bits, and f64(3.6) passes through as a
// double. Kind none yields a default value, but callers only reach this after present() is true.
host::Value limit_value(const Limit& limit) {
  switch (limit.kind) {
    case Limit::Kind::int16: return host::Value(static_cast<std::int16_t>(limit.value));
    case Limit::Kind::int32: return host::Value(static_cast<std::int32_t>(limit.value));
    case Limit::Kind::float64: return host::Value(limit.value);
    case Limit::Kind::none: break;
  }
  return {};
}

// A label counts as present even with empty text, as for the INDEX rows' {""} labels, which then
// get an empty label. Rows without a label or help leave the host's value untouched.
void set_texts(const VariableRow& row, host::IDDVariable& variable) {
  if (row.label.present) variable.SetLabel(row.label.text.joined());
  if (!row.help.empty()) variable.SetHelp(row.help.joined());
}

// Every flag is cleared first, so that building again gives the same class.
void set_class(const VariableRow& row, host::IDDVariable& variable) {
  // Only flags 0 to variable_flag_count - 1 are cleared, which is the same range row_consistent
  // requires of every flag a row names.
  auto item_class = items::require(variable.Class(), "class", compute_operation);
  for (std::int32_t flag = 0; flag < items::class_flag::variable_flag_count; ++flag) item_class->SetFlag(flag, false);
  for (auto flag : row.classes.on()) item_class->SetFlag(flag, true);
}

// none and by_lock both return without touching the flags. A by_lock row gets its handling later
// from set_handling_by_lock, and a none row keeps whatever the host variable already has.
void set_fixed_handling(const VariableRow& row, host::IDDVariable& variable) {
  switch (row.handling) {
    case Handling::read: return set_handling(variable, true, false);
    case Handling::write: return set_handling(variable, false, true);
    case Handling::read_write: return set_handling(variable, true, true);
    case Handling::none:
    case Handling::by_lock: return;
  }
}

// A FLOAT gets a descriptor of its own; every other type is set on the one
// the variable has from creation.
host::Ptr<host::IDDTypeSpec> set_type(const VariableRow& row, host::IDDVariable& variable) {
  // A FLOAT row sets no size, matching size_fits_type's demand that float rows give size 0. The
  // new descriptor replaces whatever the variable held.
  if (row.type == Type::float_) {
    auto type_desc = host::create<host::IDDTypeSpec>();
    variable.SetTypeSpec(type_desc);
    type_desc->SetTypeCode(type_code(row.type));
    return type_desc;
  }
  // Every non-FLOAT type needs the descriptor that the host variable already carries, and writes
  // both its type code and the row's size onto it.
  auto type_desc = items::require(variable.TypeSpec(), "type descriptor", compute_operation);
  type_desc->SetTypeCode(type_code(row.type));
  type_desc->SetSize(row.size);
  return type_desc;
}

// Defaults are set first, then the value-selected format, then the row's fixed formats. This order
// lets a row's own display_format win over the hook. Limits are added under index 0 with each
// one's own kind, so simulation_current ends up with a double minimum of 3.6 and an int16 maximum
// of 22.
void set_arithmetic(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel, host::IDDVariable& variable,
                    host::IDDTypeSpec& type_desc) {
  type_desc.SetScalingFactor(host::Value(std::int16_t{1}));
  type_desc.SetDisplayFormat("%G");
  type_desc.SetEditFormat("%G");
  type_desc.SetArithmeticOption(0);
  if (row.hook == RuntimeHook::display_format_by_value) runtime::set_display_format_by_value(row, kernel, type_desc);
  if (!row.display_format.empty()) type_desc.SetDisplayFormat(std::string(row.display_format));
  if (!row.edit_format.empty()) type_desc.SetEditFormat(std::string(row.edit_format));
  if (row.minimum.present()) type_desc.AddMinValue(0, limit_value(row.minimum));
  if (row.maximum.present()) type_desc.AddMaxValue(0, limit_value(row.maximum));
  if (!row.unit.empty()) variable.SetConstantUnit(std::string(row.unit));
}

// Rows with the copy hook take their highest value from copied_values and their texts from the
// kernel. All other rows build each entry from the row's own entries with description and help.
void set_enumeration(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel, host::IDDTypeSpec& type_desc) {
  if (row.hook == RuntimeHook::copy_descriptions) {
    type_desc.SetHighestEnumValue(highest_value(row.copied_values));
    runtime::copy_enum_descriptions(row, kernel, type_desc);
    return;
  }
  type_desc.SetHighestEnumValue(highest_value(row.entries));
  for (const auto& e : row.entries) {
    auto entry = host::create<host::IDDEnumValue>();
    entry->SetValue(e.value);
    entry->SetDescription(e.description.joined());
    entry->SetHelp(e.help.joined());
    type_desc.AddEnumValue(e.value, entry);
  }
}

// Each bit gets its own status class, and an empty output class list is attached even when the bit
// has no output. An output, when present, adds one class with the output number and flags 0 and 1.
void set_bit_enumeration(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                         host::IDDTypeSpec& type_desc) {
  if (row.hook == RuntimeHook::copy_descriptions) {
    type_desc.SetHighestBitValue(highest_value(row.copied_values));
    runtime::copy_bit_descriptions(row, kernel, type_desc);
    return;
  }
  type_desc.SetHighestBitValue(highest_bit(row.bits));
  for (const auto& b : row.bits) {
    auto entry = host::create<host::IDDBitEnumValue>();
    entry->SetValue(b.bit);
    entry->SetDescription(b.description.joined());
    entry->SetHelp("");
    entry->SetActions(nullptr);
    entry->SetClass(nullptr);
    auto status = host::create<host::IDDStatusClass>();
    entry->SetStatusClass(status);
    status->SetOutputClasses(host::create<host::IDDOutputClassList>());
    for (auto flag : b.status_flags.on()) status->SetFlag(flag, true);
    if (b.output.present) {
      auto output = host::create<host::IDDOutputClass>();
      output->SetOutput(b.output.output);
      output->SetFlag(0, b.output.flag0);
      output->SetFlag(1, b.output.flag1);
      // The list is fetched back from the status class rather than kept from its creation, and is
      // checked before the output is added.
      items::require(status->OutputClasses(), "output class list", compute_operation)->Add(output);
    }
    type_desc.AddBitEnumValue(b.bit, entry);
  }
}

// A single method reference makes up the whole action list, e.g. post_edit_27 for
// sensor_table_index.
void set_post_edit_action(const VariableRow& row, host::IDDVariable& variable) {
  auto actions = host::create<host::IDDReferenceList>();
  actions->Add(make_ref(row.post_edit_method, host::kind_method));
  variable.SetPostEditActions(actions, post_edit_first, post_edit_second);
}

}  // namespace

// Clearing both flags first makes the result depend only on the arguments: set_handling(v, false,
// false) leaves the variable with neither flag, whatever it had before.
void set_handling(host::IDDVariable& variable, bool read, bool write) {
  variable.SetHandling(host::handling_write, false);
  variable.SetHandling(host::handling_read, false);
  if (read) variable.SetHandling(host::handling_read, true);
  if (write) variable.SetHandling(host::handling_write, true);
}

// Failures here name InitVariables as their source instead of compute_operation, since this runs
// at registration and not during a build.
void register_variable(const VariableRow& row, const host::Ptr<host::IDDHartComponentModel>& component_model) {
  auto variable = host::create<host::IDDVariable>();
  variable->SetItemRef(make_ref(row.name, host::kind_variable));
  items::require(component_model->ItemTable(), "item table", "InitVariables")->Add(variable->AsItem());
}

void build_variable(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                    const host::Ptr<host::IDDVariable>& variable_object) {
  auto& variable = *items::require(variable_object, "variable", compute_operation);

  // An INDEX variable learns its allowed indexes before its class is set.
  if (row.type == Type::index) {
    set_texts(row, variable);
    auto type_desc = set_type(row, variable);
    runtime::set_index_values(row, kernel, *type_desc);
    set_class(row, variable);
    return;
  }

  // Fixed handling runs before the lock hook, and set_fixed_handling skips by_lock rows, so the
  // flags that set_handling_by_lock sets are the ones that stand. The descriptor from set_type is
  // what set_arithmetic and the entry helpers fill.
  set_texts(row, variable);
  set_class(row, variable);
  set_fixed_handling(row, variable);
  auto type_desc = set_type(row, variable);
  if (is_arithmetic(row.type)) set_arithmetic(row, kernel, variable, *type_desc);
  if (row.hook == RuntimeHook::handling_by_lock) runtime::set_handling_by_lock(row, kernel, variable);
  if (row.type == Type::enumerated) set_enumeration(row, kernel, *type_desc);
  if (row.type == Type::bit_enumerated) set_bit_enumeration(row, kernel, *type_desc);
  // Only sensor_table_index and sensor_table_value name a post-edit method in the catalogue.
  if (!row.post_edit_method.empty()) set_post_edit_action(row, variable);
}

}  // namespace items::variables
