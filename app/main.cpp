// tolvis: a host of the transmitter's device description server.
//
// For now it loads the server object through the component runtime, builds
// the model as a host does at connection time (every Init operation once)
// and reports what the item table holds, by kind.
#include <cstdio>
#include <map>

#include "app/host/server_connection.h"
#include "host/error.h"
#include "platform/hart/model.h"

namespace {

const char* kind_name(std::int32_t kind) {
  switch (kind) {
    case host::kind_variable: return "variables";
    case host::kind_command: return "commands";
    case host::kind_menu: return "menus";
    case host::kind_edit_display: return "edit displays";
    case host::kind_method: return "methods";
    case host::kind_refresh_relation: return "refresh relations";
    case host::kind_unit_relation: return "unit relations";
    case host::kind_array: return "arrays";
    case host::kind_collection: return "collections";
    default: return "other";
  }
}

}  // namespace

int main() try {
  auto server = host_app::connect_server(host_app::default_server_file());
  auto model = platform::hart::make_model(server.data_model);
  platform::hart::init_all(server.data_model, model);

  std::map<std::int32_t, int> counts;
  for (const auto& item : model.component_model->item_table->items)
    ++counts[item->ItemRef() ? item->ItemRef()->Kind() : -1];

  std::printf("%s by %s, server %s%s\n", server.kernel_information->DeviceName().c_str(),
              server.kernel_information->ManufacturerName().c_str(), server.kernel_information->ServerName().c_str(),
              server.kernel_information->GetLocalVersion().c_str());
  std::printf("Item table: %zu items\n", model.component_model->item_table->items.size());
  for (std::int32_t kind : {0, 1, 2, 3, 4, 5, 6, 8, 9}) std::printf("  %-18s %d\n", kind_name(kind), counts[kind]);
  std::printf("Command list: %d references, relation list: %d references\n", model.command_list->Count(),
              model.relation_list->Count());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "tolvis: %s\n", e.what());
  return 1;
}
