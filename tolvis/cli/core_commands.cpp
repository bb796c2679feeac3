#include "tolvis/cli/core_commands.h"

namespace tolvis::cli {

void add_core_commands(CLI::App& app, CoreCommands& core, std::string_view default_menu) {
  core.info = app.add_subcommand("info", "what the server says about itself (KernelInformation)");

  core.dump = app.add_subcommand("dump", "the whole model as JSON, every item built once; needs no device");
  core.dump->add_option("--set", core.sets, "set a host value first, e.g. variable_array_index=116")
      ->type_name("VARIABLE=VALUE");

  core.menu_name = default_menu;
  core.menu = app.add_subcommand("menu", "a menu tree with the device's current values");
  core.menu->add_option("NAME", core.menu_name, "the menu")->capture_default_str();
  core.menu->add_flag("--json", core.json, "as JSON (the shape is in the README)");

  core.read = app.add_subcommand(
      "read", "read variables from the device (a device of another maker: its universal values, list --universal)");
  core.read->add_option("VARIABLE", core.read_names, "the variables")->required();
  core.read->add_flag("--json", core.json, "as JSON (the shape is in the README)");

  core.write = app.add_subcommand("write", "write variables to the device, then show what the device holds now");
  core.write->add_option("ASSIGNMENT", core.assignments, "VARIABLE=VALUE")->required()->type_name("VARIABLE=VALUE");
}

}  // namespace tolvis::cli
