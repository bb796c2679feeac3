// `tolvis info`: what the server says about itself (KernelInformation).
#include <CLI/CLI.hpp>

#include "host/picture.h"
#include "tolvis/cli/subcommands.h"
#include "tolvis/session/server_connection.h"

namespace tolvis::cli {

namespace {

std::string icon_text(const host::Ptr<host::IPicture>& picture) {
  if (!picture) return "none";
  return std::to_string(picture->Width()) + " x " + std::to_string(picture->Height()) + " pixels, " +
         std::to_string(picture->BitsPerPixel()) + " bits per pixel";
}

int show_info(HostContext& host) {
  auto& out = host.out();
  auto& info = *host.server().kernel_information;
  const auto model = tolvis::session::registered_model(host.server());
  const auto help_file = info.ExternalHelpFile();
  out << "Device:            " << info.DeviceName() << '\n'
      << "Description:       " << info.DeviceDescription() << '\n'
      << "Manufacturer:      " << info.ManufacturerName() << '\n'
      << "Server:            " << info.ServerName() << '\n'
      << "Path:              " << info.ServerPath()
      << '\n'
      // Quoted: the version's leading blank is part of it.
      << "Local version:     \"" << info.GetLocalVersion() << "\"\n"
      << "Device icon:       " << icon_text(info.DeviceIcon()) << '\n'
      << "Manufacturer icon: " << icon_text(info.ManufacturerIcon()) << '\n'
      << "Help file:         " << (help_file.empty() ? "none" : help_file) << '\n'
      << "Standard menu entries:\n";
  // Ids beyond 12 name nothing; the server does not range-check them.
  for (std::int32_t id = 1; id <= 12; ++id) {
    const auto name = info.StdMenuEntry(id);
    if (name.empty()) continue;
    out << "  " << (id < 10 ? " " : "") << id << "  " << name;
    if (!model.component_model->item_table->find(name, host::kind_menu)) out << "  (no menu of this name)";
    out << '\n';
  }
  return exit_ok;
}

}  // namespace

void add_info_subcommand(CLI::App& app, Subcommands& table) {
  auto* command = app.add_subcommand("info", "what the server says about itself (KernelInformation)");
  table.added.push_back(Subcommand{command, show_info, {}, true});
}

}  // namespace tolvis::cli
