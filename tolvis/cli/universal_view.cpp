#include "tolvis/cli/universal_view.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "protocol/manufacturers.h"
#include "tolvis/cli/json_views.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/session/device_identity.h"
#include "tolvis/session/identification.h"
#include "tolvis/values/pressure_units.h"

namespace tolvis::cli {

namespace {

using Json = nlohmann::ordered_json;
using protocol::UniversalReply;
using protocol::UniversalValue;
using protocol::ValueKind;

constexpr std::uint8_t milliampere_code = 39;
constexpr std::uint8_t percent_code = 57;
constexpr std::uint8_t seconds_code = 51;

bool is_universal(const std::string& name) { return protocol::universal_command_yielding(name) != nullptr; }

// The unit a number of the reply is in: its own unit value, the range
// unit for range values, or the fixed unit of the loop current, percent and
// damping.
std::optional<std::uint32_t> unit_of(const UniversalReply& reply, std::string_view name) {
  if (const auto* unit = reply.find(std::string(name) + "_unit")) return unit->code;
  if (name == "upper_range_value" || name == "lower_range_value")
    if (const auto* unit = reply.find("range_unit")) return unit->code;
  if (name == "loop_current") return milliampere_code;
  if (name == "percent_of_range") return percent_code;
  if (name == "damping") return seconds_code;
  return std::nullopt;
}

std::string value_text(const UniversalValue& value) {
  switch (value.kind) {
    case ValueKind::number: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%g", value.number);
      return buffer;
    }
    case ValueKind::unit_code:
      return unit_symbol(value.code);
    case ValueKind::integer:
    case ValueKind::code:
      return std::to_string(value.code);
    default:
      return value.text;
  }
}

std::string status_note(std::uint8_t device_status) {
  if (device_status == 0) return {};
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "  (device status 0x%02X)", device_status);
  return buffer;
}

// The command's reply, asked once in the run; a refusal is said as such.
const UniversalReply& reply_for(tolvis::session::DeviceSession& session, std::map<int, UniversalReply>& asked,
                                std::uint8_t command) {
  auto found = asked.find(command);
  if (found == asked.end()) found = asked.emplace(command, session.universal(command)).first;
  const auto& reply = found->second;
  const auto place = tolvis::session::universal_place(command);
  if (reply.not_implemented())
    throw UserError(place + ": the device does not implement it (response code 64)");
  if (reply.values.empty())
    throw UserError(place + " refused: response code " + std::to_string(reply.response_code) + status_note(reply.device_status));
  return reply;
}

}  // namespace

std::string unit_symbol(std::uint32_t code) {
  for (const auto& unit : tolvis::values::pressure_units)
    if (unit.code == code) return std::string(unit.symbol);
  if (code == milliampere_code) return "mA";
  if (code == percent_code) return "%";
  if (code == seconds_code) return "s";
  return "(unit code " + std::to_string(code) + ")";
}

bool reads_universally(tolvis::session::DeviceSession& session, const std::vector<std::string>& names) {
  bool any_universal = false;
  for (const auto& name : names) {
    const bool described = has_variable(session.model(), name);
    if (!described && !is_universal(name)) return false;  // the description path names it unknown
    if (!described) return true;
    any_universal = any_universal || is_universal(name);
  }
  return any_universal && !session.covered();
}

int read_universal(tolvis::session::DeviceSession& session, const std::vector<std::string>& names, bool json,
                   std::ostream& out) {
  const bool covered = session.covered();
  std::map<int, UniversalReply> asked;
  auto values = Json::array();
  for (const auto& name : names) {
    if (covered && has_variable(session.model(), name)) {
      session.read_for_display(name);
      if (json)
        values.push_back(read_value_json(session, name));
      else
        out << name << " = " << session.show(name) << '\n';
      continue;
    }
    if (!is_universal(name)) {
      if (has_variable(session.model(), name))
        throw UserError(tolvis::session::not_covered_text(session.device_identity(), session.expected_identity()));
      throw UserError(name + ": neither a variable of the description nor a universal value (tolvis list --universal)");
    }
    const auto command = protocol::universal_command_yielding(name)->number;
    const auto& reply = reply_for(session, asked, command);
    const auto* value = reply.find(name);
    if (!value) throw UserError(tolvis::session::universal_place(command) + ": the device sent no " + name);
    const auto unit = value->kind == ValueKind::number ? unit_of(reply, name) : std::nullopt;
    if (json) {
      const bool number = value->kind == ValueKind::number;
      values.push_back({{"name", name},
                        {"value", number ? Json(value->number) : Json(value_text(*value))},
                        {"text", value_text(*value)},
                        {"unit", unit ? unit_symbol(*unit) : std::string()},
                        {"command", command},
                        {"device_status", reply.device_status}});
      continue;
    }
    out << name << " = " << value_text(*value) << (unit ? " " + unit_symbol(*unit) : std::string())
        << status_note(reply.device_status) << '\n';
  }
  if (json) out << Json{{"values", std::move(values)}}.dump(2) << '\n';
  return exit_ok;
}

int universal_status(tolvis::session::DeviceSession& session, std::ostream& out, bool json) {
  const auto& id = session.device_identity();
  const auto reply = session.universal(48);
  const auto* status = reply.find("device_status");
  const std::string additional = reply.not_implemented() ? "not implemented by the device (response code 64)"
                                 : status               ? status->text
                                              : "refused, response code " + std::to_string(reply.response_code);
  if (json) {
    out << Json{{"device", id.text()},
                {"device_status", reply.device_status},
                {"additional_status", status ? Json(status->text) : Json()},
                {"response_code", reply.response_code}}
               .dump(2)
        << '\n';
    return exit_ok;
  }
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", reply.device_status);
  out << "Device:            " << id.text() << '\n'
      << "Device status:     " << byte << '\n'
      << "Additional status: " << additional << '\n';
  return exit_ok;
}

int list_universal(std::ostream& out, bool json) {
  auto list = Json::array();
  for (const auto& command : protocol::universal_commands())
    for (const auto& field : command.fields) {
      if (json) {
        list.push_back({{"name", field.name}, {"command", command.number}, {"label", field.label}});
        continue;
      }
      char number[8];
      std::snprintf(number, sizeof number, "%3d", command.number);
      out << std::string(field.name) << std::string(field.name.size() < 24 ? 24 - field.name.size() : 1, ' ')
          << number << "  " << field.label << '\n';
    }
  if (json) out << Json{{"universal", std::move(list)}}.dump(2) << '\n';
  return exit_ok;
}

}  // namespace tolvis::cli
