#include "protocol/universal_commands.h"

#include <algorithm>
#include <array>

#include "protocol/frame.h"
#include "protocol/identity.h"
#include "protocol/status.h"
#include "protocol/wire.h"

namespace protocol {

namespace {

using K = ValueKind;

constexpr UniversalField required(std::string_view name, std::string_view label, ValueKind kind, std::uint8_t offset,
                                  std::uint8_t width) {
  return {name, label, kind, offset, width, 0};
}
// Present when the reply reaches `present_with` bytes.
constexpr UniversalField optional(std::string_view name, std::string_view label, ValueKind kind, std::uint8_t offset,
                                  std::uint8_t width, std::uint8_t present_with) {
  return {name, label, kind, offset, width, present_with};
}

// Command 0's values; decode_identity reads them by revision, so the offsets
// here are not used.
constexpr auto identity_fields = std::to_array<UniversalField>({
    required("manufacturer", "manufacturer identification code", K::code, 0, 0),
    required("device_type", "device type (expanded from universal revision 7)", K::code, 0, 0),
    required("device_revision", "device revision", K::integer, 0, 0),
    required("universal_revision", "universal revision", K::integer, 0, 0),
    required("software_revision", "software revision", K::integer, 0, 0),
    required("hardware_revision", "hardware revision", K::integer, 0, 0),
    required("device_id", "device id", K::integer, 0, 0),
    required("request_preambles", "preambles the device needs in a request", K::integer, 0, 0),
    required("device_flags", "device flags", K::code, 0, 0),
    optional("config_change_counter", "configuration change counter (universal revision 6 on)", K::integer, 0, 0, 0),
});

constexpr auto pv_fields = std::to_array<UniversalField>({
    required("pv_unit", "unit of the primary variable", K::unit_code, 0, 1),
    required("pv", "primary variable", K::number, 1, 4),
});

constexpr auto loop_fields = std::to_array<UniversalField>({
    required("loop_current", "loop current (mA)", K::number, 0, 4),
    required("percent_of_range", "primary variable in percent of range", K::number, 4, 4),
});

constexpr auto dynamic_fields = std::to_array<UniversalField>({
    required("loop_current", "loop current (mA)", K::number, 0, 4),
    required("pv_unit", "unit of the primary variable", K::unit_code, 4, 1),
    required("pv", "primary variable", K::number, 5, 4),
    optional("sv_unit", "unit of the secondary variable", K::unit_code, 9, 1, 14),
    optional("sv", "secondary variable", K::number, 10, 4, 14),
    optional("tv_unit", "unit of the tertiary variable", K::unit_code, 14, 1, 19),
    optional("tv", "tertiary variable", K::number, 15, 4, 19),
    optional("qv_unit", "unit of the quaternary variable", K::unit_code, 19, 1, 24),
    optional("qv", "quaternary variable", K::number, 20, 4, 24),
});

constexpr auto message_fields = std::to_array<UniversalField>({
    required("message", "message (32 characters)", K::text, 0, 24),
});

constexpr auto tag_fields = std::to_array<UniversalField>({
    required("tag", "tag (8 characters)", K::text, 0, 6),
    required("descriptor", "descriptor (16 characters)", K::text, 6, 12),
    required("date", "date", K::date, 18, 3),
});

constexpr auto device_information_fields = std::to_array<UniversalField>({
    required("alarm_selection", "alarm selection code", K::code, 0, 1),
    required("transfer_function", "transfer function code", K::code, 1, 1),
    required("range_unit", "unit of the range values", K::unit_code, 2, 1),
    required("upper_range_value", "upper range value", K::number, 3, 4),
    required("lower_range_value", "lower range value", K::number, 7, 4),
    required("damping", "damping (s)", K::number, 11, 4),
    required("write_protect", "write protect code", K::code, 15, 1),
    optional("private_label_distributor", "private label distributor (250 from universal revision 7)", K::code, 16, 1,
             17),
    optional("analog_channel_flags", "analog channel flags", K::code, 17, 1, 18),
});

constexpr auto long_tag_fields = std::to_array<UniversalField>({
    required("long_tag", "long tag (32 characters, ISO Latin-1)", K::text, 0, 32),
});

constexpr auto status_fields = std::to_array<UniversalField>({
    required("device_status", "additional device status (command 48 bytes)", K::bytes, 0, 0),
});

constexpr auto commands = std::to_array<UniversalCommand>({
    {0, "read unique identifier", 5, identity_fields},
    {1, "read primary variable", 5, pv_fields},
    {2, "read loop current and percent of range", 5, loop_fields},
    {3, "read dynamic variables and loop current", 5, dynamic_fields},
    {12, "read message", 5, message_fields},
    {13, "read tag, descriptor, date", 5, tag_fields},
    {15, "read device information", 5, device_information_fields},
    {20, "read long tag", 6, long_tag_fields},
    {48, "read additional device status", 5, status_fields},
});

constexpr bool well_formed() {
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0 && commands[i - 1].number >= commands[i].number) return false;
    if (commands[i].number == 0) continue;
    for (const auto& f : commands[i].fields) {
      if (f.present_with != 0 && f.present_with < f.offset + f.width) return false;
      if (f.kind == K::number && f.width != 4) return false;
      if (f.kind == K::date && f.width != 3) return false;
      if (f.kind == K::unit_code && f.width != 1) return false;
    }
  }
  return true;
}
static_assert(well_formed(), "rows by ascending number; floats of 4 bytes, dates of 3, units of 1");

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// ISO Latin-1 is the first 256 code points: two UTF-8 bytes above 0x7F.
std::string utf8_of_latin1(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const auto b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

UniversalValue value_of(const UniversalField& field, std::span<const std::uint8_t> bytes, std::uint8_t command) {
  UniversalValue v{field.name, field.kind, 0, 0, {}};
  switch (field.kind) {
    case K::number: v.number = get_float(bytes); break;
    case K::integer:
    case K::unit_code:
    case K::code: v.code = get_unsigned(bytes); break;
    case K::text:
      // Command 20's long tag is Latin-1; the others are packed ASCII.
      v.text = trimmed(command == 20 ? utf8_of_latin1(bytes) : get_packed_ascii(bytes));
      break;
    case K::date: v.text = format_date(get_date(bytes)); break;
    case K::bytes: v.text = to_hex(bytes); break;
  }
  return v;
}

UniversalValue integer(std::string_view name, ValueKind kind, std::uint32_t value) {
  return UniversalValue{name, kind, 0, value, {}};
}

std::vector<UniversalValue> identity_values(std::span<const std::uint8_t> reply_data) {
  DeviceIdentity id;
  try {
    id = decode_identity(reply_data);
  } catch (const IdentityError& e) {
    throw UniversalReplyError(e.what());
  }
  std::vector<UniversalValue> values{
      integer("manufacturer", K::code, id.manufacturer),
      integer("device_type", K::code, id.device_type),
      integer("device_revision", K::integer, id.device_revision),
      integer("universal_revision", K::integer, id.universal_revision),
      integer("software_revision", K::integer, id.software_revision),
      integer("hardware_revision", K::integer, id.hardware_revision),
      integer("device_id", K::integer, id.device_id),
      integer("request_preambles", K::integer, id.request_preambles),
      integer("device_flags", K::code, id.flags),
  };
  if (id.config_change_counter)
    values.push_back(integer("config_change_counter", K::integer, *id.config_change_counter));
  return values;
}

// Success, or a command's own code (8-15, 17-31), which may be a warning
// (8: update failure for commands 1 to 3) with its data whole. Codes 1-7, 16
// and 32-127 mean the same for every command, and none brings data: whatever
// follows them (64, command not implemented, say) is not read.
bool brings_data(std::uint8_t code) {
  return code == response_code::success || (code >= 8 && code <= 15) || (code >= 17 && code <= 31);
}

std::string field_bytes(const UniversalField& f) {
  if (f.width == 0) return "byte " + std::to_string(f.offset) + " on";
  if (f.width == 1) return "byte " + std::to_string(f.offset);
  return "bytes " + std::to_string(f.offset) + " to " + std::to_string(f.offset + f.width - 1);
}

}  // namespace

std::span<const UniversalCommand> universal_commands() { return commands; }

const UniversalCommand* universal_command(std::uint8_t number) {
  const auto found = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.number == number; });
  return found == commands.end() ? nullptr : &*found;
}

const UniversalCommand* universal_command_yielding(std::string_view value_name) {
  for (const auto& c : commands)
    for (const auto& f : c.fields)
      if (f.name == value_name) return &c;
  return nullptr;
}

bool UniversalReply::not_implemented() const {
  return !communication_error && response_code == response_code::not_implemented;
}

const UniversalValue* UniversalReply::find(std::string_view name) const {
  const auto found = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.name == name; });
  return found == values.end() ? nullptr : &*found;
}

UniversalReply decode_universal(std::uint8_t command, std::span<const std::uint8_t> reply_data) {
  const auto* row = universal_command(command);
  if (!row) throw UniversalReplyError("command " + std::to_string(command) + " is not a universal command read here");
  if (reply_data.size() < 2)
    throw UniversalReplyError("command " + std::to_string(command) + " reply without its two status bytes");
  UniversalReply reply;
  reply.communication_error = (reply_data[0] & comm_error::flag) != 0;
  reply.response_code = reply.communication_error ? static_cast<std::uint8_t>(reply_data[0] & 0x7F) : reply_data[0];
  reply.device_status = reply_data[1];
  const auto data = reply_data.subspan(2);
  if (reply.communication_error || !brings_data(reply.response_code)) return reply;
  if (command == 0) {
    reply.values = identity_values(reply_data);
    return reply;
  }
  for (const auto& f : row->fields) {
    const std::size_t end = f.offset + std::max<std::size_t>(f.width, 1);
    if (f.present_with != 0) {
      if (data.size() < f.present_with) continue;
    } else if (data.size() < end) {
      throw UniversalReplyError("command " + std::to_string(command) + " reply of " + std::to_string(data.size()) +
                                " data bytes after the status; its " + std::string(f.name) + " takes " +
                                field_bytes(f));
    }
    const auto bytes = f.width == 0 ? data.subspan(f.offset) : data.subspan(f.offset, f.width);
    reply.values.push_back(value_of(f, bytes, command));
  }
  return reply;
}

}  // namespace protocol
