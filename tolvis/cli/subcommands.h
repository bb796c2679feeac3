// The views of the device that people would rather look at than raw values:
// finding things (list, describe), the device status, the parameter report
// and the trend plot. Each registration function adds its subcommands to the
// command line.
#pragma once

#include "tolvis/cli/subcommand.h"

namespace tolvis::cli {

// `list variables|commands|menus|methods` and `describe NAME`.
void add_list_subcommands(CLI::App& app, Subcommands& table);
// `status`: command 48 decoded with the device's own texts.
void add_status_subcommand(CLI::App& app, Subcommands& table);
// `report`: the parameter report as one HTML page.
void add_report_subcommand(CLI::App& app, Subcommands& table);
// `trend`: the measured values sampled over time, as SVG or CSV.
void add_trend_subcommand(CLI::App& app, Subcommands& table);

}  // namespace tolvis::cli
