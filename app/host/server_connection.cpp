/*
 * Connects to the device description server. It loads the shared object, reads its type library
 * from the resources, finds the class ids for DDDataModel and KernelInformation by name, and
 * creates one instance of each through the library's class factory.
 */
#include "app/host/server_connection.h"

#include <cstdlib>

#include "host/error.h"
#include "platform/com/resources.h"
#include "platform/com/type_library.h"

#ifndef TOLVIS_SERVER_OBJECT
#define TOLVIS_SERVER_OBJECT "TOLVIS_R110e0101.so"
#endif

namespace host_app {

namespace {

// The class of that name in the server's type library.
com::Guid class_id(const com::TypeLibrary& library, std::string_view name, const std::string& origin) {
  // Takes the first coclass whose name matches exactly.
  for (const auto& type : library.types)
    if (type.kind == com::TypeKind::coclass && type.name == name) return type.id;
  throw host::Error(host::E_FAIL, "tolvis", origin + ": the type library names no class " + std::string(name));
}

template <class I>
host::Ptr<I> create(const com::ServerLibrary& library, const com::Guid& clsid, const com::Guid& iid,
                    const char* interface_name) {
  host::Ptr<host::Unknown> object;
  // No outer object is passed. The result goes to com::check along with the name of the interface
  // being created, and the new object is then queried for the interface I.
  com::check(library.class_factory(clsid)->CreateInstance(nullptr, iid, object), "tolvis",
             std::string("creating ") + interface_name);
  return host::query_interface<I>(object, interface_name);
}

}  // namespace

std::filesystem::path default_server_file() {
  // A non-empty TOLVIS_SERVER setting overrides the built-in file name; an empty one is ignored.
  if (const char* file = std::getenv("TOLVIS_SERVER"); file && *file) return file;
  return TOLVIS_SERVER_OBJECT;
}

ServerConnection connect_server(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file))
    throw host::Error(host::E_FAIL, "tolvis", "no server object at " + file.string());
  ServerConnection connection;
  connection.library = com::load_server(file);
  const auto resources = connection.library->resources();
  // The type library is read from the resource of type TYPELIB with id 1 and neutral language.
  // Both class ids come from it, so a renamed class fails here with the file named.
  const auto type_library = com::read_type_library(resources.get("TYPELIB", 1, com::LANG_NEUTRAL), file.string());
  connection.data_model = create<host::IDDDataModel>(
      *connection.library, class_id(type_library, "DDDataModel", file.string()), com::IID_IDDDataModel, "IDDDataModel");
  connection.kernel_information =
      create<host::IKernelInformation>(*connection.library, class_id(type_library, "KernelInformation", file.string()),
                                       com::IID_IKernelInformation, "IKernelInformation");
  return connection;
}

}  // namespace host_app
