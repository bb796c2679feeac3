// `tolvis run METHOD`: a method of the description run on the device, its
// dialogs in the terminal or answered from --answers.
#pragma once

#include <CLI/CLI.hpp>

#include "tolvis/cli/subcommand.h"

namespace tolvis::cli {

void add_run_subcommand(CLI::App& app, Subcommands& table);

}  // namespace tolvis::cli
