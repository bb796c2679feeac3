// The bodies of the 15 methods, and the device's numbers that they use.
#pragma once

#include <cstdint>

#include "methods/frame.h"

namespace methods {

// HART commands that the bodies send.
namespace command {
inline constexpr std::int16_t read_pv = 1;
inline constexpr std::int16_t read_pv_sensor_info = 14;
inline constexpr std::int16_t set_pv_upper_range_value = 36;
inline constexpr std::int16_t set_pv_lower_range_value = 37;
inline constexpr std::int16_t reset_configuration_change_flag = 38;
inline constexpr std::int16_t set_pv_zero = 43;
inline constexpr std::int16_t read_unit_parameter = 144;
inline constexpr std::int16_t write_unit_parameter = 145;
}  // namespace command

// Commands 144 and 145 reach the device parameter whose element index
// `variable_array_index` holds.
inline constexpr const char* variable_array_index = "variable_array_index";

namespace element {
inline constexpr std::int16_t lower_range_value = 1;
inline constexpr std::int16_t upper_range_value = 2;
inline constexpr std::int16_t bias_pressure = 5;
inline constexpr std::int16_t pressure_unit_edit = 9;
inline constexpr std::int16_t last_diagnostic = 33;
inline constexpr std::int16_t sensor_table_index = 39;
inline constexpr std::int16_t sensor_table_value = 40;
inline constexpr std::int16_t switch_sim = 113;
inline constexpr std::int16_t simulation_current = 114;
inline constexpr std::int16_t low_sensor_cal = 116;
inline constexpr std::int16_t high_sensor_cal = 117;
inline constexpr std::int16_t damped_pressure = 151;
inline constexpr std::int16_t security_locking = 153;
}  // namespace element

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
