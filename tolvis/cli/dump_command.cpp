// `tolvis dump`: the whole model as JSON, every item built once.
#include <CLI/CLI.hpp>

#include "tolvis/cli/config_commands.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/subcommands.h"
#include "tolvis/session/model_dump.h"

namespace tolvis::cli {

namespace {

int dump(HostContext& host, const std::vector<std::string>& assignments) {
  const auto model = tolvis::session::registered_model(host.server());
  set_host_values(model, assignments);
  tolvis::session::build_every_item(model);
  host.out() << tolvis::session::json_text(tolvis::session::dump_model(model, host.server().kernel_information.get()))
             << '\n';
  return exit_ok;
}

}  // namespace

void add_dump_subcommand(CLI::App& app, Subcommands& table) {
  auto sets = std::make_shared<std::vector<std::string>>();
  auto* command = app.add_subcommand("dump", "the whole model as JSON, every item built once; needs no device");
  command->add_option("--set", *sets, "set a host value first, e.g. variable_array_index=116")
      ->type_name("VARIABLE=VALUE");
  table.add(
      command, [sets](HostContext& host) { return dump(host, *sets); },
      [sets](const ConfigCommands& config, ConfigHost& host) { return config.dump(host, *sets); });
}

}  // namespace tolvis::cli
