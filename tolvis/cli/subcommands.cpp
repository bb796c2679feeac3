#include "tolvis/cli/subcommands.h"

#include <CLI/CLI.hpp>

#include "host/error.h"
#include "tolvis/cli/config_commands.h"
#include "tolvis/cli/link_commands.h"
#include "tolvis/cli/model_items.h"

namespace tolvis::cli {

namespace {

using Registration = void (*)(CLI::App&, Subcommands&);

// Every subcommand of tolvis, in the order the help lists them.
constexpr Registration registrations[] = {
    add_info_subcommand,   add_dump_subcommand,   add_menu_subcommand,  add_read_subcommand,    add_write_subcommand,
    add_run_subcommand,    add_frame_subcommand,  add_link_subcommands, add_config_subcommands, add_list_subcommands,
    add_status_subcommand, add_report_subcommand, add_trend_subcommand, add_ui_subcommand,
    add_collect_subcommand,
};

}  // namespace

void add_subcommands(CLI::App& app, Subcommands& table) {
  for (const auto registration : registrations) registration(app, table);
}

void add_link_subcommands(CLI::App& app, Subcommands& table) { table.links = std::make_unique<LinkCommands>(app); }

void add_config_subcommands(CLI::App& app, Subcommands& table) { table.config = std::make_unique<ConfigCommands>(app); }

Subcommands::Subcommands() = default;
Subcommands::~Subcommands() = default;

const Subcommand* Subcommands::chosen() const {
  for (const auto& subcommand : added)
    if (*subcommand.command) return &subcommand;
  return nullptr;
}

std::string failure_text(const std::exception& e) {
  // The host's own failures carry "tolvis" as their source already.
  if (const auto* error = dynamic_cast<const host::Error*>(&e); error && error->source() == "tolvis")
    return error->description();
  return e.what();
}

}  // namespace tolvis::cli
