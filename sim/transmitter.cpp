#include "sim/transmitter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sim/limits.h"
#include "sim/pressure_units.h"

namespace sim {

namespace response_code = protocol::response_code;
namespace device_status = protocol::device_status;

namespace {

// Diagnostic codes the device raises: the error numbers of its display
// texts ("SENSOR OVERPRESSURE ... ERROR NO. 115").
constexpr std::uint16_t diag_vacuum_at_sensor = 120;
constexpr std::uint16_t diag_overpressure = 115;

// The bits of the two device-specific status bytes (command 48), each set
// only for the condition that the device's text for it names.
namespace status_0 {
constexpr std::uint8_t vacuum_at_sensor = 0x01;     // "VACUUM AT SENSOR ... ERROR NO. 120"
constexpr std::uint8_t sensor_overpressure = 0x02;  // "SENSOR OVERPRESSURE ... ERROR NO. 115"
}  // namespace status_0
namespace status_1 {
constexpr std::uint8_t current_out_of_range = 0x01;  // "CURRENT OUT OF RANGE ... WARNING NO. 620"
constexpr std::uint8_t slope_calibration = 0x02;     // "SLOPE CALIBRATION SENSOR ... WARNING NO. 104"
}  // namespace status_1
// The sensor calibration's slope that the device warns about: the two
// calibration points stretch or shrink the sensor's reading by more than this.
constexpr double slope_warning_low = 0.8;
constexpr double slope_warning_high = 1.25;

}  // namespace

Clock steady_clock() {
  return [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
}

Transmitter::Transmitter(Clock clock) : clock_(std::move(clock)) {}

protocol::Address Transmitter::address() const {
  return protocol::Address::of_device(state_.manufacturer, state_.device_type, state_.device_id);
}

double Transmitter::unit_pa() const {
  auto u = pressure_unit(state_.unit);
  return u ? u->pascal : 1.0e5;
}

double Transmitter::raw_sensor() {
  double p = state_.applied_pa;
  if (state_.noise_pa > 0) p += std::normal_distribution<double>(0.0, state_.noise_pa)(noise_);
  return p;
}

double Transmitter::sensor_pressure() {
  const auto& s = state_;
  const double raw = raw_sensor();
  const double span_raw = s.cal_high_raw_pa - s.cal_low_raw_pa;
  if (std::abs(span_raw) < 1e-9) return raw - s.cal_low_raw_pa + s.cal_low_true_pa;
  const double gain = (s.cal_high_true_pa - s.cal_low_true_pa) / span_raw;
  return s.cal_low_true_pa + (raw - s.cal_low_raw_pa) * gain;
}

double Transmitter::measured_value() {
  const double now = clock_();
  const double target = sensor_pressure() + state_.bias_pa;
  if (!damped_valid_ || state_.damping_s <= 0) {
    damped_pa_ = target;
  } else {
    const double dt = std::max(0.0, now - damped_at_);
    damped_pa_ += (target - damped_pa_) * (1.0 - std::exp(-dt / state_.damping_s));
  }
  damped_valid_ = true;
  damped_at_ = now;
  return damped_pa_;
}

double Transmitter::percent_of_range() {
  const double span = state_.upper_range_pa - state_.lower_range_pa;
  return (measured_value() - state_.lower_range_pa) / span * 100.0;
}

std::uint16_t Transmitter::diagnostic_code() const {
  if (state_.applied_pa < state_.lower_sensor_limit_pa) return diag_vacuum_at_sensor;
  if (state_.applied_pa > state_.upper_sensor_limit_pa) return diag_overpressure;
  return 0;
}

bool Transmitter::multidrop() const { return state_.polling_address != 0; }

double Transmitter::calibration_slope() const {
  const auto& s = state_;
  const double span_raw = s.cal_high_raw_pa - s.cal_low_raw_pa;
  if (std::abs(span_raw) < 1e-9) return 1.0;
  return (s.cal_high_true_pa - s.cal_low_true_pa) / span_raw;
}

// The current that the measurement asks for lies outside what the output
// gives (not a fixed current, nor the alarm current of a sensor error).
bool Transmitter::current_out_of_range() {
  if (multidrop() || state_.simulation_on || state_.fixed_current_ma || diagnostic_code() != 0) return false;
  const float ma = loop_current_ma();
  return ma <= saturation_low_ma || ma >= saturation_high_ma;
}

std::array<std::uint8_t, 2> Transmitter::specific_status() {
  const auto diagnostic = diagnostic_code();
  const double slope = calibration_slope();
  std::array<std::uint8_t, 2> bytes{};
  if (diagnostic == diag_vacuum_at_sensor) bytes[0] |= status_0::vacuum_at_sensor;
  if (diagnostic == diag_overpressure) bytes[0] |= status_0::sensor_overpressure;
  if (current_out_of_range()) bytes[1] |= status_1::current_out_of_range;
  if (slope < slope_warning_low || slope > slope_warning_high) bytes[1] |= status_1::slope_calibration;
  return bytes;
}

float Transmitter::loop_current_ma() {
  if (multidrop()) return multidrop_ma;
  if (state_.simulation_on) return state_.simulation_current_ma;
  if (state_.fixed_current_ma) return *state_.fixed_current_ma;
  if (diagnostic_code() != 0 && state_.alarm_selection != 2)
    return state_.alarm_selection == 0 ? alarm_high_ma : alarm_low_ma;
  const float low = state_.current_low_limit ? 4.0f : saturation_low_ma;
  const auto ma = static_cast<float>(4.0 + 16.0 * percent_of_range() / 100.0);
  return std::clamp(ma, low, saturation_high_ma);
}

std::uint8_t Transmitter::device_status() {
  std::uint8_t s = 0;
  const auto diagnostic = diagnostic_code();
  if (diagnostic) {
    s |= device_status::pv_out_of_limits | device_status::more_status;
    state_.last_diagnostic = diagnostic;
  }
  if (multidrop() || state_.simulation_on || state_.fixed_current_ma) {
    s |= device_status::output_fixed;
  } else if (!diagnostic) {
    const float ma = loop_current_ma();
    if (ma <= saturation_low_ma || ma >= saturation_high_ma) s |= device_status::output_saturated;
  }
  if (state_.cold_start) s |= device_status::cold_start;
  if (state_.config_changed) s |= device_status::config_changed;
  return s;
}

std::uint8_t Transmitter::display_format() const {
  const double urv = std::abs(in_unit(state_.upper_range_pa));
  if (urv >= 10000) return 0;
  if (urv >= 1000) return 1;
  if (urv >= 100) return 2;
  if (urv >= 10) return 3;
  return 4;
}

void Transmitter::load_defaults() {
  const DeviceState factory;
  auto& s = state_;
  s.lower_range_pa = factory.lower_range_pa;
  s.upper_range_pa = factory.upper_range_pa;
  s.bias_pa = factory.bias_pa;
  s.damping_s = factory.damping_s;
  s.alarm_selection = factory.alarm_selection;
  s.unit = factory.unit;
  s.last_diagnostic = 0;
  s.current_low_limit = factory.current_low_limit;
  s.cal_low_raw_pa = factory.cal_low_raw_pa;
  s.cal_low_true_pa = factory.cal_low_true_pa;
  s.cal_high_raw_pa = factory.cal_high_raw_pa;
  s.cal_high_true_pa = factory.cal_high_true_pa;
  s.tag = factory.tag;
  s.user_text = factory.user_text;
  s.date = factory.date;
  s.lock_value = factory.lock_value;
  s.descriptor = factory.descriptor;
  s.message = factory.message;
  s.burst_command = factory.burst_command;
  s.burst_mode = factory.burst_mode;
}

protocol::Bytes Transmitter::answer(std::span<const std::uint8_t> request_bytes) {
  if (faults_.no_answer) return {};
  protocol::Frame request;
  try {
    request = protocol::decode_frame(request_bytes);
  } catch (const protocol::FrameError&) {
    return {};  // a device does not answer what it could not receive
  }
  if (request.kind != protocol::FrameKind::request) return {};

  const bool broadcast = request.address.unique && request.address.manufacturer_id == 0 &&
                         request.address.device_type == 0 && request.address.device_id == 0;
  const bool for_me = request.address.unique
                          ? request.address.same_device(address()) || (broadcast && request.command == 11)
                          : request.address.polling_address == state_.polling_address;
  if (!for_me) return {};
  if (faults_.silent_commands.count(request.command)) return {};
  const bool bad_check = faults_.wrong_check_byte || faults_.bad_check_commands.count(request.command) != 0;

  protocol::Frame response;
  response.kind = protocol::FrameKind::response;
  response.address = request.address.unique ? address() : request.address;
  response.address.primary_master = request.address.primary_master;
  response.address.burst_mode = state_.burst_mode != 0;
  response.command = request.command;

  if (faults_.communication_error) {
    response.data = {static_cast<std::uint8_t>(protocol::comm_error::flag | *faults_.communication_error), 0};
  } else {
    Reply reply;
    if (auto forced = faults_.response_codes.find(request.command); forced != faults_.response_codes.end()) {
      reply.code = forced->second;
    } else {
      reply = execute(request.command, request.data);
      if (request.command == 11 && reply.code == 0xFF) return {};  // another tag: stay silent
    }
    response.data = {reply.code, device_status()};
    // A reply that reports an error carries no data; warnings keep theirs.
    const bool error = reply.code != response_code::success && reply.code != response_code::nearest_value &&
                       reply.code != response_code::span_too_small;
    if (!error) response.data.insert(response.data.end(), reply.data.begin(), reply.data.end());
    if (request.address.primary_master) state_.cold_start = false;
  }
  auto bytes = protocol::encode_frame(response, state_.response_preambles);
  if (bad_check) bytes.back() ^= 0x5A;
  return bytes;
}

}  // namespace sim
