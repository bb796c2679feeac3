// The bodies of the 15 methods, and the device's numbers and names that they
// use, each taken from the catalogue that defines it.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "items/commands/command_catalogue.h"
#include "items/relations/array_catalogue.h"
#include "items/variables/variable_catalogue.h"
#include "methods/frame.h"

namespace methods {

// HART commands that the bodies send, numbered by the command catalogue.
namespace command {
using items::commands::command_number;
inline constexpr std::int16_t read_pv = command_number("read_pv");
inline constexpr std::int16_t read_pv_sensor_info = command_number("read_pv_sensor_info");
inline constexpr std::int16_t set_pv_upper_range_value = command_number("set_pv_upper_range_value");
inline constexpr std::int16_t set_pv_lower_range_value = command_number("set_pv_lower_range_value");
inline constexpr std::int16_t reset_configuration_change_flag = command_number("reset_configuration_change_flag");
inline constexpr std::int16_t set_pv_zero = command_number("set_pv_zero");
inline constexpr std::int16_t read_unit_parameter = command_number("read_unit_parameter");
inline constexpr std::int16_t write_unit_parameter = command_number("write_unit_parameter");
}  // namespace command

// A variable that a body names; a name that the variable catalogue does not
// define fails the compilation.
consteval const char* variable(const char* name) {
  if (!items::variables::is_variable(name)) throw std::invalid_argument("no variable of this name");
  return name;
}

// The unit-parameter commands reach the device parameter whose element index
// `variable_array_index` holds.
inline constexpr const char* variable_array_index = variable("variable_array_index");

// The device parameters that the bodies select, by the element indexes of
// the array catalogue.
namespace element {
using items::relations::parameter_index;
inline constexpr std::int16_t lower_range_value = parameter_index("lower_range_value");
inline constexpr std::int16_t upper_range_value = parameter_index("upper_range_value");
inline constexpr std::int16_t bias_pressure = parameter_index("bias_pressure");
inline constexpr std::int16_t pressure_unit_edit = parameter_index("pressure_unit_edit");
inline constexpr std::int16_t last_diagnostic = parameter_index("last_diagnostic");
inline constexpr std::int16_t sensor_table_index = parameter_index("sensor_table_index");
inline constexpr std::int16_t sensor_table_value = parameter_index("sensor_table_value");
inline constexpr std::int16_t switch_sim = parameter_index("switch_sim");
inline constexpr std::int16_t simulation_current = parameter_index("simulation_current");
inline constexpr std::int16_t low_sensor_cal = parameter_index("low_sensor_cal");
inline constexpr std::int16_t high_sensor_cal = parameter_index("high_sensor_cal");
inline constexpr std::int16_t damped_pressure = parameter_index("damped_pressure");
inline constexpr std::int16_t security_locking = parameter_index("security_locking");
}  // namespace element

// The abort methods that bodies add (the method table checks that they exist).
namespace abort_method {
inline constexpr const char* simulation = "abort_simulation";
inline constexpr const char* dynamic = "abort_dynamic";
}  // namespace abort_method

// The label of sim_current, which its entry dialog shows as its prompt.
inline constexpr text::TaggedText sim_current_label{"SIM. CURRENT", text::de049, "SIM. STROMAUSGANG"};

// The prompt of the trim and bias dialogs: the process value measured now
// (%{0}) and its unit (%{1}).
inline constexpr text::TaggedText process_value_prompt{"Current applied process value:       >%{0} %{1}", text::de049,
                                                       "Jetzt anliegender Prozesswert:       >%{0} %{1}"};

// Loop-current trim.
void automatic_4mA(const Call& call);
void automatic_20mA(const Call& call);
// Pressure calibration.
void automatic_bias(const Call& call);
void automatic_low_sensor_cal(const Call& call);
void automatic_high_sensor_cal(const Call& call);
// Current simulation and the last diagnostic code.
void abort_simulation(const Call& call);
void sim_current(const Call& call);
void abort_dynamic(const Call& call);
void last_diag_meth(const Call& call);
// Post-edit writes, the configuration-changed flag, the download hooks.
void post_edit_27(const Call& call);
void post_edit_28(const Call& call);
void reset_ccf(const Call& call);
void init_download(const Call& call);
void pre_download(const Call& call);
void post_download(const Call& call);

}  // namespace methods
