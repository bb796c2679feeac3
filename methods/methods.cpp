// The 15 methods: one table gives each its name, its attributes and its body.
#include "methods/methods.h"

#include <algorithm>
#include <array>

#include "items/catalogue.h"
#include "items/class_flags.h"
#include "items/menus/menu_tree.h"
#include "methods/bodies.h"
#include "text/tagged_text.h"

namespace methods {

namespace {

using text::TaggedText;

// build skips the class flags entirely for this value.
constexpr std::int32_t no_class = -1;  // the host's default class stays
constexpr std::int32_t class_flag_count = items::class_flag::method_flag_count;

// One method's row. Labels and helps are joined before the host gets them; an empty one is not set
// at all.
struct MethodRow {
  std::string_view name;
  TaggedText label;         // empty: no label is set
  TaggedText help;          // empty: no help is set
  std::int32_t class_flag;  // the one class flag switched on, all others off; or no_class
  Body body;
};

// Registration order, which is also the order of every name comparison.
constexpr std::array method_table{
    MethodRow{"post_edit_27", {"POST_EDIT_27"}, {}, no_class, post_edit_27},
    MethodRow{"post_edit_28", {"POST_EDIT_28"}, {}, no_class, post_edit_28},
    MethodRow{"automatic_4mA", {" 4 mA VALUE AUTOM.", text::de049, " 4 mA WERT AUTOM."}, {}, no_class, automatic_4mA},
    MethodRow{"automatic_20mA", {"20 mA VALUE AUTOM.", text::de049, "20 mA WERT AUTOM."}, {}, no_class, automatic_20mA},
    MethodRow{"automatic_bias", {"BIAS PRES. AUTOM.", text::de049, "BIAS DRUCK AUTOM."}, {}, no_class, automatic_bias},
    MethodRow{"automatic_low_sensor_cal",
              {"LOW SENS CAL.", text::de049, "LOW SENS CAL."},
              {},
              no_class,
              automatic_low_sensor_cal},
    MethodRow{"automatic_high_sensor_cal",
              {"HIGH SENS CAL.", text::de049, "HIGH SENS CAL."},
              {},
              no_class,
              automatic_high_sensor_cal},
    MethodRow{"abort_simulation", {"ABORT SIMULATION", text::de049, "BENDIGUNG SIM."}, {}, no_class, abort_simulation},
    MethodRow{"sim_current", sim_current_label, {}, no_class, sim_current},
    MethodRow{"abort_dynamic", {"ABORT DYNAMIC", text::de049, "BENDIGUNG DYN."}, {}, no_class, abort_dynamic},
    MethodRow{"last_diag_meth", {"LAST DIAGNOSTIC", text::de049, "LETZT. DIAGN. CODE"}, {}, no_class, last_diag_meth},
    MethodRow{"__NDQ__ResetCCFMethod",
              {text::en, "Clear Configuration Changed Flag", text::de, "Löschen des Konfigurationsmerkers"},
              {text::en, "Clear the Configuration Changed Flag of the device. It has to be cleared manually.", text::de,
               "Zurücksetzen des Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell "
               "zurückgesetzt werden."},
              items::class_flag::dynamic,
              reset_ccf},
    MethodRow{"__NDQ__init_download", {}, {}, no_class, init_download},
    MethodRow{"__NDQ__pre_download", {}, {}, no_class, pre_download},
    MethodRow{"__NDQ__post_download", {}, {}, no_class, post_download},
};

// Keeps the table in step with the count of 15 that bodies.h and this file name.
static_assert(method_table.size() == 15);
// Checked at compile time: every label and help is well formed and every class flag lies below
// class_flag_count. no_class, -1, also passes and is filtered out later in build.
static_assert([] {
  for (const auto& row : method_table)
    if (!row.label.well_formed() || !row.help.well_formed() || row.class_flag >= class_flag_count) return false;
  return true;
}());

// Every method that the menus, the variables' post-edit actions and the
// bodies' abort requests name is one of the table's.
constexpr bool is_method(std::string_view name) {
  // An exact comparison of the whole name.
  return std::ranges::any_of(method_table, [&](const MethodRow& row) { return row.name == name; });
}
static_assert(is_method(abort_method::simulation) && is_method(abort_method::dynamic));
// Renaming a table row, or naming a method in a menu or a post-edit action that the table lacks,
// fails the compilation instead of failing at run time.
static_assert([] {
  for (const auto& menu : items::menus::menu_tree)
    for (const auto& entry : menu.entries)
      if (entry.form == items::menus::Form::item && entry.kind == host::kind_method && !is_method(entry.name))
        return false;
  for (const auto& variable_row : items::variables::catalogue)
    if (!variable_row.post_edit_method.empty() && !is_method(variable_row.post_edit_method)) return false;
  return true;
}());

// build and execute both treat a null result as an unknown name.
const MethodRow* find(std::string_view name) { return items::find_by_name<method_table>(name); }

}  // namespace

// Adds one bare method item per row, in table order, referenced by name with kind_method. Labels,
// help and class come only when the host later calls build.
void register_all(const host::Ptr<host::IDDHartComponentModel>& component_model) {
  for (const auto& row : method_table) {
    auto method = host::create<host::IDDMethod>();
    auto ref = host::create<host::IDDItemRef>();
    ref->Assign(text::held(row.name), host::kind_method);
    method->SetItemRef(ref);
    component_model->ItemTable()->Add(method->AsItem());
  }
}

bool build(std::string_view name, const host::Ptr<host::IDDMethod>& method) {
  const auto* row = find(name);
  if (!row) return false;
  if (!row->label.empty()) method->SetLabel(row->label.joined());
  if (!row->help.empty()) method->SetHelp(row->help.joined());
  // For the reset_ccf row, every flag from 0 to class_flag_count - 1 is cleared first, then only
  // the dynamic flag is switched on.
  if (row->class_flag != no_class) {
    // Cleared first, so that no flag of an earlier build survives.
    const auto cleared = method->Class();
    for (std::int32_t flag = 0; flag < class_flag_count; ++flag) cleared->SetFlag(flag, false);
    method->Class()->SetFlag(row->class_flag, true);
  }
  return true;
}

bool execute(std::string_view name, const host::Ptr<host::IDDKernel>& kernel,
             const host::Ptr<host::IDDHartComponentModel>& component_model, const host::Ptr<host::Unknown>& obj,
             host::Bool16 in_abort) {
  const auto* row = find(name);
  if (!row) return false;
  try {
    // The Call carries the table's name, not the caller's string, so Frame::Frame gets a view that
    // lives as long as the program.
    row->body(Call{kernel, component_model, row->name, obj, in_abort});
  } catch (const BodyEnded&) {
    // The abort sequence has run; the body returns to its caller.
  }
  return true;
}

}  // namespace methods
