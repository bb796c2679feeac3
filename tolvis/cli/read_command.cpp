// `tolvis read VARIABLE...`: variables read from the device.
#include <CLI/CLI.hpp>

#include "protocol/universal_commands.h"

#include "tolvis/cli/config_commands.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/json_views.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/subcommands.h"
#include "tolvis/cli/universal_view.h"

namespace tolvis::cli {

namespace {

int read(HostContext& host, const std::vector<std::string>& names, bool json) {
  auto& session = host.session();
  for (const auto& name : names) {
    // A name that is no universal value must be the description's.
    if (!has_variable(session.model(), name) && protocol::universal_command_yielding(name)) continue;
    if (!is_readable(variable_named(session.model(), name)))
      throw UserError(name + " is write only: the device does not tell its value");
  }
  if (reads_universally(session, names)) return read_universal(session, names, json, host.out());
  host.connect();
  auto values = nlohmann::ordered_json::array();
  bool in_question = false;
  for (const auto& name : names) {
    session.read_for_display(name);
    // The device status of the reply that brought the value, beside it.
    const auto status = session.freshness(name).device_status.value_or(0);
    in_question = in_question || status_questions_values(status);
    if (json)
      values.push_back(with_device_status(read_value_json(session, name), session.freshness(name).device_status));
    else
      host.out() << name << " = " << session.show(name) << device_status_note(status) << '\n';
  }
  if (json) host.out() << nlohmann::ordered_json{{"values", std::move(values)}}.dump(2) << '\n';
  return in_question ? exit_device_status : exit_ok;
}

}  // namespace

void add_read_subcommand(CLI::App& app, Subcommands& table) {
  struct Options {
    std::vector<std::string> names;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  auto* command = app.add_subcommand(
      "read", "read variables from the device (a device of another maker: its universal values, list --universal)");
  command->add_option("VARIABLE", options->names, "the variables")->required();
  command->add_flag("--json", options->json, "as JSON (the shape is in the README)");
  table.add(
      command, [options](HostContext& host) { return read(host, options->names, options->json); },
      [options](const ConfigCommands& config, ConfigHost& host) { return config.read(host, options->names); });
}

}  // namespace tolvis::cli
