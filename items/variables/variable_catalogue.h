// The 88 variables of the device description, one row each, in registration
// order (which is also the order of dispatch by name).
//
// Rows 1-42 come from the universal and common-practice descriptions: the
// code tables and the identity, status and communication variables. Rows
// 43-82 are the transmitter's own variables, 83-88 the settings that the host
// keeps for this device.
#pragma once

#include <array>

#include "items/class_flags.h"
#include "items/variables/code_tables.h"
#include "items/variables/variable_entries.h"
#include "items/variables/variable_helps.h"
#include "items/variables/variable_row.h"

namespace items::variables {

namespace catalogue_detail {

using text::de;
using text::de049;
using text::fr;
using text::kt;
using enum Type;
using enum Handling;
using enum RuntimeHook;
namespace tables = code_tables;
using namespace class_flag;

// clang-format off
inline constexpr auto catalogue = std::to_array<VariableRow>({
    // ---- code tables ----
    {.name = "unique_device_type_code", .type = enumerated, .size = 1, .classes = {identity},
     .entries = tables::unique_device_type_code},
    {.name = "rosemount_model_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::rosemount_model_code},
    {.name = "rosemount_analytical_model_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::rosemount_analytical_model_code},
    {.name = "kayray_model_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::kayray_model_code},
    {.name = "micro_motion_model_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::micro_motion_model_code},
    {.name = "units_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::units_code},
    {.name = "transfer_function_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::transfer_function_code},
    {.name = "material_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::material_code},
    {.name = "alarm_selection_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::alarm_selection_code},
    {.name = "write_protect_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::write_protect_code},
    {.name = "company_identification_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::company_identification_code},
    {.name = "burst_mode_control_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::burst_mode_control_code},
    {.name = "physical_signaling_codes", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::physical_signaling_codes},
    {.name = "flag_assignment", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::flag_assignment},
    {.name = "operating_mode_code", .type = enumerated, .size = 1, .classes = {configuration},
     .entries = entries::operating_mode_code},
    {.name = "analog_output_numbers_code", .type = enumerated, .size = 1, .classes = {local},
     .entries = tables::analog_output_numbers_code},

    // ---- universal identity, status and communication ----
    {.name = "response_code", .type = enumerated, .size = 1, .classes = {local, diagnostic},
     .help = helps::response_code, .entries = entries::response_code},
    {.name = "comm_status", .type = bit_enumerated, .size = 1, .classes = {identity, dynamic, diagnostic},
     .help = helps::comm_status, .bits = entries::comm_status},
    {.name = "device_status", .type = bit_enumerated, .size = 1, .classes = {identity, dynamic, diagnostic}, .handling = read,
     .label = {"Device status", de, "Gerätestatus"},
     .help = helps::device_status, .bits = entries::device_status},
    {.name = "manufacturer_id", .type = enumerated, .size = 1, .classes = {identity}, .handling = read,
     .label = {"Manufacturer", fr, "Fabricant", de, "Hersteller", kt, "me-ka-"},
     .help = helps::manufacturer_id, .entries = entries::manufacturer_id},
    {.name = "device_type", .type = enumerated, .size = 1, .classes = {identity}, .handling = read,
     .label = {"Model", fr, "Type d'instrument", de, "Gerätetyp", kt, "moderu"},
     .help = helps::device_type, .entries = entries::device_type},
    {.name = "request_preambles", .type = unsigned_integer, .size = 1, .classes = {identity}, .handling = read,
     .label = {"Num req preams", fr, "Nbr préamb requis", de, "Anz.ben.Einleit.", kt, "puriannburusuu"},
     .help = helps::request_preambles, .minimum = i16(2), .maximum = i16(20)},
    {.name = "universal_revision", .type = unsigned_integer, .size = 1, .classes = {identity}, .handling = read,
     .label = {"Universal rev", fr, "Indice universel", de, "Universal Rev.", kt, "yuniba-saru rebizyonn"},
     .help = helps::universal_revision, .maximum = i16(253)},
    {.name = "transmitter_revision", .type = unsigned_integer, .size = 1, .classes = {identity}, .handling = read,
     .label = {"Fld dev rev", fr, "Indice instrument", de, "Feldgeräte Rev.", kt, "fwi-rudodebaisu rebizyonn"},
     .help = helps::transmitter_revision, .maximum = i16(253)},
    {.name = "software_revision", .type = unsigned_integer, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"Software rev", fr, "Indice logiciel", de, "Software Rev.", kt, "sohutowhea rebizyonn"},
     .help = helps::software_revision, .maximum = i16(253)},
    {.name = "hardware_revision", .type = unsigned_integer, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"Hardware rev", fr, "Indice matériel", de, "Hardware Rev.", kt, "ha-dowhea rebizyonn"},
     .help = helps::hardware_revision},
    {.name = "physical_signaling_code", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"Physicl signl code", fr, "Code signal phys", de, "Code phys.Sign.", kt, "fwizikaru sigunaru ko-do"},
     .help = helps::physical_signaling_code,
     .hook = copy_descriptions, .depends_on = "physical_signaling_codes",
     .copied_values = entries::physical_signaling_values},
    {.name = "device_flags", .type = bit_enumerated, .size = 1, .classes = {identity}, .handling = read,
     .label = {"Dev flags", fr, "Fanions instrument", de, "Gerätekennzeichen", kt, "debaisu sirusi"},
     .help = helps::device_flags,
     .hook = copy_descriptions, .depends_on = "flag_assignment", .copied_values = entries::device_flag_bits},
    {.name = "device_id", .type = unsigned_integer, .size = 3, .classes = {identity}, .handling = read,
     .label = {"Dev id", fr, "Id instrument", de, "Gerätebezeichnung", kt, "debaisu .b.ID.e."},
     .help = helps::device_id},
    {.name = "polling_address", .type = unsigned_integer, .size = 1, .classes = {identity}, .handling = write,
     .label = {"Poll addr", fr, "Adresse", de, "Aufrufadresse", kt, "po-ru adoresu"},
     .help = helps::polling_address, .maximum = i16(15)},
    {.name = "tag", .type = packed_ascii, .size = 8, .classes = {configuration}, .handling = read_write,
     .label = {"SET TAG NUMBER", de049, "MESSTELLE"},
     .help = helps::tag},
    {.name = "message", .type = packed_ascii, .size = 32, .classes = {configuration},
     .label = {"Message", fr, "Message", de, "Nachricht", kt, "meltuse-zi"},
     .help = helps::message},
    {.name = "descriptor", .type = packed_ascii, .size = 16, .classes = {configuration},
     .label = {"Descriptor", fr, "Descripteur", de, "Beschreibung", kt, "kizyutu"},
     .help = helps::descriptor},
    {.name = "date", .type = date, .size = 3, .classes = {configuration},
     .label = {"Date", fr, "Date", de, "Datum", kt, "hiduke"},
     .help = helps::date},
    {.name = "write_protect", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"Write protect", fr, "Protect en écrit", de, "Schreibgeschützt", kt, "kakikomikinnsi"},
     .help = helps::write_protect,
     .hook = copy_descriptions, .depends_on = "write_protect_code", .copied_values = entries::write_protect_values},
    {.name = "private_label_distributor", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"Distributor", fr, "Distributeur", de, "Vertreiber", kt, "dhisutoribyu-ta-"},
     .help = helps::private_label_distributor,
     .hook = copy_descriptions, .depends_on = "company_identification_code",
     .copied_values = entries::distributor_values},
    {.name = "final_assembly_number", .type = unsigned_integer, .size = 3, .classes = {configuration},
     .label = {"Final asmbly num", fr, "Numéro ens final", de, "Werknummer", kt, "seizoubanngou"},
     .help = helps::final_assembly_number, .display_format = "6u", .edit_format = "6u"},
    {.name = "xmtr_specific_status_0", .type = bit_enumerated, .size = 1, .classes = {configuration, diagnostic, dynamic}, .handling = read,
     .label = {"Status group 1", fr, "Groupe états 1", de, "Zustandsgruppe 1", kt, "sute-tasu guru-pu1"},
     .help = helps::xmtr_specific_status_0, .bits = entries::xmtr_specific_status_0},
    {.name = "xmtr_specific_status_1", .type = bit_enumerated, .size = 1, .classes = {configuration, diagnostic, dynamic}, .handling = read,
     .label = {"Status group 2", fr, "Groupe états 2", de, "Zustandsgruppe 2", kt, "sute-tasu guru-pu2"},
     .help = helps::xmtr_specific_status_1, .bits = entries::xmtr_specific_status_1},
    {.name = "response_preambles", .type = unsigned_integer, .size = 1, .classes = {identity}, .handling = write,
     .label = {"Num resp preams", fr, "Nbre préamb req", de, "Anz.Antw.Einl.", kt, "puriannburusuu"},
     .help = helps::response_preambles},
    {.name = "burst_command_number", .type = enumerated, .size = 1, .classes = {identity}, .handling = write,
     .label = {"Burst option", fr, "Option rafale", de, "Burst-Option", kt, "ba-suto opusyonn"},
     .help = helps::burst_command_number, .entries = entries::burst_command_number},
    {.name = "burst_mode_select", .type = enumerated, .size = 1, .classes = {identity}, .handling = write,
     .label = {"Burst mode", fr, "Mode rafale", de, "Burst-Betriebsart", kt, "ba-sutomo-do"},
     .help = helps::burst_mode_select, .entries = entries::burst_mode_select},

    // ---- the transmitter's measured values and range ----
    {.name = "percent_range", .type = float_, .classes = {dynamic}, .handling = read,
     .label = {"PERCENT RANGE", de049, "PROZENT BEREICH"},
     .display_format = "6.1f", .unit = "%"},
    {.name = "output_transfer_function", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"Xfer fnctn", fr, "Fonct tr", de, "Uebertr.funkt.", kt, "dennsou taipu"},
     .hook = copy_descriptions, .depends_on = "transfer_function_code",
     .copied_values = entries::transfer_function_values},
    {.name = "sensor_minimum_span", .type = float_, .classes = {configuration}, .handling = read,
     .label = {"Min. Span", de049, "Min. Span"},
     .display_format = "6.1f"},
    {.name = "sensor_serial_number", .type = unsigned_integer, .size = 3, .classes = {configuration}, .handling = read,
     .label = {"SERIAL-NO. SENS.", de049, "SERIENNR. SENSOR"},
     .display_format = "7d"},
    {.name = "format", .type = unsigned_integer, .size = 1, .classes = {dynamic}, .handling = read,
     .label = {"FORMAT"},
     .minimum = i16(0), .maximum = i16(4)},
    {.name = "pressure_unit", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"SELECT PRESS.UNIT", de049, "WEAHLE DRUCKEINH."},
     .entries = entries::pressure_units},
    {.name = "temperature_units", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read,
     .label = {"TEMPERATURE UNIT", de049, "TEMP. EINHEIT"},
     .entries = entries::temperature_units},
    {.name = "nul_unit", .type = enumerated, .size = 1, .classes = {configuration},
     .label = {"NO UNIT", de049, "EINHEITENLOS"},
     .entries = entries::nul_unit},
    {.name = "current_unit", .type = enumerated, .size = 1, .classes = {configuration},
     .label = {"CURRENT UNIT", de049, "STROM EINHEIT"},
     .entries = entries::current_unit},
    {.name = "damped_pressure", .type = float_, .classes = {dynamic}, .handling = read,
     .label = {"DAMPED PRESSURE", de049, "GEDAEMPFTER DRUCK"},
     .display_format = ".4f"},
    {.name = "measured_parameter", .type = float_, .classes = {dynamic}, .handling = read,
     .label = {"MEASURED VALUE", de049, "MESSWERT"},
     .hook = display_format_by_value, .depends_on = "format"},
    {.name = "lower_range_value", .type = float_, .classes = {configuration}, .handling = read_write,
     .label = {"SET  4 mA VALUE", de049, "SETZE  4 mA WERT"},
     .display_format = ".4f", .edit_format = ".4f"},
    {.name = "upper_range_value", .type = float_, .classes = {configuration}, .handling = read_write,
     .label = {"SET 20 mA VALUE", de049, "SETZE 20 mA WERT"},
     .display_format = ".4f", .edit_format = ".4f"},
    {.name = "bias_pressure", .type = float_, .classes = {configuration}, .handling = read_write,
     .label = {"SET BIAS PRESSURE", de049, "SETZE BIAS DRUCK"},
     .display_format = ".4f", .edit_format = ".4f"},
    {.name = "pressure_damping", .type = float_, .classes = {damping}, .handling = read_write,
     .label = {"SET OUTPUT DAMP.", de049, "DAEMPFE_AUSGANG"},
     .display_format = ".1f", .edit_format = ".1f", .unit = "s"},
    {.name = "alarm_selection_code_1", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read_write,
     .label = {"SET OUTPUT SAFETY", de049, "WAEHLE SICHERHEIT"},
     .entries = entries::alarm_selection_code_1},
    {.name = "pressure_unit_edit", .type = enumerated, .size = 1, .classes = {configuration},
     .label = {"SELECT PRESS.UNIT", de049, "WEAHLE DRUCKEINH."},
     .entries = entries::pressure_units},

    // ---- loop current, simulation and sensor calibration ----
    {.name = "output_current", .type = float_, .classes = {dynamic}, .handling = read,
     .label = {"CURRENT", de049, "STROMANZEIGE"},
     .display_format = "5.2f", .unit = "mA"},
    {.name = "switch_sim", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read_write,
     .label = {"SIM. CURRENT", de049, "SIM. STROMAUSGANG"},
     .entries = entries::off_on},
    {.name = "simulation_current", .type = float_, .classes = {output}, .handling = read_write,
     .label = {"SIM. CURRENT", de049, "SIM. STROMAUSGANG"},
     .display_format = "5.2f", .edit_format = "5.2f", .minimum = f64(3.6), .maximum = i16(22), .unit = "mA"},
    {.name = "current_low_limit", .type = enumerated, .size = 1, .classes = {configuration}, .handling = read_write,
     .label = {"MIN. CURRENT 4mA", de049, "STROMAUSG.MIN 4mA"},
     .entries = entries::off_on},
    {.name = "low_sensor_cal", .type = float_, .classes = {configuration}, .handling = read_write,
     .label = {"LOW SENSOR CAL.", de049, "LOW SENSOR CAL."},
     .display_format = ".4f", .edit_format = ".4f"},
    {.name = "high_sensor_cal", .type = float_, .classes = {configuration}, .handling = read_write,
     .label = {"HIGH SENSOR CAL.", de049, "HIGH SENSOR CAL."},
     .display_format = ".4f", .edit_format = ".4f"},
    {.name = "sensor_lower_limit", .type = float_, .classes = {configuration}, .handling = read,
     .label = {"LOW SENSOR LIMIT", de049, "UNTERE MESSGRENZE"},
     .display_format = ".4f"},
    {.name = "sensor_upper_limit", .type = float_, .classes = {configuration}, .handling = read,
     .label = {"HIGH SENSOR LIMIT", de049, "OBERE MESSGRENZE"},
     .display_format = ".4f"},
    {.name = "sensor_pressure", .type = float_, .classes = {dynamic}, .handling = read,
     .label = {"SENSOR PRESSURE", de049, "SENSOR DRUCK (P)"},
     .display_format = ".4f"},

    // ---- diagnosis, sensor table and locking ----
    {.name = "diagnostic_code", .type = unsigned_integer, .size = 2, .classes = {dynamic, diagnostic}, .handling = read,
     .label = {"DIAGNOSTIC CODE", de049, "DIAGNOSE CODE"},
     .display_format = "4d"},
    {.name = "last_diagnostic", .type = unsigned_integer, .size = 2, .classes = {dynamic, diagnostic}, .handling = read_write,
     .label = {"LAST DIAGNOSTIC", de049, "LETZT. DIAGN. CODE"},
     .display_format = "4d"},
    {.name = "instr_and_softw_no", .type = unsigned_integer, .size = 2, .classes = {configuration}, .handling = read,
     .label = {"INSTR.&SOFTW.NO", de049, "GERAETE&SOFTW.NR."},
     .display_format = "4d"},
    {.name = "sensor_table_index", .type = unsigned_integer, .size = 1, .classes = {configuration}, .handling = read_write,
     .label = {"SENS_TAB_INDX"},
     .display_format = "4d", .edit_format = "4d", .minimum = i16(1), .maximum = i16(11),
     .post_edit_method = "post_edit_27"},
    {.name = "sensor_table_value", .type = unsigned_integer, .size = 2, .classes = {configuration}, .handling = by_lock,
     .label = {"SENS_TAB_VALUE"},
     .display_format = "5d", .edit_format = "5d", .minimum = i16(0), .maximum = i32(65535),
     .post_edit_method = "post_edit_28",
     .hook = handling_by_lock, .depends_on = "security_locking"},
    {.name = "default_values", .type = unsigned_integer, .size = 2, .classes = {configuration}, .handling = read_write,
     .label = {"DEFAULT VALUES", de049, "WERKSWERTE"},
     .display_format = "4d", .edit_format = "4d", .minimum = i16(0), .maximum = i16(9999)},
    {.name = "security_locking", .type = unsigned_integer, .size = 2, .classes = {configuration}, .handling = read_write,
     .label = {"SECURITY LOCKING", de049, "VERRIEGELUNG"},
     .display_format = "4d", .edit_format = "4d", .minimum = i16(0), .maximum = i16(9990)},
    {.name = "security_locking_DIAGNOSTIC", .type = unsigned_integer, .size = 2, .classes = {configuration},
     .handling = read_write,
     .label = {"SECURITY LOCKING", de049, "VERRIEGELUNG"},
     .display_format = "4d", .edit_format = "4d", .minimum = i16(0), .maximum = i16(9990)},
    {.name = "security_locking_BACKUP", .type = unsigned_integer, .size = 2, .classes = {local}},
    {.name = "user_text", .type = packed_ascii, .size = 8, .classes = {configuration}, .handling = read_write,
     .label = {"SET USER TEXT", de049, "ANWENDER TEXT"}},
    {.name = "serial_number", .type = unsigned_integer, .size = 3, .classes = {configuration}, .handling = read,
     .label = {"SERIAL NUMBER", de049, "SERIENNUMMER"},
     .display_format = "8d"},
    {.name = "sensor_serial_number_matrix", .type = unsigned_integer, .size = 4, .classes = {configuration}, .handling = read,
     .label = {"SERIAL-NO. SENS.", de049, "SERIENNR. SENSOR"},
     .display_format = "10u"},
    {.name = "variable_array_index", .type = index, .size = 1, .classes = {local}, .label = {""},
     .hook = index_values, .depends_on = "variable_array_val"},
    {.name = "format_table_index", .type = index, .size = 1, .classes = {local}, .label = {""},
     .hook = index_values, .depends_on = "format_table"},

    // ---- settings the host keeps for this device ----
    {.name = "__NDQ__PatchRev", .type = enumerated, .size = 1, .classes = {local}, .handling = read,
     .label = {"Patch Rev."},
     .entries = entries::patch_revision},
    {.name = "__NDQ__abort_process", .type = enumerated, .size = 1, .classes = {local},
     .label = {"abort"},
     .entries = entries::abort_process},
    {.name = "__NDQ__DynAvailTime", .type = enumerated, .size = 1, .classes = {local},
     .label = {"Dynamic Parameter Refresh", de, "Aktualisierung dynamischer Parameter"},
     .help = helps::dynamic_refresh_interval, .entries = entries::dynamic_refresh_interval},
    {.name = "__NDQ__StaticAvailTime", .type = enumerated, .size = 2, .classes = {local},
     .label = {"Static Parameter Refresh", de, "Aktualisierung statischer Parameter"},
     .help = helps::static_refresh_interval, .entries = entries::static_refresh_interval},
    {.name = "__NDQ__RefreshOnConnect", .type = enumerated, .size = 1, .classes = {local},
     .label = {"Refresh on Connect", de, "Aktualisierung beim Verbindungsaufbau"},
     .help = helps::refresh_on_connect, .entries = entries::refresh_on_connect},
    {.name = "__NDQ__InterfaceVersion", .type = enumerated, .size = 1, .classes = {local},
     .label = {"Interface Version"},
     .entries = entries::interface_version},
});
// clang-format on

}  // namespace catalogue_detail

using catalogue_detail::catalogue;

// Whether the catalogue defines a variable of this name (for the checks of
// the catalogues and methods that name variables).
constexpr bool is_variable(std::string_view name) {
  // A linear scan over all 88 rows, usable in constant expressions so that other catalogues can
  // check their variable names with static_assert.
  for (const auto& row : catalogue)
    if (row.name == name) return true;
  return false;
}

// ---- invariants of the catalogue ----

namespace catalogue_checks {

// Counts the rows for which predicate returns true. It accepts lambdas as well as plain functions
// such as size_fits_type, which lets the checks below assert that every row passes.
template <class Predicate>
constexpr int count_rows(Predicate predicate) {
  int n = 0;
  for (const auto& row : catalogue) n += predicate(row) ? 1 : 0;
  return n;
}
// Counts the rows of one type. The seven type counts asserted below add up to 88, so every row has
// one of those types.
constexpr int count_type(Type t) {
  return count_rows([t](const VariableRow& r) { return r.type == t; });
}
// Counts the rows of one handling. The five handling counts asserted below also add up to 88.
constexpr int count_handling(Handling h) {
  return count_rows([h](const VariableRow& r) { return r.handling == h; });
}

// Compares every pair of rows once, 88 × 87 / 2 = 3828 comparisons at compile time. Dispatch by
// name relies on each name matching only one row.
constexpr bool names_unique() {
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    for (std::size_t j = i + 1; j < catalogue.size(); ++j)
      if (catalogue[i].name == catalogue[j].name) return false;
  return true;
}

// A FLOAT must give size 0 because set_type sets no size for it. Unsigned integers take 1 to 4
// bytes: device_id has 3 and sensor_serial_number_matrix 4. Enumerations take 1 byte, except
// __NDQ__StaticAvailTime, which takes 2. Packed ASCII takes 8, 16 or 32 bytes, as in tag,
// descriptor and message. The final return false rejects any Type value the switch does not name.
constexpr bool size_fits_type(const VariableRow& r) {
  switch (r.type) {
    case Type::float_: return r.size == 0;
    case Type::unsigned_integer: return r.size >= 1 && r.size <= 4;
    case Type::enumerated: return r.size == (r.name == "__NDQ__StaticAvailTime" ? 2 : 1);
    case Type::bit_enumerated:
    case Type::index: return r.size == 1;
    case Type::packed_ascii: return r.size == 8 || r.size == 16 || r.size == 32;
    case Type::date: return r.size == 3;
  }
  return false;
}

// Checks the label, help, each entry's description and help, and each bit's description. This
// includes the code tables, whose entries sit in r.entries. Copied descriptions are not checked
// here, since they come from the kernel at build time.
constexpr bool texts_well_formed(const VariableRow& r) {
  if (!r.label.text.well_formed() || !r.help.well_formed()) return false;
  for (const auto& e : r.entries)
    if (!e.description.well_formed() || !e.help.well_formed()) return false;
  for (const auto& b : r.bits)
    if (!b.description.well_formed()) return false;
  return true;
}

// What a row gives must suit its type, and every run-time hook must name what
// it reads.
constexpr bool row_consistent(const VariableRow& r) {
  // build_variable applies formats, limits and a unit only through set_arithmetic, which it calls
  // only for arithmetic types. Giving any of them to another type would be silently dropped, so
  // such a row is rejected.
  const bool arithmetic = is_arithmetic(r.type);
  if (!arithmetic && (!r.display_format.empty() || !r.edit_format.empty() || r.minimum.present() ||
                      r.maximum.present() || !r.unit.empty()))
    return false;
  // Every row needs at least one class flag, and each flag must lie in the range that set_class
  // clears.
  if (r.classes.count == 0) return false;
  for (auto f : r.classes.on())
    if (f < 0 || f >= class_flag::variable_flag_count) return false;
  // The copy hook and a non-empty copied_values list go together: neither may appear without the
  // other.
  const bool copies = r.hook == RuntimeHook::copy_descriptions;
  if (copies != !r.copied_values.empty()) return false;
  // Entries belong only to ENUMERATED rows and bits only to BIT_ENUMERATED rows. Each such row
  // needs exactly one source of entries: its own list or the copy hook. For example,
  // physical_signaling_code has no entries and has the hook, so it passes. An ENUMERATED row with
  // both, or with neither, fails.
  if (!r.entries.empty() && r.type != Type::enumerated) return false;
  if (!r.bits.empty() && r.type != Type::bit_enumerated) return false;
  if (r.type == Type::enumerated && r.entries.empty() == !copies) return false;
  if (r.type == Type::bit_enumerated && r.bits.empty() == !copies) return false;
  // An INDEX row always has the index_values hook, and the hook is only used on INDEX rows. The
  // same pairing holds for by_lock handling and the handling_by_lock hook.
  if ((r.type == Type::index) != (r.hook == RuntimeHook::index_values)) return false;
  if ((r.handling == Handling::by_lock) != (r.hook == RuntimeHook::handling_by_lock)) return false;
  // A row has a depends_on name exactly when it has a hook, so every run-time hook names what it
  // reads, and no row without a hook names a dependency.
  if ((r.hook == RuntimeHook::no_hook) != r.depends_on.empty()) return false;
  // Each bit must be a single set bit from 0x01 to 0x80, fitting the one-byte size of bit
  // enumerations. For example, 0x40 passes; 0x60 fails because 0x60 & 0x5F is 0x40; 0 and 0x100
  // fail on the range.
  for (const auto& b : r.bits)
    if (b.bit <= 0 || b.bit > 0x80 || (b.bit & (b.bit - 1)) != 0) return false;
  return true;
}

// The counts below pin the catalogue's exact make-up. Adding, removing or retyping a row breaks
// the build until the matching count is updated.
static_assert(catalogue.size() == 88);
static_assert(names_unique());
static_assert(count_type(Type::float_) == 15);
static_assert(count_type(Type::unsigned_integer) == 22);
static_assert(count_type(Type::enumerated) == 39);
static_assert(count_type(Type::bit_enumerated) == 5);
static_assert(count_type(Type::index) == 2);
static_assert(count_type(Type::packed_ascii) == 4);
static_assert(count_type(Type::date) == 1);
// The none and read counts are both 33. The none rows are mostly code tables and host settings,
// which leave handling to the host.
static_assert(count_handling(Handling::none) == 33);
static_assert(count_handling(Handling::read) == 33);
static_assert(count_handling(Handling::write) == 4);
static_assert(count_handling(Handling::read_write) == 17);
static_assert(count_handling(Handling::by_lock) == 1);
// Help appears on 29 rows. The 19 rows without a label are the code tables, response_code,
// comm_status and security_locking_BACKUP. The INDEX rows count as labelled because they carry
// {""}.
static_assert(count_rows([](const VariableRow& r) { return !r.help.empty(); }) == 29);
static_assert(count_rows([](const VariableRow& r) { return !r.label.present; }) == 19);
// The nine hook rows are five description copies, measured_parameter, sensor_table_value and the
// two INDEX rows.
static_assert(count_rows([](const VariableRow& r) { return r.hook != RuntimeHook::no_hook; }) == 9);
static_assert(count_rows([](const VariableRow& r) { return r.classes.contains(class_flag::configuration); }) == 40);
// The 24 local rows are 14 code tables, response_code, security_locking_BACKUP, the two INDEX rows
// and the six host settings.
static_assert(count_rows([](const VariableRow& r) { return r.classes.contains(class_flag::local); }) == 24);
// These last three asserts require every row to pass each per-row check. The assert names no row,
// so a failure has to be traced by testing the rows one at a time.
static_assert(count_rows(size_fits_type) == 88);
static_assert(count_rows(texts_well_formed) == 88);
static_assert(count_rows(row_consistent) == 88);

}  // namespace catalogue_checks

}  // namespace items::variables
