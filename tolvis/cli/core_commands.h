// The subcommands that work on the model and the device as the description
// has them: info, dump, menu, read, write; their options, which the program
// dispatches on (tolvis.cpp).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tolvis::cli {

struct CoreCommands {
  CLI::App* info = nullptr;
  CLI::App* dump = nullptr;
  CLI::App* menu = nullptr;
  CLI::App* read = nullptr;
  CLI::App* write = nullptr;
  std::vector<std::string> sets;         // dump --set
  std::string menu_name;                 // menu NAME
  std::vector<std::string> read_names;   // read VARIABLE...
  std::vector<std::string> assignments;  // write VARIABLE=VALUE...
  bool json = false;                     // menu, read --json
};

void add_core_commands(CLI::App& app, CoreCommands& core, std::string_view default_menu);

}  // namespace tolvis::cli
