#include "platform/runtime/runtime.h"

#include <map>
#include <mutex>

#include "platform/runtime/module.h"
#include "platform/runtime/registration_store.h"

namespace platform::runtime {

namespace {

struct LoadedServers {
  std::mutex mutex;
  std::map<std::filesystem::path, host::Ptr<ServerLibrary>> by_file;
};

// Never destroyed: at process exit a server may still have live objects,
// so it must not be unloaded under them.
LoadedServers& loaded_servers() {
  static auto* servers = new LoadedServers;
  return *servers;
}

template <class Function>
Function entry_point(void* handle, const char* name) {
  return reinterpret_cast<Function>(library_symbol(handle, name));
}

}  // namespace

ServerLibrary::ServerLibrary(std::filesystem::path file, void* handle)
    : file_(std::move(file)),
      handle_(handle),
      register_(entry_point<DllRegisterServerFunction>(handle, "DllRegisterServer")),
      unregister_(entry_point<DllUnregisterServerFunction>(handle, "DllUnregisterServer")),
      get_class_object_(entry_point<DllGetClassObjectFunction>(handle, "DllGetClassObject")),
      can_unload_now_(entry_point<DllCanUnloadNowFunction>(handle, "DllCanUnloadNow")),
      address_(library_symbol(handle, "DllGetClassObject")) {}

ServerLibrary::~ServerLibrary() { close_library(handle_); }

void ServerLibrary::register_server() const {
  check(register_(), "DllRegisterServer", "registering " + file_.string() + " failed");
}

void ServerLibrary::unregister_server() const {
  check(unregister_(), "DllUnregisterServer", "unregistering " + file_.string() + " failed");
}

host::Ptr<IClassFactory> ServerLibrary::class_factory(const Guid& clsid) const {
  host::Ptr<host::Unknown> object;
  check(get_class_object_(clsid, IID_HostClassFactory, object), "DllGetClassObject",
        file_.string() + " gives no class factory for " + clsid.to_string());
  return host::query_interface<IClassFactory>(object, "IClassFactory");
}

ResourceDirectory ServerLibrary::resources() const { return module_resources(address_); }

host::Ptr<ServerLibrary> load_server(const std::filesystem::path& file) {
  const auto path = std::filesystem::absolute(file).lexically_normal();
  auto& servers = loaded_servers();
  std::lock_guard lock(servers.mutex);
  if (auto loaded = servers.by_file.find(path); loaded != servers.by_file.end()) return loaded->second;

  check_loadable(path);
  std::string why;
  void* handle = open_library(path, why);
  if (!handle) raise(CO_E_DLLNOTFOUND, "LoadServer", "cannot load " + path.string() + ": " + why);
  for (const char* name : {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"}) {
    if (!library_symbol(handle, name)) {
      close_library(handle);
      raise(CO_E_ERRORINDLL, "LoadServer", path.string() + " is not a component server: it does not export " + name);
    }
  }
  host::Ptr<ServerLibrary> server(new ServerLibrary(path, handle));
  servers.by_file.emplace(path, server);
  return server;
}

int free_unused_servers() {
  auto& servers = loaded_servers();
  std::lock_guard lock(servers.mutex);
  return static_cast<int>(
      std::erase_if(servers.by_file, [](const auto& entry) { return entry.second->DllCanUnloadNow() == S_OK; }));
}

namespace {

// The class registered under `progid`, and the file registered for a class.
std::optional<Guid> registered_class(const RegistrationStore& store, std::string_view progid) {
  const auto text = store.get(std::string(progid) + "\\CLSID");
  return text ? Guid::try_parse(*text) : std::nullopt;
}
std::optional<std::string> registered_file(const RegistrationStore& store, const Guid& clsid) {
  auto file = store.get("CLSID\\" + clsid.to_string() + "\\InprocServer32");
  if (!file || file->empty()) return std::nullopt;
  return file;
}

}  // namespace

std::optional<std::filesystem::path> registered_server_file(std::string_view progid) {
  const auto store = RegistrationStore::of_process();
  const auto clsid = registered_class(store, progid);
  if (!clsid) return std::nullopt;
  const auto file = registered_file(store, *clsid);
  if (!file) return std::nullopt;
  return std::filesystem::path(*file);
}

Guid clsid_from_progid(std::string_view progid) {
  const auto store = RegistrationStore::of_process();
  const auto clsid = registered_class(store, progid);
  if (!clsid)
    raise(CO_E_CLASSSTRING, "CLSIDFromProgID",
          "no class is registered as \"" + std::string(progid) + "\" in " + store.name());
  return *clsid;
}

host::Ptr<host::Unknown> create_instance(const Guid& clsid, const Guid& iid) {
  const auto store = RegistrationStore::of_process();
  const auto file = registered_file(store, clsid);
  if (!file)
    raise(REGDB_E_CLASSNOTREG, "CoCreateInstance",
          "class " + clsid.to_string() + " has no server file in " + store.name());
  const auto factory = load_server(*file)->class_factory(clsid);
  host::Ptr<host::Unknown> object;
  check(factory->CreateInstance(nullptr, iid, object), "CoCreateInstance",
        "creating an object of class " + clsid.to_string() + " failed");
  return object;
}

host::Ptr<host::Unknown> create_instance(std::string_view progid, const Guid& iid) {
  return create_instance(clsid_from_progid(progid), iid);
}

}  // namespace platform::runtime
