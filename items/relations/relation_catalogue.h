// The device's relations between variables, in registration order.
//
// A refresh relation names the variables whose device values go stale
// (dependents) when the host writes one of its triggers. The unit relation
// names the variable that holds the engineering unit of its dependents.
// Every member is a variable.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/items.h"

namespace items::relations {

struct Relation {
  std::string_view name;
  host::ItemKind kind;    // kind_unit_relation or kind_refresh_relation
  std::string_view unit;  // the unit relation's unit variable
  std::array<std::string_view, 19> dependents;
  std::array<std::string_view, 2> triggers;  // refresh relations
};

// The names given of a fixed-size member list: those before the first gap.
template <std::size_t N>
constexpr std::span<const std::string_view> names(const std::array<std::string_view, N>& list) {
  std::size_t n = 0;
  while (n < N && !list[n].empty()) ++n;
  return {list.data(), n};
}

// clang-format off
inline constexpr Relation relation_catalogue[] = {
    {"measured_parameter_relation", host::kind_unit_relation, "pressure_unit_edit",
     {"measured_parameter", "damped_pressure", "lower_range_value", "upper_range_value", "bias_pressure",
      "low_sensor_cal", "high_sensor_cal", "sensor_lower_limit", "sensor_upper_limit", "sensor_pressure"},
     {}},
    {"pressure_unit_refresh", host::kind_refresh_relation, {}, {"pressure_unit"}, {"pressure_unit_edit"}},
    {"bias_refresh", host::kind_refresh_relation, {}, {"lower_range_value", "upper_range_value"}, {"bias_pressure"}},
    {"current_span_refresh", host::kind_refresh_relation, {}, {"upper_range_value"}, {"lower_range_value"}},
    {"display_format_refresh", host::kind_refresh_relation, {},
     {"format"}, {"upper_range_value", "pressure_unit_edit"}},
    {"sensor_table_index_refresh", host::kind_refresh_relation, {}, {"sensor_table_value"}, {"sensor_table_index"}},
    // A reset writes default_values, which is stale itself afterwards.
    {"reset_refresh", host::kind_refresh_relation, {},
     {"default_values", "lower_range_value", "upper_range_value", "bias_pressure", "pressure_damping",
      "alarm_selection_code_1", "pressure_unit_edit", "last_diagnostic", "current_low_limit", "low_sensor_cal",
      "high_sensor_cal", "tag", "user_text", "date", "write_protect", "descriptor", "message",
      "burst_command_number", "burst_mode_select"},
     {"default_values"}},
};
// clang-format on

// No name after a gap: it would be silently left out.
template <std::size_t N>
constexpr bool without_gaps(const std::array<std::string_view, N>& list) {
  for (std::size_t i = names(list).size(); i < N; ++i)
    if (!list[i].empty()) return false;
  return true;
}

static_assert(std::size(relation_catalogue) == 7);
static_assert([] {
  int refresh = 0, unit = 0;
  for (const Relation& r : relation_catalogue) {
    if (names(r.dependents).empty() || !without_gaps(r.dependents) || !without_gaps(r.triggers)) return false;
    if (r.kind == host::kind_unit_relation) {
      if (r.unit.empty() || !names(r.triggers).empty()) return false;
      ++unit;
    } else {
      if (!r.unit.empty() || names(r.triggers).empty()) return false;
      ++refresh;
    }
  }
  // The host receives the unit relation first.
  return refresh == 6 && unit == 1 && relation_catalogue[0].kind == host::kind_unit_relation;
}());

}  // namespace items::relations
