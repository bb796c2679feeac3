#include "sim/transmitter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sim/pressure_units.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace sim {

namespace response_code = protocol::response_code;
namespace device_status = protocol::device_status;

namespace {

constexpr float alarm_high_ma = 21.75f;
constexpr float alarm_low_ma = 3.6f;
constexpr float saturation_high_ma = 20.5f;
constexpr float saturation_low_ma = 3.8f;
constexpr float min_settable_ma = 3.6f;
constexpr float max_settable_ma = 22.0f;
constexpr double max_damping_s = 60.0;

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

// In multidrop (a polling address other than 0) the loop current stays here.
constexpr float multidrop_ma = 4.0f;

// The burst modes and burst commands the device offers.
constexpr bool is_burst_command(std::uint8_t c) { return c >= 1 && c <= 3; }

// Parameters of commands 144 and 145, by index.
enum class Kind { float32, u8, u16, u24, u32, packed8 };
struct Parameter {
  std::uint8_t index;
  Kind kind;
  bool writable;
};
constexpr std::array<Parameter, 22> parameters{{
    {1, Kind::float32, true},    // lower range value
    {2, Kind::float32, true},    // upper range value
    {5, Kind::float32, true},    // bias
    {8, Kind::u8, true},         // alarm selection
    {9, Kind::u8, true},         // pressure unit
    {32, Kind::u16, false},      // diagnostic code
    {33, Kind::u16, true},       // last diagnostic
    {34, Kind::u16, false},      // instrument and software number
    {39, Kind::u8, true},        // sensor table index
    {40, Kind::u16, true},       // sensor table value
    {41, Kind::u16, true},       // default values
    {113, Kind::u8, true},       // simulation switch
    {114, Kind::float32, true},  // simulation current
    {115, Kind::u8, true},       // minimum current 4 mA
    {116, Kind::float32, true},  // low sensor calibration point
    {117, Kind::float32, true},  // high sensor calibration point
    {120, Kind::float32, false}, // sensor pressure
    {151, Kind::float32, false}, // damped pressure
    {153, Kind::u16, true},      // lock
    {162, Kind::packed8, true},  // user text
    {163, Kind::u24, false},     // serial number
    {164, Kind::u32, false},     // sensor serial number
}};

const Parameter* find_parameter(std::uint8_t index) {
  for (const auto& p : parameters)
    if (p.index == index) return &p;
  return nullptr;
}

std::size_t width(Kind kind) {
  switch (kind) {
    case Kind::float32: return 4;
    case Kind::u8: return 1;
    case Kind::u16: return 2;
    case Kind::u24: return 3;
    case Kind::u32: return 4;
    case Kind::packed8: return 6;
  }
  return 0;
}

constexpr std::uint8_t unit_none = 250;
constexpr std::uint8_t unit_milliampere = 39;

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
    const bool error = reply.code != response_code::success && reply.code != response_code::nearest_value && reply.code != response_code::span_too_small;
    if (!error) response.data.insert(response.data.end(), reply.data.begin(), reply.data.end());
    if (request.address.primary_master) state_.cold_start = false;
  }
  auto bytes = protocol::encode_frame(response, state_.response_preambles);
  if (bad_check) bytes.back() ^= 0x5A;
  return bytes;
}

Transmitter::Reply Transmitter::execute(std::uint8_t command, std::span<const std::uint8_t> request) {
  auto& s = state_;
  Reply r;
  auto& out = r.data;
  auto fail = [&](std::uint8_t code) {
    r.code = code;
    out.clear();
    return r;
  };
  auto need = [&](std::size_t bytes) { return request.size() >= bytes; };
  auto changed = [&] { s.config_changed = true; };

  auto put_identity = [&] {
    out.push_back(254);
    out.push_back(s.manufacturer);
    out.push_back(s.device_type);
    out.push_back(s.request_preambles);
    out.push_back(s.universal_revision);
    out.push_back(s.device_revision);
    out.push_back(s.software_revision);
    out.push_back(static_cast<std::uint8_t>((s.hardware_revision << 3) | (s.physical_signaling & 0x07)));
    out.push_back(s.flags);
    protocol::put_unsigned(out, s.device_id, 3);
  };
  auto put_pressure = [&](double pa) { protocol::put_float(out, static_cast<float>(in_unit(pa))); };

  switch (command) {
    case 0:
      put_identity();
      return r;
    case 1:
      out.push_back(s.unit);
      put_pressure(measured_value());
      return r;
    case 2:
      protocol::put_float(out, loop_current_ma());
      protocol::put_float(out, static_cast<float>(percent_of_range()));
      return r;
    case 3:
      protocol::put_float(out, loop_current_ma());
      out.push_back(s.unit);
      put_pressure(measured_value());
      return r;
    case 6:
      if (!need(1)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      if (request[0] > 15) return fail(response_code::invalid_selection);
      s.polling_address = request[0];
      // Multidrop fixes the current: a fixed current set before is gone.
      if (multidrop()) s.fixed_current_ma.reset();
      changed();
      out.push_back(s.polling_address);
      return r;
    case 11:
      if (!need(6)) return fail(response_code::too_few_bytes);
      {
        protocol::Bytes mine;
        protocol::put_packed_ascii(mine, s.tag, 8);
        if (!std::equal(mine.begin(), mine.end(), request.begin())) return fail(0xFF);
      }
      put_identity();
      return r;
    case 12:
      protocol::put_packed_ascii(out, s.message, 32);
      return r;
    case 13:
      protocol::put_packed_ascii(out, s.tag, 8);
      protocol::put_packed_ascii(out, s.descriptor, 16);
      protocol::put_date(out, s.date);
      return r;
    case 14:
      protocol::put_unsigned(out, s.sensor_serial, 3);
      out.push_back(s.unit);
      put_pressure(s.upper_sensor_limit_pa);
      put_pressure(s.lower_sensor_limit_pa);
      put_pressure(s.minimum_span_pa);
      return r;
    case 15:
      out.push_back(s.alarm_selection);
      out.push_back(s.transfer_function);
      out.push_back(s.unit);
      put_pressure(s.upper_range_pa);
      put_pressure(s.lower_range_pa);
      protocol::put_float(out, static_cast<float>(s.damping_s));
      out.push_back(write_protected() ? 1 : 0);
      out.push_back(s.private_label);
      return r;
    case 16:
      protocol::put_unsigned(out, s.final_assembly, 3);
      return r;
    case 17:
      if (!need(24)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      s.message = protocol::get_packed_ascii(request.subspan(0, 24));
      changed();
      protocol::put_packed_ascii(out, s.message, 32);
      return r;
    case 18:
      if (!need(21)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      {
        const auto date = protocol::get_date(request.subspan(18, 3));
        if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12) return fail(response_code::invalid_selection);
        s.tag = protocol::get_packed_ascii(request.subspan(0, 6));
        s.descriptor = protocol::get_packed_ascii(request.subspan(6, 12));
        s.date = date;
      }
      changed();
      out.assign(request.begin(), request.begin() + 21);
      return r;
    case 19:
      if (!need(3)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      s.final_assembly = protocol::get_unsigned(request.subspan(0, 3));
      changed();
      protocol::put_unsigned(out, s.final_assembly, 3);
      return r;
    case 34: {
      if (!need(4)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      const float seconds = protocol::get_float(request.subspan(0, 4));
      if (std::isnan(seconds)) return fail(response_code::invalid_selection);
      if (seconds > max_damping_s) return fail(response_code::too_high);
      if (seconds < 0) return fail(response_code::too_low);
      // The device damps in steps of a tenth of a second.
      const double stored = std::round(seconds * 10.0) / 10.0;
      if (stored != static_cast<double>(seconds)) r.code = response_code::nearest_value;
      s.damping_s = stored;
      changed();
      protocol::put_float(out, static_cast<float>(s.damping_s));
      return r;
    }
    case 36:
    case 37: {
      if (write_protected()) return fail(response_code::write_protected);
      const double pv = measured_value();
      if (pv > s.upper_sensor_limit_pa) return fail(response_code::process_too_high);
      if (pv < s.lower_sensor_limit_pa) return fail(response_code::process_too_low);
      if (command == 36) {
        // A span below the minimum is taken, with a warning.
        if (pv - s.lower_range_pa < s.minimum_span_pa) r.code = response_code::span_too_small;
        s.upper_range_pa = pv;
      } else {
        // The span is kept: moving the lower value moves the upper one too.
        const double span = s.upper_range_pa - s.lower_range_pa;
        s.lower_range_pa = pv;
        s.upper_range_pa = pv + span;
        if (s.upper_range_pa > s.upper_sensor_limit_pa) {
          s.upper_range_pa = s.upper_sensor_limit_pa;
          r.code = response_code::span_too_small;  // upper value pushed over the sensor limit
        }
      }
      changed();
      return r;
    }
    case 38:
      if (write_protected()) return fail(response_code::write_protected);
      s.config_changed = false;
      return r;
    case 40: {
      if (!need(4)) return fail(response_code::too_few_bytes);
      if (multidrop()) return fail(response_code::in_multidrop);  // the current is fixed already
      if (write_protected()) return fail(response_code::write_protected);
      const float ma = protocol::get_float(request.subspan(0, 4));
      if (ma == 0.0f) {
        s.fixed_current_ma.reset();
      } else {
        if (!(ma <= max_settable_ma)) return fail(response_code::too_high);
        if (ma < min_settable_ma) return fail(response_code::too_low);
        s.fixed_current_ma = ma;
      }
      protocol::put_float(out, ma);
      return r;
    }
    case 42:
      s.fixed_current_ma.reset();
      s.simulation_on = 0;
      s.cold_start = true;
      damped_valid_ = false;
      return r;
    case 43: {
      if (write_protected()) return fail(response_code::write_protected);
      const double pv = sensor_pressure();
      const double limit = 0.1 * (s.upper_sensor_limit_pa - s.lower_sensor_limit_pa);
      if (pv > limit) return fail(response_code::process_too_high);
      if (pv < -limit) return fail(response_code::process_too_low);
      s.bias_pa = -pv;
      damped_valid_ = false;
      changed();
      return r;
    }
    case 44:
      if (!need(1)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      if (!pressure_unit(request[0])) return fail(response_code::invalid_selection);
      s.unit = request[0];
      changed();
      out.push_back(s.unit);
      return r;
    case 48: {
      const auto bytes = specific_status();
      out.insert(out.end(), bytes.begin(), bytes.end());
      return r;
    }
    case 59:
      if (!need(1)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      if (request[0] > protocol::max_preambles) return fail(response_code::too_high);
      if (request[0] < 5) return fail(response_code::too_low);
      s.response_preambles = request[0];
      changed();
      out.push_back(s.response_preambles);
      return r;
    case 108:
      if (!need(1)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      if (!is_burst_command(request[0])) return fail(response_code::invalid_selection);
      s.burst_command = request[0];
      changed();
      out.push_back(s.burst_command);
      return r;
    case 109:
      if (!need(1)) return fail(response_code::too_few_bytes);
      if (write_protected()) return fail(response_code::write_protected);
      if (request[0] > 1) return fail(response_code::invalid_selection);
      s.burst_mode = request[0];
      changed();
      out.push_back(s.burst_mode);
      return r;
    case 142:
      if (!need(1)) return fail(response_code::too_few_bytes);
      if (request[0] != 0) return fail(response_code::invalid_selection);
      out.push_back(0);
      out.push_back(display_format());
      return r;
    case 144: return read_parameter(request);
    case 145: return write_parameter(request);
    default: return fail(response_code::not_implemented);
  }
}

std::optional<std::uint8_t> Transmitter::parameter_unit(std::uint8_t index) const {
  switch (index) {
    case 1: case 2: case 5: case 116: case 117: case 120: case 151: return state_.unit;
    case 114: return unit_milliampere;
    default: return find_parameter(index) ? std::optional<std::uint8_t>(unit_none) : std::nullopt;
  }
}

void Transmitter::put_parameter(protocol::Bytes& out, std::uint8_t index) {
  auto& s = state_;
  auto pressure = [&](double pa) { protocol::put_float(out, static_cast<float>(in_unit(pa))); };
  switch (index) {
    case 1: pressure(s.lower_range_pa); break;
    case 2: pressure(s.upper_range_pa); break;
    case 5: pressure(s.bias_pa); break;
    case 8: out.push_back(s.alarm_selection); break;
    case 9: out.push_back(s.unit); break;
    case 32: protocol::put_unsigned(out, diagnostic_code(), 2); break;
    case 33: protocol::put_unsigned(out, s.last_diagnostic, 2); break;
    case 34: protocol::put_unsigned(out, s.instrument_and_software, 2); break;
    case 39: out.push_back(s.sensor_table_index); break;
    case 40: protocol::put_unsigned(out, s.sensor_table[s.sensor_table_index - 1u], 2); break;
    case 41: protocol::put_unsigned(out, s.default_values, 2); break;
    case 113: out.push_back(s.simulation_on); break;
    case 114: protocol::put_float(out, s.simulation_current_ma); break;
    case 115: out.push_back(s.current_low_limit); break;
    case 116: pressure(s.cal_low_true_pa); break;
    case 117: pressure(s.cal_high_true_pa); break;
    case 120: pressure(sensor_pressure()); break;
    case 151: pressure(measured_value()); break;
    case 153: protocol::put_unsigned(out, s.lock_value, 2); break;
    case 162: protocol::put_packed_ascii(out, s.user_text, 8); break;
    case 163: protocol::put_unsigned(out, s.serial_number, 3); break;
    case 164: protocol::put_unsigned(out, s.sensor_serial_matrix, 4); break;
    default: break;
  }
}

Transmitter::Reply Transmitter::read_parameter(std::span<const std::uint8_t> request) {
  Reply r;
  if (request.empty()) return Reply{response_code::too_few_bytes, {}};
  const std::uint8_t index = request[0];
  if (!find_parameter(index)) return Reply{response_code::invalid_selection, {}};
  r.data.push_back(index);
  r.data.push_back(*parameter_unit(index));
  put_parameter(r.data, index);
  return r;
}

Transmitter::Reply Transmitter::write_parameter(std::span<const std::uint8_t> request) {
  auto& s = state_;
  if (request.size() < 2) return Reply{response_code::too_few_bytes, {}};
  const std::uint8_t index = request[0];
  const Parameter* p = find_parameter(index);
  if (!p) return Reply{response_code::invalid_selection, {}};
  if (request.size() < 2 + width(p->kind)) return Reply{response_code::too_few_bytes, {}};
  if (request[1] != *parameter_unit(index)) return Reply{response_code::invalid_selection, {}};
  if (!p->writable) return Reply{response_code::invalid_selection, {}};
  // The lock itself stays writable while everything else is protected.
  if (write_protected() && index != 153) return Reply{response_code::write_protected, {}};

  const auto value = request.subspan(2, width(p->kind));
  const auto number = p->kind == Kind::float32 ? static_cast<double>(protocol::get_float(value))
                      : p->kind == Kind::packed8 ? 0.0
                                                 : static_cast<double>(protocol::get_unsigned(value));
  if (std::isnan(number)) return Reply{response_code::invalid_value, {}};
  auto range = [&](double low, double high) -> std::uint8_t {
    if (number > high) return response_code::too_high;
    if (number < low) return response_code::too_low;
    return response_code::success;
  };
  const double pa = to_pa(number);
  std::uint8_t code = response_code::success;
  switch (index) {
    case 1:
      if ((code = range(in_unit(s.lower_sensor_limit_pa), in_unit(s.upper_sensor_limit_pa)))) break;
      if (s.upper_range_pa - pa < s.minimum_span_pa) { code = response_code::invalid_value; break; }
      s.lower_range_pa = pa;
      break;
    case 2:
      if ((code = range(in_unit(s.lower_sensor_limit_pa), in_unit(s.upper_sensor_limit_pa)))) break;
      if (pa - s.lower_range_pa < s.minimum_span_pa) { code = response_code::invalid_value; break; }
      s.upper_range_pa = pa;
      break;
    case 5: {
      const double limit = in_unit(0.1 * (s.upper_sensor_limit_pa - s.lower_sensor_limit_pa));
      if ((code = range(-limit, limit))) break;
      s.bias_pa = pa;
      damped_valid_ = false;
      break;
    }
    case 8:
      if (number > 2) { code = response_code::invalid_selection; break; }
      s.alarm_selection = static_cast<std::uint8_t>(number);
      break;
    case 9:
      if (!pressure_unit(static_cast<std::uint8_t>(number))) { code = response_code::invalid_selection; break; }
      s.unit = static_cast<std::uint8_t>(number);
      break;
    case 33: s.last_diagnostic = static_cast<std::uint16_t>(number); break;
    case 39:
      if ((code = range(1, 11))) break;
      s.sensor_table_index = static_cast<std::uint8_t>(number);
      break;
    case 40:
      if (s.lock_value != lock::sensor_table_unlocked) { code = response_code::access_restricted; break; }
      s.sensor_table[s.sensor_table_index - 1u] = static_cast<std::uint16_t>(number);
      break;
    case 41:
      if ((code = range(0, 9999))) break;
      load_defaults();
      s.default_values = static_cast<std::uint16_t>(number);
      break;
    case 113:
      if (number > 1) { code = response_code::invalid_selection; break; }
      s.simulation_on = static_cast<std::uint8_t>(number);
      break;
    case 114:
      if ((code = range(min_settable_ma, max_settable_ma))) break;
      s.simulation_current_ma = static_cast<float>(number);
      break;
    case 115:
      if (number > 1) { code = response_code::invalid_selection; break; }
      s.current_low_limit = static_cast<std::uint8_t>(number);
      break;
    case 116:
    case 117: {
      if ((code = range(in_unit(s.lower_sensor_limit_pa), in_unit(s.upper_sensor_limit_pa)))) break;
      // The entered value is the true pressure at what the sensor reads now.
      const double raw = raw_sensor();
      (index == 116 ? s.cal_low_raw_pa : s.cal_high_raw_pa) = raw;
      (index == 116 ? s.cal_low_true_pa : s.cal_high_true_pa) = pa;
      damped_valid_ = false;
      break;
    }
    case 153:
      if ((code = range(0, 9990))) break;
      s.lock_value = static_cast<std::uint16_t>(number);
      break;
    case 162: s.user_text = protocol::get_packed_ascii(value); break;
    default: code = response_code::invalid_selection; break;
  }
  if (code != response_code::success) return Reply{code, {}};
  s.config_changed = true;
  Reply r;
  r.data.push_back(index);
  r.data.push_back(*parameter_unit(index));
  put_parameter(r.data, index);
  return r;
}

}  // namespace sim
// clang-format on
