#include "sim/parameters.h"

#include <array>
#include <cmath>

#include "sim/limits.h"
#include "sim/pressure_units.h"

namespace sim {

namespace response_code = protocol::response_code;

namespace {

// Parameters of commands 144 and 145, by index.
enum class Kind { float32, u8, u16, u24, u32, packed8 };
struct Parameter {
  std::uint8_t index;
  Kind kind;
  bool writable;
};
constexpr std::array<Parameter, 22> parameters{{
    {1, Kind::float32, true},     // lower range value
    {2, Kind::float32, true},     // upper range value
    {5, Kind::float32, true},     // bias
    {8, Kind::u8, true},          // alarm selection
    {9, Kind::u8, true},          // pressure unit
    {32, Kind::u16, false},       // diagnostic code
    {33, Kind::u16, true},        // last diagnostic
    {34, Kind::u16, false},       // instrument and software number
    {39, Kind::u8, true},         // sensor table index
    {40, Kind::u16, true},        // sensor table value
    {41, Kind::u16, true},        // default values
    {113, Kind::u8, true},        // simulation switch
    {114, Kind::float32, true},   // simulation current
    {115, Kind::u8, true},        // minimum current 4 mA
    {116, Kind::float32, true},   // low sensor calibration point
    {117, Kind::float32, true},   // high sensor calibration point
    {120, Kind::float32, false},  // sensor pressure
    {151, Kind::float32, false},  // damped pressure
    {153, Kind::u16, true},       // lock
    {162, Kind::packed8, true},   // user text
    {163, Kind::u24, false},      // serial number
    {164, Kind::u32, false},      // sensor serial number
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

std::uint8_t in_range(double number, double low, double high) {
  if (number > high) return response_code::too_high;
  if (number < low) return response_code::too_low;
  return response_code::success;
}

// A selection from 0 to `last`.
std::uint8_t selection(double number, double last) {
  return number > last ? response_code::invalid_selection : response_code::success;
}

}  // namespace

std::optional<std::uint8_t> Parameters::unit(const Transmitter& t, std::uint8_t index) {
  switch (index) {
    case 1:
    case 2:
    case 5:
    case 116:
    case 117:
    case 120:
    case 151: return t.state_.unit;
    case 114: return unit_milliampere;
    default: return find_parameter(index) ? std::optional<std::uint8_t>(unit_none) : std::nullopt;
  }
}

void Parameters::put(Transmitter& t, protocol::Bytes& out, std::uint8_t index) {
  const auto& s = t.state_;
  auto pressure = [&](double pa) { protocol::put_float(out, static_cast<float>(t.in_unit(pa))); };
  switch (index) {
    case 1: pressure(s.lower_range_pa); break;
    case 2: pressure(s.upper_range_pa); break;
    case 5: pressure(s.bias_pa); break;
    case 8: out.push_back(s.alarm_selection); break;
    case 9: out.push_back(s.unit); break;
    case 32: protocol::put_unsigned(out, t.diagnostic_code(), 2); break;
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
    case 120: pressure(t.sensor_pressure()); break;
    case 151: pressure(t.measured_value()); break;
    case 153: protocol::put_unsigned(out, s.lock_value, 2); break;
    case 162: protocol::put_packed_ascii(out, s.user_text, 8); break;
    case 163: protocol::put_unsigned(out, s.serial_number, 3); break;
    case 164: protocol::put_unsigned(out, s.sensor_serial_matrix, 4); break;
    default: break;
  }
}

Parameters::Reply Parameters::answer(Transmitter& t, std::uint8_t index) {
  Reply r;
  r.data.push_back(index);
  r.data.push_back(*unit(t, index));
  put(t, r.data, index);
  return r;
}

Parameters::Reply Parameters::read(Transmitter& t, Request request) {
  const std::uint8_t index = request[0];
  if (!find_parameter(index)) return Reply{response_code::invalid_selection, {}};
  return answer(t, index);
}

Parameters::Reply Parameters::write(Transmitter& t, Request request) {
  const std::uint8_t index = request[0];
  const Parameter* p = find_parameter(index);
  if (!p) return Reply{response_code::invalid_selection, {}};
  if (request.size() < 2 + width(p->kind)) return Reply{response_code::too_few_bytes, {}};
  if (request[1] != *unit(t, index)) return Reply{response_code::invalid_selection, {}};
  if (!p->writable) return Reply{response_code::invalid_selection, {}};
  // The lock itself stays writable while everything else is protected.
  if (t.write_protected() && index != 153) return Reply{response_code::write_protected, {}};

  const auto value = request.subspan(2, width(p->kind));
  const auto number = p->kind == Kind::float32   ? static_cast<double>(protocol::get_float(value))
                      : p->kind == Kind::packed8 ? 0.0
                                                 : static_cast<double>(protocol::get_unsigned(value));
  if (std::isnan(number)) return Reply{response_code::invalid_value, {}};
  if (const auto code = store(t, index, number, value); code != response_code::success) return Reply{code, {}};
  t.state_.config_changed = true;
  return answer(t, index);
}

std::uint8_t Parameters::store_range_value(Transmitter& t, std::uint8_t index, double number) {
  auto& s = t.state_;
  if (auto code = in_range(number, t.in_unit(s.lower_sensor_limit_pa), t.in_unit(s.upper_sensor_limit_pa))) return code;
  const double pa = t.to_pa(number);
  const double span = index == 1 ? s.upper_range_pa - pa : pa - s.lower_range_pa;
  if (span < s.minimum_span_pa) return response_code::invalid_value;
  (index == 1 ? s.lower_range_pa : s.upper_range_pa) = pa;
  return response_code::success;
}

std::uint8_t Parameters::store_calibration_point(Transmitter& t, std::uint8_t index, double number) {
  auto& s = t.state_;
  if (auto code = in_range(number, t.in_unit(s.lower_sensor_limit_pa), t.in_unit(s.upper_sensor_limit_pa))) return code;
  // The entered value is the true pressure at what the sensor reads now.
  const double raw = t.raw_sensor();
  (index == 116 ? s.cal_low_raw_pa : s.cal_high_raw_pa) = raw;
  (index == 116 ? s.cal_low_true_pa : s.cal_high_true_pa) = t.to_pa(number);
  t.damped_valid_ = false;
  return response_code::success;
}

std::uint8_t Parameters::store(Transmitter& t, std::uint8_t index, double number, Request value) {
  auto& s = t.state_;
  // Only for the integer parameters: a float's number may not fit.
  const auto u8 = [number] { return static_cast<std::uint8_t>(number); };
  const auto u16 = [number] { return static_cast<std::uint16_t>(number); };
  std::uint8_t code = response_code::success;
  switch (index) {
    case 1:
    case 2: return store_range_value(t, index, number);
    case 116:
    case 117: return store_calibration_point(t, index, number);
    case 5: {
      const double limit = t.in_unit(0.1 * (s.upper_sensor_limit_pa - s.lower_sensor_limit_pa));
      if ((code = in_range(number, -limit, limit))) return code;
      s.bias_pa = t.to_pa(number);
      t.damped_valid_ = false;
      return code;
    }
    case 8:
      if (!(code = selection(number, 2))) s.alarm_selection = u8();
      return code;
    case 9:
      if (!pressure_unit(u8())) return response_code::invalid_selection;
      s.unit = u8();
      return code;
    case 33: s.last_diagnostic = u16(); return code;
    case 39:
      if (!(code = in_range(number, 1, 11))) s.sensor_table_index = u8();
      return code;
    case 40:
      if (s.lock_value != lock::sensor_table_unlocked) return response_code::access_restricted;
      s.sensor_table[s.sensor_table_index - 1u] = u16();
      return code;
    case 41:
      if ((code = in_range(number, 0, 9999))) return code;
      t.load_defaults();
      s.default_values = u16();
      return code;
    case 113:
      if (!(code = selection(number, 1))) s.simulation_on = u8();
      return code;
    case 114:
      if (!(code = in_range(number, min_settable_ma, max_settable_ma)))
        s.simulation_current_ma = static_cast<float>(number);
      return code;
    case 115:
      if (!(code = selection(number, 1))) s.current_low_limit = u8();
      return code;
    case 153:
      if (!(code = in_range(number, 0, 9990))) s.lock_value = u16();
      return code;
    case 162: s.user_text = protocol::get_packed_ascii(value); return code;
    default: return response_code::invalid_selection;
  }
}

}  // namespace sim
