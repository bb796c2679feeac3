// The transmitter's commands: one small handler each, found through one table
// that also says how many request bytes each needs and whether the write
// protection refuses it. Transmitter::execute walks the table.
#include <algorithm>
#include <cmath>

#include "sim/limits.h"
#include "sim/parameters.h"
#include "sim/pressure_units.h"
#include "sim/transmitter.h"

namespace sim {

namespace response_code = protocol::response_code;

namespace {

// The burst commands the device offers.
constexpr bool is_burst_command(std::uint8_t c) { return c >= 1 && c <= 3; }

}  // namespace

struct Commands {
  using Request = std::span<const std::uint8_t>;
  using Reply = Transmitter::Reply;
  using Handler = Reply (*)(Transmitter&, Request);
  struct Entry {
    std::uint8_t command;
    std::size_t request_bytes;    // fewer: too few data bytes
    bool refused_when_protected;  // refused while write-protected
    Handler handle;
  };
  static const Entry table[];
  static const Entry* find(std::uint8_t command);

  static Reply refuse(std::uint8_t code) { return Reply{code, {}}; }
  static Reply changed(Transmitter& t, Reply reply) {
    t.state_.config_changed = true;
    return reply;
  }
  static void put_pressure(const Transmitter& t, protocol::Bytes& out, double pa) {
    protocol::put_float(out, static_cast<float>(t.in_unit(pa)));
  }

  static void put_identity(const DeviceState& s, protocol::Bytes& out) {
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
  }

  static Reply read_unique_identifier(Transmitter& t, Request) {
    Reply r;
    put_identity(t.state_, r.data);
    return r;
  }

  static Reply read_primary_variable(Transmitter& t, Request) {
    Reply r;
    r.data.push_back(t.state_.unit);
    put_pressure(t, r.data, t.measured_value());
    return r;
  }

  static Reply read_current_and_percent(Transmitter& t, Request) {
    Reply r;
    protocol::put_float(r.data, t.loop_current_ma());
    protocol::put_float(r.data, static_cast<float>(t.percent_of_range()));
    return r;
  }

  static Reply read_current_and_variables(Transmitter& t, Request) {
    Reply r;
    protocol::put_float(r.data, t.loop_current_ma());
    r.data.push_back(t.state_.unit);
    put_pressure(t, r.data, t.measured_value());
    return r;
  }

  static Reply write_polling_address(Transmitter& t, Request request) {
    if (request[0] > 15) return refuse(response_code::invalid_selection);
    t.state_.polling_address = request[0];
    // Multidrop fixes the current: a fixed current set before is gone.
    if (t.multidrop()) t.state_.fixed_current_ma.reset();
    return changed(t, Reply{response_code::success, {t.state_.polling_address}});
  }

  static Reply read_identifier_by_tag(Transmitter& t, Request request) {
    protocol::Bytes mine;
    protocol::put_packed_ascii(mine, t.state_.tag, 8);
    if (!std::equal(mine.begin(), mine.end(), request.begin())) return refuse(0xFF);  // another tag
    return read_unique_identifier(t, request);
  }

  static Reply read_message(Transmitter& t, Request) {
    Reply r;
    protocol::put_packed_ascii(r.data, t.state_.message, 32);
    return r;
  }

  static Reply read_tag_descriptor_date(Transmitter& t, Request) {
    Reply r;
    protocol::put_packed_ascii(r.data, t.state_.tag, 8);
    protocol::put_packed_ascii(r.data, t.state_.descriptor, 16);
    protocol::put_date(r.data, t.state_.date);
    return r;
  }

  static Reply read_sensor_information(Transmitter& t, Request) {
    const auto& s = t.state_;
    Reply r;
    protocol::put_unsigned(r.data, s.sensor_serial, 3);
    r.data.push_back(s.unit);
    put_pressure(t, r.data, s.upper_sensor_limit_pa);
    put_pressure(t, r.data, s.lower_sensor_limit_pa);
    put_pressure(t, r.data, s.minimum_span_pa);
    return r;
  }

  static Reply read_output_information(Transmitter& t, Request) {
    const auto& s = t.state_;
    Reply r;
    r.data.push_back(s.alarm_selection);
    r.data.push_back(s.transfer_function);
    r.data.push_back(s.unit);
    put_pressure(t, r.data, s.upper_range_pa);
    put_pressure(t, r.data, s.lower_range_pa);
    protocol::put_float(r.data, static_cast<float>(s.damping_s));
    r.data.push_back(t.write_protected() ? 1 : 0);
    r.data.push_back(s.private_label);
    return r;
  }

  static Reply read_final_assembly(Transmitter& t, Request) {
    Reply r;
    protocol::put_unsigned(r.data, t.state_.final_assembly, 3);
    return r;
  }

  static Reply write_message(Transmitter& t, Request request) {
    t.state_.message = protocol::get_packed_ascii(request.subspan(0, 24));
    Reply r;
    protocol::put_packed_ascii(r.data, t.state_.message, 32);
    return changed(t, r);
  }

  static Reply write_tag_descriptor_date(Transmitter& t, Request request) {
    const auto date = protocol::get_date(request.subspan(18, 3));
    if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12)
      return refuse(response_code::invalid_selection);
    t.state_.tag = protocol::get_packed_ascii(request.subspan(0, 6));
    t.state_.descriptor = protocol::get_packed_ascii(request.subspan(6, 12));
    t.state_.date = date;
    return changed(t, Reply{response_code::success, protocol::Bytes(request.begin(), request.begin() + 21)});
  }

  static Reply write_final_assembly(Transmitter& t, Request request) {
    t.state_.final_assembly = protocol::get_unsigned(request.subspan(0, 3));
    Reply r;
    protocol::put_unsigned(r.data, t.state_.final_assembly, 3);
    return changed(t, r);
  }

  static Reply write_damping(Transmitter& t, Request request) {
    const float seconds = protocol::get_float(request.subspan(0, 4));
    if (std::isnan(seconds)) return refuse(response_code::invalid_selection);
    if (seconds > max_damping_s) return refuse(response_code::too_high);
    if (seconds < 0) return refuse(response_code::too_low);
    Reply r;
    // The device damps in steps of a tenth of a second.
    const double stored = std::round(seconds * 10.0) / 10.0;
    if (stored != static_cast<double>(seconds)) r.code = response_code::nearest_value;
    t.state_.damping_s = stored;
    protocol::put_float(r.data, static_cast<float>(t.state_.damping_s));
    return changed(t, r);
  }

  // The measured value, if the sensor may take it as a range value.
  static std::optional<Reply> refuse_process_value(const Transmitter& t, double pv) {
    if (pv > t.state_.upper_sensor_limit_pa) return refuse(response_code::process_too_high);
    if (pv < t.state_.lower_sensor_limit_pa) return refuse(response_code::process_too_low);
    return std::nullopt;
  }

  static Reply set_upper_range_value(Transmitter& t, Request) {
    auto& s = t.state_;
    const double pv = t.measured_value();
    if (auto refused = refuse_process_value(t, pv)) return *refused;
    Reply r;
    // A span below the minimum is taken, with a warning.
    if (pv - s.lower_range_pa < s.minimum_span_pa) r.code = response_code::span_too_small;
    s.upper_range_pa = pv;
    return changed(t, r);
  }

  static Reply set_lower_range_value(Transmitter& t, Request) {
    auto& s = t.state_;
    const double pv = t.measured_value();
    if (auto refused = refuse_process_value(t, pv)) return *refused;
    Reply r;
    // The span is kept: moving the lower value moves the upper one too.
    const double span = s.upper_range_pa - s.lower_range_pa;
    s.lower_range_pa = pv;
    s.upper_range_pa = pv + span;
    if (s.upper_range_pa > s.upper_sensor_limit_pa) {
      s.upper_range_pa = s.upper_sensor_limit_pa;
      r.code = response_code::span_too_small;  // upper value pushed over the sensor limit
    }
    return changed(t, r);
  }

  static Reply reset_configuration_changed(Transmitter& t, Request) {
    t.state_.config_changed = false;
    return Reply{};
  }

  static Reply enter_fixed_current(Transmitter& t, Request request) {
    if (t.multidrop()) return refuse(response_code::in_multidrop);  // the current is fixed already
    if (t.write_protected()) return refuse(response_code::write_protected);
    const float ma = protocol::get_float(request.subspan(0, 4));
    if (ma == 0.0f) {
      t.state_.fixed_current_ma.reset();
    } else {
      if (!(ma <= max_settable_ma)) return refuse(response_code::too_high);
      if (ma < min_settable_ma) return refuse(response_code::too_low);
      t.state_.fixed_current_ma = ma;
    }
    Reply r;
    protocol::put_float(r.data, ma);
    return r;
  }

  static Reply device_reset(Transmitter& t, Request) {
    t.state_.fixed_current_ma.reset();
    t.state_.simulation_on = 0;
    t.state_.cold_start = true;
    t.damped_valid_ = false;
    return Reply{};
  }

  static Reply set_primary_variable_zero(Transmitter& t, Request) {
    auto& s = t.state_;
    const double pv = t.sensor_pressure();
    const double limit = 0.1 * (s.upper_sensor_limit_pa - s.lower_sensor_limit_pa);
    if (pv > limit) return refuse(response_code::process_too_high);
    if (pv < -limit) return refuse(response_code::process_too_low);
    s.bias_pa = -pv;
    t.damped_valid_ = false;
    return changed(t, Reply{});
  }

  static Reply write_unit(Transmitter& t, Request request) {
    if (!pressure_unit(request[0])) return refuse(response_code::invalid_selection);
    t.state_.unit = request[0];
    return changed(t, Reply{response_code::success, {t.state_.unit}});
  }

  static Reply read_additional_status(Transmitter& t, Request) {
    const auto bytes = t.specific_status();
    return Reply{response_code::success, protocol::Bytes(bytes.begin(), bytes.end())};
  }

  static Reply write_response_preambles(Transmitter& t, Request request) {
    if (request[0] > protocol::max_preambles) return refuse(response_code::too_high);
    if (request[0] < 5) return refuse(response_code::too_low);
    t.state_.response_preambles = request[0];
    return changed(t, Reply{response_code::success, {t.state_.response_preambles}});
  }

  static Reply write_burst_command(Transmitter& t, Request request) {
    if (!is_burst_command(request[0])) return refuse(response_code::invalid_selection);
    t.state_.burst_command = request[0];
    return changed(t, Reply{response_code::success, {t.state_.burst_command}});
  }

  static Reply write_burst_mode(Transmitter& t, Request request) {
    if (request[0] > 1) return refuse(response_code::invalid_selection);
    t.state_.burst_mode = request[0];
    return changed(t, Reply{response_code::success, {t.state_.burst_mode}});
  }

  static Reply read_display_format(Transmitter& t, Request request) {
    if (request[0] != 0) return refuse(response_code::invalid_selection);
    return Reply{response_code::success, {0, t.display_format()}};
  }
};

// Command 40 checks the multidrop before the protection itself; commands 144
// and 145 check their parameter's protection themselves.
const Commands::Entry Commands::table[] = {
    {0, 0, false, read_unique_identifier},
    {1, 0, false, read_primary_variable},
    {2, 0, false, read_current_and_percent},
    {3, 0, false, read_current_and_variables},
    {6, 1, true, write_polling_address},
    {11, 6, false, read_identifier_by_tag},
    {12, 0, false, read_message},
    {13, 0, false, read_tag_descriptor_date},
    {14, 0, false, read_sensor_information},
    {15, 0, false, read_output_information},
    {16, 0, false, read_final_assembly},
    {17, 24, true, write_message},
    {18, 21, true, write_tag_descriptor_date},
    {19, 3, true, write_final_assembly},
    {34, 4, true, write_damping},
    {36, 0, true, set_upper_range_value},
    {37, 0, true, set_lower_range_value},
    {38, 0, true, reset_configuration_changed},
    {40, 4, false, enter_fixed_current},
    {42, 0, false, device_reset},
    {43, 0, true, set_primary_variable_zero},
    {44, 1, true, write_unit},
    {48, 0, false, read_additional_status},
    {59, 1, true, write_response_preambles},
    {108, 1, true, write_burst_command},
    {109, 1, true, write_burst_mode},
    {142, 1, false, read_display_format},
    {144, 1, false, Parameters::read},
    {145, 2, false, Parameters::write},
};

const Commands::Entry* Commands::find(std::uint8_t command) {
  for (const auto& entry : table)
    if (entry.command == command) return &entry;
  return nullptr;
}

Transmitter::Reply Transmitter::execute(std::uint8_t command, std::span<const std::uint8_t> request) {
  const auto* entry = Commands::find(command);
  if (!entry) return Reply{response_code::not_implemented, {}};
  if (request.size() < entry->request_bytes) return Reply{response_code::too_few_bytes, {}};
  if (entry->refused_when_protected && write_protected()) return Reply{response_code::write_protected, {}};
  return entry->handle(*this, request);
}

}  // namespace sim
