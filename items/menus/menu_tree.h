// The 28 menus of the Tensivo M, in registration order.
//
// Online, the host starts from root_menu (matrix_parameters with the five
// groups, device_data, hart_specific, the measured value); offline from
// offline_root_menu, which holds the same three sub-menus. The offline groups
// are reached only through group_select_OFFLINE, which only the offline print
// menu contains. The other top menus are opened by name: the hot-key menu,
// the two upload menus, the header, diagnosis, reset, lock and simulation
// menus, and those that KernelInformation names for the host's standard menu
// commands.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "items/menus/menu_row.h"

namespace items::menus {

// clang-format off
// clang-format off
inline constexpr MenuRow menu_tree[] = {
    {"CALIBRATION", text::TaggedText{"CALIBRATION", text::de049, "GRUNDABGLEICH"},
     {variable("measured_parameter"), variable("lower_range_value"), variable("upper_range_value"),
      method("automatic_4mA"), method("automatic_20mA"), variable("bias_pressure"), method("automatic_bias"),
      variable("pressure_damping"), variable("alarm_selection_code_1"), variable("pressure_unit_edit")}},

    {"ADDITIONAL_FUNCTION", text::TaggedText{"ADDITIONAL FUNCT.", text::de049, "ZUSATZ FUNKTIONEN"},
     {variable("output_current"), method("sim_current"), variable("current_low_limit"),
      method("automatic_low_sensor_cal"), method("automatic_high_sensor_cal"), variable("sensor_lower_limit"),
      variable("sensor_upper_limit"), variable("sensor_pressure")}},

    {"TRANSMITTER_INFO", text::TaggedText{"TRANSMITTER INFO", text::de049, "TRANSMITTER INFO"},
     {variable("diagnostic_code"), variable("last_diagnostic"), variable("instr_and_softw_no"),
      variable("sensor_table_index"), variable("sensor_table_value"), variable("default_values")}},

    {"MEN_SERVICE", text::TaggedText{"SERVICE", text::de049, "SERVICE"},
     {variable("damped_pressure"), variable("security_locking")}},

    {"USER_INFORMATION", text::TaggedText{"USER INFORMATION", text::de049, "BENUTZER INFORMAT."},
     {variable("tag"), variable("descriptor"), variable("user_text"), variable("serial_number"),
      variable("sensor_serial_number_matrix")}},

    {"matrix_parameters", text::TaggedText{"MATRIX PARAMETERS", text::de049, "MATRIX PARAMETER"},
     {menu("CALIBRATION"), menu("ADDITIONAL_FUNCTION"), menu("TRANSMITTER_INFO"), menu("MEN_SERVICE"),
      menu("USER_INFORMATION")}},

    {"device_data", text::TaggedText{"DEVICE DATA", text::de049, "GERAETE DATEN"},
     {element("hart_var", 0, ddl_at(1037, 15)), variable("descriptor"), variable("message"), variable("date"),
      variable("device_id"), variable("write_protect"), variable("universal_revision"),
      variable("transmitter_revision"), variable("software_revision"), variable("hardware_revision")}},

    {"hart_specific", text::TaggedText{"HART OUTPUT", text::de049, "HART OUTPUT"},
     {variable("polling_address"), variable("response_preambles"), variable("burst_mode_select"),
      variable("burst_command_number")}},

    {"root_menu", text::TaggedText{"Online", text::fr, "Exploitation", text::de, "Online", text::kt, "onnrainn"},
     {menu("matrix_parameters"), menu("device_data"), menu("hart_specific"),
      element_then_member("dynamic_variables", 1, "DIGITAL_VALUE", ddl_at(1078, 30), qualifier_0)}},

    {"offline_root_menu", text::TaggedText{"OFFLINE"},
     {menu("matrix_parameters"), menu("device_data"), menu("hart_specific"),
      element_then_member("dynamic_variables", 1, "DIGITAL_VALUE", ddl_at(1091, 30), qualifier_0)}},

    {"hot_key", text::TaggedText{"Hot key", text::fr, "Touche rapide", text::de, "Blitztaste", text::kt, "holtutoki-"},
     {element_then_member("dynamic_variables", 1, "PERCENT_RANGE", ddl_at(1104, 30))}},

    // The label is seven blanks, and it is set like any other.
    {"upload_variables", text::TaggedText{"       "},
     {variable("tag"), variable("pressure_unit_edit"), variable("bias_pressure"), variable("lower_range_value"),
      variable("upper_range_value"), variable("pressure_damping"), variable("alarm_selection_code_1"),
      variable("current_low_limit"), variable("user_text"), variable("descriptor"), variable("message"),
      variable("date"), variable("polling_address")}},

    {"menuObserveTrend", text::TaggedText{"Observe"},
     {variable("measured_parameter"), variable("sensor_pressure"), variable("output_current")}},

    {"UPLOAD_MENU_DTM", text::TaggedText{"UPLOAD_MENU_DTM"},
     {variable("tag"), variable("security_locking", qualifier_1), variable("descriptor"),
      variable("pressure_damping", qualifier_1), variable("alarm_selection_code_1"), variable("pressure_unit_edit"),
      variable("output_current"), variable("current_low_limit"), variable("diagnostic_code"),
      variable("last_diagnostic", qualifier_1), variable("instr_and_softw_no"),
      variable("sensor_table_index", qualifier_1), variable("user_text"), variable("serial_number"),
      variable("sensor_serial_number_matrix"), variable("sensor_table_value", qualifier_1),
      variable("pressure_unit"), variable("damped_pressure"), variable("bias_pressure"),
      variable("sensor_lower_limit", qualifier_1), variable("sensor_upper_limit", qualifier_1),
      variable("sensor_pressure"), variable("lower_range_value"), variable("upper_range_value"),
      variable("format"), variable("measured_parameter"), variable("message"), variable("date"),
      variable("device_id"), variable("write_protect"), variable("universal_revision"),
      variable("transmitter_revision"), variable("software_revision"), variable("hardware_revision")}},

    {"group_select_OFFLINE", text::TaggedText{"MATRIX PARAMETERS", text::de049, "MATRIX PARAMETER"},
     {menu("CALIBRATION_OFFLINE"), menu("ADDITIONAL_FUNCTION_OFFLINE"), menu("TRANSMITTER_INFO_OFFLINE"),
      menu("MEN_SERVICE_OFFLINE"), menu("USER_INFORMATION_OFFLINE")}},

    {"CALIBRATION_OFFLINE", text::TaggedText{"CALIBRATION", text::de049, "GRUNDABGLEICH"},
     {variable("measured_parameter"), variable("lower_range_value"), variable("upper_range_value"),
      variable("bias_pressure"), variable("pressure_damping", qualifier_1), variable("alarm_selection_code_1"),
      variable("pressure_unit_edit")}},

    {"ADDITIONAL_FUNCTION_OFFLINE", text::TaggedText{"ADDITIONAL FUNCT.", text::de049, "ZUSATZ FUNKTIONEN"},
     {variable("output_current"), variable("current_low_limit"), variable("sensor_lower_limit"),
      variable("sensor_upper_limit"), variable("sensor_pressure")}},

    {"TRANSMITTER_INFO_OFFLINE", text::TaggedText{"TRANSMITTER INFO", text::de049, "TRANSMITTER INFO"},
     {variable("diagnostic_code"), variable("last_diagnostic", qualifier_1), variable("instr_and_softw_no"),
      variable("sensor_table_index", qualifier_1), variable("sensor_table_value", qualifier_1)}},

    {"MEN_SERVICE_OFFLINE", text::TaggedText{"SERVICE", text::de049, "SERVICE"},
     {variable("damped_pressure"), variable("security_locking")}},

    {"USER_INFORMATION_OFFLINE", text::TaggedText{"USER INFORMATION", text::de049, "BENUTZER INFORMAT."},
     {variable("tag"), variable("descriptor"), variable("user_text"), variable("serial_number"),
      variable("sensor_serial_number_matrix")}},

    {"__NDQ__connection_menu", text::TaggedText{"Communication", text::de, "Kommunikation"},
     {member("DTMData", "TAG"), member("DTMData", "ADDRESSNr", qualifier_1), variable("__NDQ__DynAvailTime"),
      variable("__NDQ__StaticAvailTime"), variable("__NDQ__RefreshOnConnect")}},

    {"menu_Diagnosis", text::TaggedText{"Diagnosis"},
     {method("__NDQ__ResetCCFMethod"), variable("device_status"), variable("xmtr_specific_status_0"),
      variable("xmtr_specific_status_1")}},

    {"menu_Header", text::TaggedText{"Header"},
     {variable("device_type"), variable("software_revision"), variable("tag"), variable("measured_parameter"),
      variable("output_current"), variable("diagnostic_code"), variable("security_locking")}},

    {"menu_Print_Online", no_label,
     {menu("matrix_parameters"), menu("device_data")}},

    {"menu_Print_Offline", no_label,
     {menu("group_select_OFFLINE"), menu("device_data")}},

    {"menu_Reset", text::TaggedText{"Reset"},
     {variable("default_values")}},

    // Fully tagged, English included; passed on as it stands.
    {"menu_Lock", text::TaggedText{text::en, "UN-/LOCKING", text::de, "ENT/VERRIEGELUNG", text::fr, "VER/DEVEROUIL.",
                                   text::it, "BLOCCO/SBLOCCO"},
     {variable("security_locking")}},

    {"menu_Simulation", text::TaggedText{"Simulation"},
     {method("sim_current")}},
};
// clang-format on
// clang-format on

inline constexpr std::span<const MenuRow> menu_rows{menu_tree};

// ---- Invariants of the tree ----

namespace tree_checks {

// Counts the rows of menu_tree for which predicate is true. The auto parameter lets each
// static_assert below pass its own lambda, and the whole count is evaluated at compile time.
constexpr std::size_t count_rows(auto predicate) {
  std::size_t n = 0;
  for (const MenuRow& row : menu_tree)
    if (predicate(row)) ++n;
  return n;
}

// Counts entries over all rows through EntryList's begin and end, which stop at count_. The unused
// inline slots are default entries of item form with kind -1; they are never seen here, and if
// they were they would fail entry_is_consistent.
constexpr std::size_t count_entries(auto predicate) {
  std::size_t n = 0;
  for (const MenuRow& row : menu_tree)
    for (const Entry& entry : row.entries)
      if (predicate(entry)) ++n;
  return n;
}

// By position rather than by pointer: a sanitizing build does not take the
// address of the table as a constant.
constexpr std::size_t position_of(std::string_view name) {
  // Returns the index of the first row with that name, or std::size(menu_tree), which is 28, when
  // no row has it; callers compare against that bound.
  std::size_t i = 0;
  while (i < std::size(menu_tree) && menu_tree[i].name != name) ++i;
  return i;
}
// True only when position_of found a row. For example, is_menu("root_menu") gives 8 < 28, while a
// misspelt sub-menu gives 28 and so false.
constexpr bool is_menu(std::string_view name) { return position_of(name) < std::size(menu_tree); }
// The name must exist. For an unknown name the index is 28, one past the table, and reading it
// during constant evaluation is not a constant expression, so a static_assert with a misspelt name
// fails to compile.
constexpr const MenuRow& row_named(std::string_view name) { return menu_tree[position_of(name)]; }

// Compares every pair i < j once, so 28 rows give 28 × 27 / 2 = 378 name comparisons, all at
// compile time. is_menu and row_named depend on this, since they stop at the first match.
constexpr bool names_are_unique() {
  for (std::size_t i = 0; i < std::size(menu_tree); ++i)
    for (std::size_t j = i + 1; j < std::size(menu_tree); ++j)
      if (menu_tree[i].name == menu_tree[j].name) return false;
  return true;
}

// Distinct variables named by static entries.
constexpr std::size_t distinct_static_variables() {
  // Counts a variable name only at its first appearance as an item-form variable entry. It scans
  // every earlier row fully and, in the current row, only the entries before it; "descriptor", for
  // instance, is counted in USER_INFORMATION and skipped in device_data, upload_variables and
  // later rows.
  std::size_t n = 0;
  for (std::size_t r = 0; r < std::size(menu_tree); ++r)
    for (std::size_t e = 0; e < menu_tree[r].entries.size(); ++e) {
      const Entry& entry = menu_tree[r].entries[e];
      if (entry.form != Form::item || entry.kind != host::kind_variable) continue;
      bool seen = false;
      // The bound r2 <= r includes the current row, and for that row the inner bound shrinks to e,
      // so an entry is never compared with itself.
      for (std::size_t r2 = 0; r2 <= r && !seen; ++r2)
        for (std::size_t e2 = 0; e2 < (r2 == r ? e : menu_tree[r2].entries.size()) && !seen; ++e2) {
          const Entry& earlier = menu_tree[r2].entries[e2];
          // Only item-form variable entries count as earlier sightings. Member entries such as
          // DTMData's TAG, and element entries, are neither counted nor able to hide a variable of
          // the same name.
          seen = earlier.form == Form::item && earlier.kind == host::kind_variable && earlier.name == entry.name;
        }
      if (!seen) ++n;
    }
  return n;
}

// Checks the shape of one entry, not whether its names exist in the other catalogues;
// cross_references.cpp checks those names.
constexpr bool entry_is_consistent(const Entry& entry) {
  switch (entry.form) {
    case Form::item:
      // Static entries are variables, menus and methods; a sub-menu is one of
      // the 28.
      if (entry.kind == host::kind_menu) return is_menu(entry.name);
      // Variables and methods pass here without a lookup, while any other kind fails, such as the
      // -1 of a default Entry.
      return entry.kind == host::kind_variable || entry.kind == host::kind_method;
    case Form::element_then_member:
    // Element forms must carry a position in the device DDL with line and column both at least 1,
    // which is what ddl_at is given in every such row above.
    case Form::element: return entry.at.source == text::device_ddl && entry.at.line > 0 && entry.at.column > 0;
    // A member entry needs a non-empty member name; cross_references.cpp checks the collection and
    // member through has_member.
    case Form::member: return !entry.member.empty();
  }
  // Reached only for a Form value outside the four enumerators, which counts as inconsistent.
  return false;
}

}  // namespace tree_checks

// Pins the number of menus registered; adding or removing a row means changing this count as well.
static_assert(std::size(menu_tree) == 28);
static_assert(tree_checks::names_are_unique());
// The two menus without a label are menu_Print_Online and menu_Print_Offline; for them the label
// call is skipped.
static_assert(tree_checks::count_rows([](const MenuRow& r) { return !r.label; }) == 2, "two menus have no label");
static_assert(tree_checks::count_rows([](const MenuRow& r) { return r.label && !r.label->well_formed(); }) == 0);
// Pins the label made of blanks to length 7, so any change to that string's length is caught at
// compile time.
static_assert(tree_checks::row_named("upload_variables").label->size() == 7);
// The total of entries over all 28 menus; any added or removed entry must change this number too.
static_assert(tree_checks::count_entries([](const Entry&) { return true; }) == 161);
// UPLOAD_MENU_DTM, at 34 entries, fills EntryList::capacity exactly. If either the capacity or the
// longest menu changes without the other, this fails.
static_assert(tree_checks::row_named("UPLOAD_MENU_DTM").entries.size() == EntryList::capacity);
static_assert(tree_checks::count_entries([](const Entry& e) { return !tree_checks::entry_is_consistent(e); }) == 0);
// The six are the element entry of device_data, the element_then_member entries of root_menu,
// offline_root_menu and hot_key, and the two DTMData member entries of __NDQ__connection_menu.
static_assert(tree_checks::count_entries([](const Entry& e) { return e.form != Form::item; }) == 6,
              "six run-time entries: three checked pairs, one element, two members");
// Code 0 is set only on the DIGITAL_VALUE entries of root_menu and offline_root_menu.
static_assert(tree_checks::count_entries([](const Entry& e) { return e.qualifiers.has(0); }) == 2);
// Twelve entries carry code 1: seven in UPLOAD_MENU_DTM, one in CALIBRATION_OFFLINE, three in
// TRANSMITTER_INFO_OFFLINE and ADDRESSNr in __NDQ__connection_menu.
static_assert(tree_checks::count_entries([](const Entry& e) { return e.qualifiers.has(1); }) == 12);
// Counts method entries, not distinct methods: sim_current appears twice, so the eight entries
// name seven methods.
static_assert(tree_checks::count_entries([](const Entry& e) { return e.kind == host::kind_method; }) == 8);
// Only item-form variable entries are counted, so names reached at run time through arrays and
// collections are not included.
static_assert(tree_checks::distinct_static_variables() == 46);

}  // namespace items::menus
