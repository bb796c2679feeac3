// The transmitter's 29 commands as the HART command tables give them:
// registration order, number, operation, transactions with the byte counts
// of their data fields, response codes. Written out independently of the
// server's catalogue so that each checks the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// Bytes of a data field; `plus_value` adds the width of the element of
// variable_array_val that variable_array_index selects.
struct Bytes {
  std::size_t fixed = 0;
  bool plus_value = false;
};

struct ExpectedTransaction {
  std::int32_t number;
  Bytes request;
  Bytes reply;
};

struct ExpectedCommand {
  const char* name;
  std::int32_t number;
  std::int32_t operation;  // 0 READ, 1 WRITE, 2 COMMAND
  std::vector<ExpectedTransaction> transactions;
  const char* response_codes;  // "value/type" in ascending value
};

inline const std::vector<ExpectedCommand> expected_commands = {
    {"read_unique_identifier", 0, 0, {{0, {0}, {14}}}, "0/0 6/6 16/4"},
    {"read_pv", 1, 0, {{0, {0}, {7}}}, "0/0 6/6 8/2 16/4"},
    {"read_pv_current_and_percent_range", 2, 0, {{0, {0}, {10}}}, "0/0 6/6 8/2 16/4"},
    {"read_dynamic_variables_and_pv_current", 3, 0, {{0, {0}, {11}}}, "0/0 6/6 8/2 16/4"},
    {"write_polling_address", 6, 1, {{0, {1}, {3}}}, "0/0 2/3 5/6 6/6 7/4 16/4"},
    {"read_unique_identifier_with_tag", 11, 2, {{0, {6}, {14}}}, "0/0 5/6 6/6 16/4"},
    {"read_message", 12, 0, {{0, {0}, {26}}}, "0/0 6/6 16/4"},
    {"read_tag_descriptor_date", 13, 0, {{0, {0}, {23}}}, "0/0 6/6 16/4"},
    {"read_pv_sensor_info", 14, 0, {{0, {0}, {18}}}, "0/0 6/6 16/4"},
    {"read_pv_output_info", 15, 0, {{0, {0}, {19}}}, "0/0 6/6 16/4"},
    {"read_final_assembly_number", 16, 0, {{0, {0}, {5}}}, "0/0 6/6 16/4"},
    {"write_message", 17, 1, {{0, {24}, {26}}}, "0/0 5/6 6/6 7/4 16/4"},
    {"write_tag_descriptor_date", 18, 1, {{0, {21}, {23}}}, "0/0 5/6 6/6 7/4 16/4"},
    {"write_final_assembly_number", 19, 1, {{0, {3}, {5}}}, "0/0 5/6 6/6 7/4 16/4"},
    {"write_pv_damping_value", 34, 1, {{0, {4}, {6}}}, "0/0 3/3 4/3 5/6 6/6 7/4 8/1 16/4"},
    {"set_pv_upper_range_value", 36, 2, {{0, {0}, {2}}}, "0/0 6/6 7/4 9/5 10/5 14/1 16/4"},
    {"set_pv_lower_range_value", 37, 2, {{0, {0}, {2}}}, "0/0 6/6 7/4 9/5 10/5 14/1 16/4"},
    {"reset_configuration_change_flag", 38, 2, {{0, {0}, {2}}}, "0/0 6/6 7/4 16/4"},
    {"enter_exit_fixed_pv_current_mode", 40, 2, {{0, {4}, {6}}}, "0/0 3/3 4/3 5/6 6/6 7/4 11/4 16/4"},
    {"perform_master_reset", 42, 2, {{0, {0}, {2}}}, "0/0 6/6 16/4"},
    {"set_pv_zero", 43, 2, {{0, {0}, {2}}}, "0/0 6/6 7/4 9/5 10/5 16/4"},
    {"write_pv_units", 44, 1, {{0, {1}, {3}}}, "0/0 2/3 5/6 6/6 7/4 16/4"},
    {"read_additional_transmitter_status", 48, 0, {{0, {0}, {4}}}, "0/0 6/6 8/2 16/4"},
    {"write_number_of_response_preambles", 59, 1, {{0, {1}, {3}}}, "0/0 3/3 4/3 5/6 6/6 7/4 16/4"},
    {"write_burst_command_number", 108, 1, {{0, {1}, {3}}}, "0/0 2/3 5/6 6/6 7/4 16/4"},
    {"burst_mode_control", 109, 1, {{0, {1}, {3}}}, "0/0 2/3 5/6 6/6 7/4 16/4"},
    {"read_display_format", 142, 0, {{0, {1}, {4}}}, "0/0 2/3 5/6"},
    {"read_unit_parameter", 144, 0, {{1, {1}, {4, true}}, {2, {1}, {6}}}, "0/0 2/3 5/6"},
    {"write_unit_parameter",
     145,
     1,
     {{1, {2, true}, {4, true}}, {2, {4}, {6}}},
     "0/0 2/3 3/3 4/3 5/6 7/4 8/2 9/3 16/4"},
};

}  // namespace test_support
