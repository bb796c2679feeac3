// `tolvis status`: command 48 and the status bytes of its reply, decoded
// with the device's own texts and grouped by severity.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tolvis/cli/device_status.h"
#include "tolvis/cli/status_view.h"
#include "tolvis/cli/subcommands.h"
#include "tolvis/cli/universal_view.h"

namespace tolvis::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string hex(std::uint32_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

Json optional_json(const auto& value) { return value ? Json(*value) : Json(); }

int status(HostContext& host, bool json) {
  auto& session = host.session();
  // A device of another maker: its identity and the bytes of command 48.
  if (!session.covered()) return universal_status(session, host.out(), json);
  const auto found = read_device_status(session);
  if (json)
    host.out() << status_json(found).dump(2) << '\n';
  else
    print_status(host.out(), found);
  return found.healthy() ? exit_ok : exit_failure;
}

}  // namespace

nlohmann::ordered_json status_json(const DeviceStatus& status) {
  Json json;
  json["healthy"] = status.healthy();
  json["response_code"] = status.response_code;
  json["response_text"] = status.response_text;
  json["device_status"] = status.device_status;
  json["xmtr_specific_status_0"] = optional_json(status.specific_0);
  json["xmtr_specific_status_1"] = optional_json(status.specific_1);
  json["diagnostic_code"] = optional_json(status.diagnostic_code);
  json["last_diagnostic"] = optional_json(status.last_diagnostic);
  json["security_locking"] = optional_json(status.security_locking);
  json["conditions"] = conditions_json(status.conditions);
  json["not_read"] = status.not_read;
  return json;
}

nlohmann::ordered_json conditions_json(const std::vector<StatusCondition>& conditions) {
  auto json = Json::array();
  for (const auto& c : conditions)
    json.push_back({{"severity", std::string(severity_name(c.severity))},
                    {"variable", c.variable},
                    {"bit", c.bit},
                    {"text", c.text}});
  return json;
}

void print_status(std::ostream& out, const DeviceStatus& status) {
  out << "Device status (command 48): " << status_summary(status) << '\n';
  if (status.response_code != 0)
    out << "  response code " << static_cast<int>(status.response_code) << " \"" << status.response_text << "\"\n";
  const std::pair<Severity, const char*> groups[] = {
      {Severity::error, "Errors"}, {Severity::warning, "Warnings"}, {Severity::info, "Information"}};
  for (const auto& [severity, title] : groups) {
    if (!status.count(severity)) continue;
    out << title << ":\n";
    for (const auto& c : status.conditions) {
      if (c.severity != severity) continue;
      out << "  " << c.text << "  [" << c.variable;
      if (c.variable.find("status") != std::string::npos) out << ' ' << hex(static_cast<std::uint32_t>(c.bit));
      out << "]\n";
    }
  }
  auto byte_text = [](const std::optional<std::uint8_t>& b) { return b ? hex(*b) : std::string("(not read)"); };
  auto code_text = [](const std::optional<std::uint32_t>& c) {
    return c ? std::to_string(*c) : std::string("(not read)");
  };
  out << "Status bytes: device_status " << hex(status.device_status) << ", xmtr_specific_status_0 "
      << byte_text(status.specific_0) << ", xmtr_specific_status_1 " << byte_text(status.specific_1) << '\n'
      << "Diagnostic code " << code_text(status.diagnostic_code) << ", last diagnostic "
      << code_text(status.last_diagnostic) << '\n';
  for (const auto& why : status.not_read) out << "Not read: " << why << '\n';
}

void add_status_subcommand(CLI::App& app, Subcommands& table) {
  auto json = std::make_shared<bool>(false);
  auto* command = app.add_subcommand(
      "status",
      "the device's status (command 48) with the device's own texts; exit code 1 when an error or warning is set");
  command->add_flag("--json", *json, "as JSON (the shape is in the README)");
  table.add(command, [json](HostContext& host) { return status(host, *json); });
}

}  // namespace tolvis::cli
