#include "tolvis/cli/server_info.h"

#include "host/picture.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/session/json.h"
#include "tolvis/session/model_dump.h"

namespace tolvis::cli {

int show_info(const tolvis::session::ServerConnection& server, std::ostream& out) {
  auto& info = *server.kernel_information;
  const auto model = tolvis::session::registered_model(server);
  auto icon = [](const host::Ptr<host::IPicture>& picture) {
    if (!picture) return std::string("none");
    return std::to_string(picture->Width()) + " x " + std::to_string(picture->Height()) + " pixels, " +
           std::to_string(picture->BitsPerPixel()) + " bits per pixel";
  };
  const auto help_file = info.ExternalHelpFile();
  out << "Device:            " << info.DeviceName() << '\n'
      << "Description:       " << info.DeviceDescription() << '\n'
      << "Manufacturer:      " << info.ManufacturerName() << '\n'
      << "Server:            " << info.ServerName() << '\n'
      << "Path:              " << info.ServerPath()
      << '\n'
      // Quoted: the version's leading blank is part of it.
      << "Local version:     \"" << info.GetLocalVersion() << "\"\n"
      << "Device icon:       " << icon(info.DeviceIcon()) << '\n'
      << "Manufacturer icon: " << icon(info.ManufacturerIcon()) << '\n'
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

int dump(const tolvis::session::ServerConnection& server, std::ostream& out, const std::vector<std::string>& assignments) {
  const auto model = tolvis::session::registered_model(server);
  set_host_values(model, assignments);
  tolvis::session::build_every_item(model);
  out << tolvis::session::json_text(tolvis::session::dump_model(model, server.kernel_information.get())) << '\n';
  return exit_ok;
}

}  // namespace tolvis::cli
