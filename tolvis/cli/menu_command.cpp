// `tolvis menu [NAME]`: a menu tree with the device's current values.
#include <CLI/CLI.hpp>

#include "tolvis/cli/config_commands.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/json_views.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/cli/subcommands.h"

namespace tolvis::cli {

// A named menu reads what it shows; without a name, the configuration is
// uploaded first and the root menu shown.
int show_menu(HostContext& host, const std::string& name, bool whole_configuration, bool json) {
  auto& session = host.session();
  menu_named(session.model(), name);
  if (whole_configuration)
    host.upload_configuration();
  else
    host.connect();
  const auto shown = shown_variables(session.model(), name, host.language());
  if (json) {
    host.out() << menu_json(session, name, host.uploaded()).dump(2) << '\n';
  } else {
    // The values shown, by the fewest commands; what cannot be read is shown
    // with its reason.
    session.upload(shown);
    print_menu_tree(host.out(), session.model(), name, host.language(), live_values(session));
  }
  // The device's word on the values shown, once under the tree.
  const auto status = status_of_values(session, shown);
  if (!json && status) host.out() << device_status_line(status) << '\n';
  return status_questions_values(status) ? exit_device_status : exit_ok;
}

void add_menu_subcommand(CLI::App& app, Subcommands& table) {
  struct Options {
    std::string name = "root_menu";
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  auto* command = app.add_subcommand("menu", "a menu tree with the device's current values");
  command->add_option("NAME", options->name, "the menu")->capture_default_str();
  command->add_flag("--json", options->json, "as JSON (the shape is in the README)");
  table.add(
      command,
      [options, command](HostContext& host) {
        return show_menu(host, options->name, command->count("NAME") == 0, options->json);
      },
      [options, command](const ConfigCommands& config, ConfigHost& host) {
        return config.menu(host, command->count("NAME") ? std::optional(options->name) : std::nullopt);
      });
}

}  // namespace tolvis::cli
