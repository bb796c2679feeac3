// The subcommands of tolvis, each in a file of its own with its options, help
// and run. Each registration function adds its subcommands to the command
// line; add_subcommands calls them all from one list, in the order the help
// shows them.
#pragma once

#include "tolvis/cli/subcommand.h"

namespace tolvis::cli {

// Every subcommand, in the order of the list (tolvis/cli/subcommands.cpp).
void add_subcommands(CLI::App& app, Subcommands& table);

// `info`: what the server says about itself.
void add_info_subcommand(CLI::App& app, Subcommands& table);
// `dump`: the whole model as JSON.
void add_dump_subcommand(CLI::App& app, Subcommands& table);
// `menu [NAME]`: a menu tree with the device's values.
void add_menu_subcommand(CLI::App& app, Subcommands& table);
// `read VARIABLE...`.
void add_read_subcommand(CLI::App& app, Subcommands& table);
// `write VARIABLE=VALUE...`.
void add_write_subcommand(CLI::App& app, Subcommands& table);
// `run METHOD`: a method with its dialogs.
void add_run_subcommand(CLI::App& app, Subcommands& table);
// `frame COMMAND`: a command's layouts and request frame.
void add_frame_subcommand(CLI::App& app, Subcommands& table);
// `scan`, `serve` and the links' global options (link_commands.h).
void add_link_subcommands(CLI::App& app, Subcommands& table);
// `upload`, `download`, `compare` and --offline (config_commands.h).
void add_config_subcommands(CLI::App& app, Subcommands& table);
// `list variables|commands|menus|methods` and `describe NAME`.
void add_list_subcommands(CLI::App& app, Subcommands& table);
// `status`: command 48 decoded with the device's own texts.
void add_status_subcommand(CLI::App& app, Subcommands& table);
// `report`: the parameter report as one HTML page.
void add_report_subcommand(CLI::App& app, Subcommands& table);
// `trend`: the measured values sampled over time, as SVG or CSV.
void add_trend_subcommand(CLI::App& app, Subcommands& table);
// `ui`: the workbench in the browser.
void add_ui_subcommand(CLI::App& app, Subcommands& table);
// `collect`: gateways' devices into MQTT (collect_command.cpp).
void add_collect_subcommand(CLI::App& app, Subcommands& table);

// A menu tree (menu_command.cpp); also what tolvis shows without a
// subcommand when not on a terminal.
int show_menu(HostContext& host, const std::string& name, bool whole_configuration, bool json = false);

}  // namespace tolvis::cli
