#include "tolvis/session/server_connection.h"

#include <cstdlib>

#include "host/error.h"
#include "platform/runtime/module.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/type_library.h"

#ifndef TOLVIS_SERVER_NAME
#define TOLVIS_SERVER_NAME "TOLVIS_R110e0101.so"
#endif
#ifndef TOLVIS_SERVER_INSTALL_DIR
#define TOLVIS_SERVER_INSTALL_DIR "../lib/tolvis"
#endif

namespace tolvis::session {

namespace {

#if defined(_WIN32)
// The programmatic identifier under which regsvr32 registers the data model.
constexpr std::string_view server_progid = "TOLVIS_R110e0101.DDDataModel";
#endif

// The class of that name in the server's type library.
platform::runtime::Guid class_id(const platform::runtime::TypeLibrary& library, std::string_view name,
                                 const std::string& origin) {
  for (const auto& type : library.types)
    if (type.kind == platform::runtime::TypeKind::coclass && type.name == name) return type.id;
  throw host::Error(host::E_FAIL, "tolvis", origin + ": the type library names no class " + std::string(name));
}

template <class I>
host::Ptr<I> create(const platform::runtime::ServerLibrary& library, const platform::runtime::Guid& clsid,
                    const platform::runtime::Guid& iid, const char* interface_name) {
  host::Ptr<host::Unknown> object;
  platform::runtime::check(library.class_factory(clsid)->CreateInstance(nullptr, iid, object), "tolvis",
                           std::string("creating ") + interface_name);
  return host::query_interface<I>(object, interface_name);
}

}  // namespace

std::filesystem::path default_server_file() {
  if (const char* file = std::getenv("TOLVIS_SERVER"); file && *file) return file;
  std::error_code error;
#if defined(_WIN32)
  // Beside the program, as it is unpacked; else where regsvr32 registered it.
  const auto folder = platform::runtime::module_path(reinterpret_cast<const void*>(&default_server_file)).parent_path();
  if (const auto beside = folder / TOLVIS_SERVER_NAME; std::filesystem::is_regular_file(beside, error)) return beside;
  try {
    if (auto file = platform::runtime::registered_server_file(server_progid)) return *file;
  } catch (const host::Error&) {
    // An unreadable registry is no registration.
  }
  return folder / TOLVIS_SERVER_NAME;
#else
  // Relative to the running program: bin/../lib/tolvis when installed, the
  // build tree's top folder when run where it was built.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return TOLVIS_SERVER_NAME;
  const auto folder = program.parent_path();
  for (const auto& candidate :
       {folder / TOLVIS_SERVER_INSTALL_DIR / TOLVIS_SERVER_NAME, folder / ".." / TOLVIS_SERVER_NAME})
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal();
  return folder / TOLVIS_SERVER_INSTALL_DIR / TOLVIS_SERVER_NAME;
#endif
}

ServerConnection connect_server(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) throw host::Error(host::E_FAIL, "tolvis", "no server object at " + file.string());
  ServerConnection connection;
  connection.library = platform::runtime::load_server(file);
  const auto resources = connection.library->resources();
  const auto type_library =
      platform::runtime::read_type_library(resources.get("TYPELIB", 1, platform::runtime::LANG_NEUTRAL), file.string());
  connection.data_model =
      create<host::IDDDataModel>(*connection.library, class_id(type_library, "DDDataModel", file.string()),
                                 platform::runtime::IID_IDDDataModel, "IDDDataModel");
  connection.kernel_information =
      create<host::IKernelInformation>(*connection.library, class_id(type_library, "KernelInformation", file.string()),
                                       platform::runtime::IID_IKernelInformation, "IKernelInformation");
  return connection;
}

platform::hostlib::Model registered_model(const ServerConnection& server) {
  auto model = platform::hostlib::make_model(server.data_model);
  platform::hostlib::init_all(server.data_model, model);
  return model;
}

std::string server_name(const ServerConnection& server) {
  return server.kernel_information ? server.kernel_information->ServerName() : std::string();
}

}  // namespace tolvis::session
