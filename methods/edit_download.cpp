// Short methods without dialogs of their own: the post-edit writes of the
// sensor table, clearing the configuration-changed flag, and the three hooks
// that a host runs around a download of the whole configuration.
#include "items/variables/lock_codes.h"
#include "methods/bodies.h"

namespace methods {

namespace {

// The device reports this lock value while it is write-protected.
constexpr std::int32_t write_protected = items::variables::lock::write_protected;
// Writing this lock value lifts the parameter lock for the download.
constexpr std::int32_t release = items::variables::lock::released;

// Transactions of commands 144 and 145: 1 carries the selected parameter,
// 2 carries security_locking_DIAGNOSTIC in its place.
constexpr std::int16_t selected_value = 1;
constexpr std::int16_t lock_value = 2;

constexpr const char* abort_process = "__NDQ__abort_process";
constexpr std::int16_t download_goes_on = 0;
constexpr std::int16_t download_aborted = 1;

void write_at_once(const Call& call, std::int16_t element) {
  Frame f(call, Buffers::status, Reactions::response_code_and_status);
  f.rt->IntAssign(variable_array_index, element);
  f.send_checked(command::write_unit_parameter);
}

}  // namespace

void post_edit_27(const Call& call) { write_at_once(call, element::sensor_table_index); }
void post_edit_28(const Call& call) { write_at_once(call, element::sensor_table_value); }

void reset_ccf(const Call& call) {
  Frame f(call, Buffers::status, Reactions::all);
  f.send_checked(command::reset_configuration_change_flag);
}

// Tells the host to give up the download when the device is write-protected.
void init_download(const Call& call) {
  Frame f(call, Buffers::status, Reactions::status_and_comm_error);  // status stays unused
  f.rt->IntAssign(variable_array_index, element::security_locking);
  f.send_command_trans(command::read_unit_parameter, lock_value);
  if (f.rt->LongValue(variable("security_locking_DIAGNOSTIC")) == write_protected) {
    f.rt->IntAssign(abort_process, download_aborted);
    f.rt->SaveValues();
  }
}

// Keeps the lock value, lifts the lock, writes the unit and reads the sensor
// data before the download.
void pre_download(const Call& call) {
  Frame f(call, Buffers::status, Reactions::status_and_comm_error);
  f.rt->LongAssign(variable("security_locking_BACKUP"), f.rt->LongValue(variable("security_locking_DIAGNOSTIC")));
  f.rt->LongAssign(variable("security_locking"), release);
  f.rt->LongAssign(variable("security_locking_DIAGNOSTIC"), release);
  f.rt->IntAssign(variable_array_index, element::security_locking);
  f.send_command_trans(command::write_unit_parameter, lock_value);
  f.rt->IntAssign(variable_array_index, element::pressure_unit_edit);
  f.send(command::write_unit_parameter);
  f.send(command::read_pv_sensor_info);
  f.rt->IntAssign(abort_process, download_goes_on);
  f.rt->SaveValues();  // the kept lock value and the verdict outlive the method
}

// Puts the kept lock value back after the download.
void post_download(const Call& call) {
  Frame f(call, Buffers::none, Reactions::status_and_comm_error);
  f.rt->LongAssign(variable("security_locking"), f.rt->LongValue(variable("security_locking_BACKUP")));
  f.rt->IntAssign(variable_array_index, element::security_locking);
  f.send_command_trans(command::write_unit_parameter, selected_value);
  f.rt->SaveValues();
}

}  // namespace methods
