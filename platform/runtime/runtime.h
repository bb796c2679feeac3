// The host side of the component runtime: loading server objects, finding
// a class through the registration store, creating objects, and letting
// servers go that nobody uses any more.
//
//   auto model = platform::runtime::create_instance<host::IDDDataModel>("TOLVIS_R110e0101.DDDataModel",
//   "IDDDataModel");
//
// Loaded servers stay loaded until free_unused_servers() finds that one may
// be unloaded (its DllCanUnloadNow says so) and nobody holds its
// ServerLibrary.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/object.h"
#include "platform/runtime/api.h"
#include "platform/runtime/guid.h"
#include "platform/runtime/known_ids.h"
#include "platform/runtime/module.h"
#include "platform/runtime/result.h"
#include "platform/runtime/server_module.h"

namespace platform::runtime {

// One loaded server file and its four exports.
class COM_API ServerLibrary {
 public:
  ~ServerLibrary();
  ServerLibrary(const ServerLibrary&) = delete;
  ServerLibrary& operator=(const ServerLibrary&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // The exports as they are, for hosts that want the result codes.
  HResult DllRegisterServer() const { return register_(); }
  HResult DllUnregisterServer() const { return unregister_(); }
  HResult DllGetClassObject(const Guid& clsid, const Guid& iid, host::Ptr<host::Unknown>& object) const {
    return get_class_object_(clsid, iid, object);
  }
  HResult DllCanUnloadNow() const { return can_unload_now_(); }

  // The same, failing with a host::Error that says what went wrong.
  void register_server() const;
  void unregister_server() const;
  host::Ptr<IClassFactory> class_factory(const Guid& clsid) const;

  // The resources that the loaded file carries.
  ResourceDirectory resources() const;

 private:
  friend COM_API host::Ptr<ServerLibrary> load_server(const std::filesystem::path& file);
  ServerLibrary(std::filesystem::path file, void* handle);

  std::filesystem::path file_;
  void* handle_;
  DllRegisterServerFunction register_;
  DllUnregisterServerFunction unregister_;
  DllGetClassObjectFunction get_class_object_;
  DllCanUnloadNowFunction can_unload_now_;
  const void* address_;  // any address inside the loaded file
};

// Loads a server file, or gives the one already loaded from that path. A
// file that cannot be loaded fails with CO_E_DLLNOTFOUND, one without the
// four exports with CO_E_ERRORINDLL.
COM_API host::Ptr<ServerLibrary> load_server(const std::filesystem::path& file);

// Asks every loaded server whether it may be unloaded and lets go of those
// that may; each is unloaded once nobody holds its ServerLibrary. Returns
// how many were let go.
COM_API int free_unused_servers();

// The class that the registration store records under a programmatic
// identifier; an unknown one fails with CO_E_CLASSSTRING.
COM_API Guid clsid_from_progid(std::string_view progid);

// The one way to find a registered server: the file that the registration
// store names for the class registered under `progid`; none when the store
// knows no such class or no file for it. A store that cannot be read fails
// with host::Error.
COM_API std::optional<std::filesystem::path> registered_server_file(std::string_view progid);

// A new object of a registered class under interface `iid`: the store names
// the server file, which is loaded when it is not yet. A class that the
// store does not know fails with REGDB_E_CLASSNOTREG.
COM_API host::Ptr<host::Unknown> create_instance(const Guid& clsid, const Guid& iid = IID_IUnknown);
COM_API host::Ptr<host::Unknown> create_instance(std::string_view progid, const Guid& iid = IID_IUnknown);

// The same object under host interface I, asked for by name.
template <class I>
host::Ptr<I> create_instance(std::string_view progid, const char* interface_name) {
  return host::query_interface<I>(create_instance(progid), interface_name);
}

}  // namespace platform::runtime
