// The item arrays and collections of the device description, one row each,
// in registration order.
//
// They let commands, menus and methods name a variable indirectly: element 1
// of `dynamic_variables` is the collection of the primary variable's items,
// and the unit-parameter commands pick a device parameter and its unit by the
// same index in `variable_array_val` and `variable_array_unit`.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "host/items.h"
#include "text/tagged_text.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace items::relations {

using text::TaggedText;

struct ElementRow {
  std::int16_t index;
  std::string_view item;
  std::int32_t kind;  // of the item: a variable or a collection
  TaggedText description{};
  TaggedText help{};
};

struct ArrayRow {
  std::string_view name;
  std::span<const ElementRow> elements;
};

// Every member stands for a variable.
struct MemberRow {
  std::string_view name;
  std::string_view variable;
  TaggedText description{};
};

struct CollectionRow {
  std::string_view name;
  TaggedText label;  // empty: the collection has none
  std::span<const MemberRow> members;
};

namespace array_detail {

using text::de;
using text::fr;
using text::kt;
constexpr std::int32_t variable = host::kind_variable;
constexpr std::int32_t collection = host::kind_collection;

inline constexpr std::array<ElementRow, 1> dynamic_variables{{
    {1, "var_collection_level_1", collection, {"PV", fr, "VP", de, "PV", kt, ".b.PV.e."},
     {"Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under "
      "normal operating modes.",
      fr,
      "Variable primaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie "
      "analogique numéro 1 (si elle existe).",
      de,
      "Hauptvariable- digitaler Meßwert der den analogen Ausgang Nr.1 steuert (falls vorhanden), bei normaler "
      "Betriebsart.",
      kt,
      "itizi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no "
      "dezitaruhyouzidesu."}},
}};

inline constexpr std::array<ElementRow, 1> hart_var{{
    {0, "tag", variable, {"Tag", fr, "Référence", de, "Instr.kennzeichen", kt, "tagu"}},
}};

// The device parameters that the unit-parameter commands read and write,
// each with the variable that holds its unit, under the transmitter's own
// parameter numbers.
struct Parameter {
  std::int16_t index;
  std::string_view value;
  std::string_view unit;
};
inline constexpr auto parameters = std::to_array<Parameter>({
    {1, "lower_range_value", "pressure_unit"},
    {2, "upper_range_value", "pressure_unit"},
    {5, "bias_pressure", "pressure_unit"},
    {8, "alarm_selection_code_1", "nul_unit"},
    {9, "pressure_unit_edit", "nul_unit"},
    {32, "diagnostic_code", "nul_unit"},
    {33, "last_diagnostic", "nul_unit"},
    {34, "instr_and_softw_no", "nul_unit"},
    {39, "sensor_table_index", "nul_unit"},
    {40, "sensor_table_value", "nul_unit"},
    {41, "default_values", "nul_unit"},
    {113, "switch_sim", "nul_unit"},
    {114, "simulation_current", "current_unit"},
    {115, "current_low_limit", "nul_unit"},
    {116, "low_sensor_cal", "pressure_unit"},
    {117, "high_sensor_cal", "pressure_unit"},
    {120, "sensor_pressure", "pressure_unit"},
    {151, "damped_pressure", "pressure_unit"},
    {153, "security_locking", "nul_unit"},
    {162, "user_text", "nul_unit"},
    {163, "serial_number", "nul_unit"},
    {164, "sensor_serial_number_matrix", "nul_unit"},
});

template <std::string_view Parameter::*column>
constexpr std::array<ElementRow, parameters.size()> parameter_elements() {
  std::array<ElementRow, parameters.size()> elements{};
  for (std::size_t i = 0; i < parameters.size(); ++i)
    elements[i] = ElementRow{parameters[i].index, parameters[i].*column, variable};
  return elements;
}
inline constexpr auto variable_array_val = parameter_elements<&Parameter::value>();
inline constexpr auto variable_array_unit = parameter_elements<&Parameter::unit>();

inline constexpr std::array<ElementRow, 1> format_table{{
    {0, "format", variable},
}};

inline constexpr auto var_collection_level_1 = std::to_array<MemberRow>({
    {"DIGITAL_UNITS", "pressure_unit", {"Unit", fr, "Unité phys", de, "Phys.Einheit", kt, "tanni"}},
    {"DIGITAL_VALUE", "measured_parameter"},
    {"ANALOG_VALUE", "output_current", {"AO", fr, "AO", de, "Analogausgang", kt, ".b.AO.e."}},
    {"PERCENT_RANGE", "percent_range", {"%-RANGE"}},
    {"SENSOR_UNITS", "pressure_unit", {"Snsr unit", fr, "Unité capt", de, "Sensoreinheit", kt, "sennsa-rimiltuto"}},
    {"UPPER_SENSOR_LIMIT", "sensor_upper_limit", {"USL", fr, "MaxG", de, "Ob.Meßb.grenze", kt, ".b.USL.e."}},
    {"LOWER_SENSOR_LIMIT", "sensor_lower_limit", {"LSL", fr, "MinG", de, "Unt.Meßb.grenze", kt, ".b.LSL.e."}},
    {"MINIMUM_SPAN", "sensor_minimum_span", {"Min span", fr, "EMR mini", de, "Min.Meßspanne", kt, "saisyou supann"}},
    {"SENSOR_SERIAL_NUMBER", "sensor_serial_number",
     {"Snsr s/n", fr, "N° série capt", de, "Sensor Seriennr.", kt, "sennsa- .b.S/N.e."}},
    {"ALARM_CODE", "alarm_selection_code_1",
     {"AO Alrm typ", fr, "Type al SA", de, "An.ausg.Alarmtyp", kt, ".b.AO .e.ara-mutaipu"}},
    {"TRANSFER_FUNCTION", "output_transfer_function",
     {"Xfer fnctn", fr, "Fonct tr", de, "Uebertr.funkt.", kt, "dennsou taipu"}},
    {"RANGE_UNITS", "pressure_unit", {"Rnge unit", fr, "Unité échelle", de, "Einheit", kt, "rennzi tanni"}},
    {"UPPER_RANGE_VALUE", "upper_range_value", {"URV", fr, "VHE", de, "Meßende", kt, ".b.URV.e."}},
    {"LOWER_RANGE_VALUE", "lower_range_value", {"LRV", fr, "VBE", de, "Meßanfang", kt, ".b.LRV.e."}},
    {"DAMPING_VALUE", "pressure_damping", {"Damp", fr, "Amort", de, "Dämpfung", kt, "dannpinngu"}},
});

// What the frame application keeps about the device's connection.
inline constexpr auto DTMData = std::to_array<MemberRow>({
    {"TAG", "tag"},
    {"ADDRESSNr", "polling_address"},
});

}  // namespace array_detail

inline constexpr auto arrays = std::to_array<ArrayRow>({
    {"dynamic_variables", array_detail::dynamic_variables},
    {"hart_var", array_detail::hart_var},
    {"variable_array_val", array_detail::variable_array_val},
    {"variable_array_unit", array_detail::variable_array_unit},
    {"format_table", array_detail::format_table},
});

inline constexpr auto collections = std::to_array<CollectionRow>({
    {"var_collection_level_1", {"Lvl", text::fr, "Niveau", text::de, "Füllstand", text::kt, "reberu"},
     array_detail::var_collection_level_1},
    {"DTMData", {}, array_detail::DTMData},
});

static_assert(arrays.size() == 5);
static_assert(collections.size() == 2);
static_assert(array_detail::parameters.size() == 22);
static_assert(array_detail::var_collection_level_1.size() == 15);

// Element indexes are unique within an array, and every text is stored well.
constexpr bool array_well_formed(const ArrayRow& row) {
  for (std::size_t i = 0; i < row.elements.size(); ++i) {
    const auto& e = row.elements[i];
    if (!e.description.well_formed() || !e.help.well_formed() || e.item.empty()) return false;
    for (std::size_t j = i + 1; j < row.elements.size(); ++j)
      if (row.elements[j].index == e.index) return false;
  }
  return true;
}
constexpr bool collection_well_formed(const CollectionRow& row) {
  if (!row.label.well_formed()) return false;
  for (std::size_t i = 0; i < row.members.size(); ++i) {
    if (!row.members[i].description.well_formed()) return false;
    for (std::size_t j = i + 1; j < row.members.size(); ++j)
      if (row.members[j].name == row.members[i].name) return false;
  }
  return true;
}
static_assert(std::ranges::all_of(arrays, array_well_formed));
static_assert(std::ranges::all_of(collections, collection_well_formed));

// The device's own number of the parameter held in `variable`, the element
// index that selects it for the unit-parameter commands. A variable that is
// not a device parameter fails the compilation.
consteval std::int16_t parameter_index(std::string_view variable) {
  for (const auto& p : array_detail::parameters)
    if (p.value == variable) return p.index;
  throw std::invalid_argument("not a device parameter");
}

// Whether the arrays and collections define these names (for the checks of
// the catalogues that refer to them).
constexpr bool is_array(std::string_view name) {
  return std::ranges::any_of(arrays, [&](const ArrayRow& a) { return a.name == name; });
}
constexpr bool is_collection(std::string_view name) {
  return std::ranges::any_of(collections, [&](const CollectionRow& c) { return c.name == name; });
}
constexpr bool has_member(std::string_view collection, std::string_view member) {
  for (const CollectionRow& c : collections)
    if (c.name == collection)
      return std::ranges::any_of(c.members, [&](const MemberRow& m) { return m.name == member; });
  return false;
}

}  // namespace items::relations
// clang-format on
