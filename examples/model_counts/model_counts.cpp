// Loads the installed server object the way a frame application does, builds
// the device model and prints the number of items of each kind.
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "host/error.h"
#include "host/items.h"
#include "platform/hostlib/model.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/type_library.h"

namespace runtime = platform::runtime;

int main(int argc, char** argv) {
  const std::string file = argc > 1 ? argv[1] : TOLVIS_SERVER_OBJECT;
  try {
    const auto library = runtime::load_server(file);
    const auto types = runtime::read_type_library(library->resources().get("TYPELIB", 1, runtime::LANG_NEUTRAL), file);
    for (const auto& type : types.types) {
      if (type.kind != runtime::TypeKind::coclass || type.name != "DDDataModel") continue;
      host::Ptr<host::Unknown> object;
      runtime::check(library->class_factory(type.id)->CreateInstance(nullptr, runtime::IID_IDDDataModel, object),
                     "model_counts", "creating DDDataModel");
      const auto data_model = host::query_interface<host::IDDDataModel>(object, "IDDDataModel");
      const auto model = platform::hostlib::make_model(data_model);
      platform::hostlib::init_all(data_model, model);

      // The item kinds, from the installed catalogue of the host interfaces.
      const std::pair<std::int32_t, const char*> kinds[] = {
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section) {host::Kind, #Section},
#include "host/interfaces.def"
      };
      std::map<std::int32_t, int> counts;
      for (const auto& item : model.component_model->item_table->items) ++counts[item->ItemRef()->Kind()];
      for (const auto& [kind, name] : kinds) std::printf("%-18s %d\n", name, counts[kind]);
      return 0;
    }
    std::fprintf(stderr, "model_counts: %s has no class DDDataModel\n", file.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "model_counts: %s\n", e.what());
  }
  return 1;
}
