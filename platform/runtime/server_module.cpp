#include "platform/runtime/server_module.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/runtime/known_ids.h"
#include "platform/runtime/module.h"
#include "platform/runtime/registration_store.h"

namespace platform::runtime {

namespace {

class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(ServerModule& module, const ClassEntry& entry) : module_(module), entry_(entry) {}

  HResult CreateInstance(host::Ptr<host::Unknown> outer, const Guid& iid, host::Ptr<host::Unknown>& object) override {
    object = nullptr;
    return guarded("IClassFactory.CreateInstance", [&] {
      if (outer)
        raise(CLASS_E_NOAGGREGATION, "IClassFactory.CreateInstance",
              std::string(entry_.name) + " cannot be aggregated");
      if (!implements(iid))
        raise(E_NOINTERFACE, "IClassFactory.CreateInstance",
              std::string(entry_.name) + " does not implement " + iid.to_string());
      object = entry_.create(module_);
      return S_OK;
    });
  }

  HResult LockServer(bool lock) override {
    if (lock) {
      module_.lock();
      return S_OK;
    }
    if (module_.unlock()) return S_OK;
    set_error_info({"IClassFactory.LockServer", "the server was not locked"});
    return E_UNEXPECTED;
  }

  std::string ObjectName() const override { return "ClassFactory(" + std::string(entry_.name) + ")"; }

 private:
  bool implements(const Guid& iid) const {
    return iid == IID_IUnknown || iid == entry_.default_interface ||
           std::ranges::find(entry_.interfaces, iid) != entry_.interfaces.end();
  }

  ServerModule& module_;
  const ClassEntry& entry_;
};

const char* threading_name(ThreadingModel model) {
  switch (model) {
    case ThreadingModel::apartment: return "Apartment";
    case ThreadingModel::free: return "Free";
    case ThreadingModel::both: return "Both";
  }
  return "Apartment";
}

// "TypeLib\{...}\1.0": the version is written in hexadecimal.
std::string type_library_key(const ServerDescription& server) {
  char version[16];
  std::snprintf(version, sizeof version, "%x.%x", server.major_version, server.minor_version);
  return "TypeLib\\" + server.library_id.to_string() + "\\" + version;
}

// Everything that registration records, in the original platform's layout.
std::vector<RegistrationRecord> registration_records(const ServerDescription& server,
                                                     const std::filesystem::path& file) {
  char locale[16];
  std::snprintf(locale, sizeof locale, "%x", server.library_locale);
  const std::string library = type_library_key(server);
  std::vector<RegistrationRecord> records = {
      {library, "", std::string(server.library_name)},
      {library + "\\FLAGS", "", "0"},
      {library + "\\" + locale + "\\win32", "", file.string()},
      {library + "\\HELPDIR", "", file.parent_path().string()},
  };
  for (const ClassEntry& entry : server.classes) {
    const std::string clsid = "CLSID\\" + entry.clsid.to_string();
    const std::string progid = programmatic_id(server, entry);
    records.push_back({clsid, "", progid});
    records.push_back({clsid + "\\InprocServer32", "", file.string()});
    records.push_back({clsid + "\\InprocServer32", "ThreadingModel", threading_name(entry.threading)});
    records.push_back({clsid + "\\ProgID", "", progid});
    records.push_back({clsid + "\\TypeLib", "", server.library_id.to_string()});
    records.push_back(
        {clsid + "\\VERSION", "", std::to_string(server.major_version) + "." + std::to_string(server.minor_version)});
    records.push_back({progid, "", progid});
    records.push_back({progid + "\\CLSID", "", entry.clsid.to_string()});
  }
  return records;
}

// The keys under which registration records, each removed as a whole.
std::vector<std::string> registration_roots(const ServerDescription& server) {
  std::vector<std::string> roots = {type_library_key(server)};
  for (const ClassEntry& entry : server.classes) {
    roots.push_back("CLSID\\" + entry.clsid.to_string());
    roots.push_back(programmatic_id(server, entry));
  }
  return roots;
}

}  // namespace

std::string programmatic_id(const ServerDescription& server, const ClassEntry& entry) {
  return std::string(server.library_name) + "." + std::string(entry.name);
}

HResult ServerModule::register_server() noexcept {
  return guarded("DllRegisterServer", [&] {
    RegistrationStore::of_process().record(registration_records(server_, module_path(&server_)));
    return S_OK;
  });
}

HResult ServerModule::unregister_server() noexcept {
  return guarded("DllUnregisterServer", [&] {
    RegistrationStore::of_process().remove(registration_roots(server_));
    return S_OK;
  });
}

HResult ServerModule::get_class_object(const Guid& clsid, const Guid& iid, host::Ptr<host::Unknown>& object) noexcept {
  // Asked for anything but our own factory interface, the caller may be the
  // system's component runtime (the registry names this file), whose
  // `object` is a plain interface pointer: it is left untouched.
  if (iid != IID_HostClassFactory) {
    set_error_info({"DllGetClassObject", "a class factory does not implement " + iid.to_string()});
    return E_NOINTERFACE;
  }
  object = nullptr;
  return guarded("DllGetClassObject", [&] {
    const auto entry = std::ranges::find(server_.classes, clsid, &ClassEntry::clsid);
    if (entry == server_.classes.end())
      raise(CLASS_E_CLASSNOTAVAILABLE, "DllGetClassObject",
            std::string(server_.library_name) + " serves no class " + clsid.to_string());
    // A factory that a host holds keeps the module loaded, as an object does.
    auto* factory = new ClassFactory(*this, *entry);
    object_created();
    object = host::Ptr<IClassFactory>(factory, [this](ClassFactory* released) {
      delete released;
      object_released();
    });
    return S_OK;
  });
}

HResult ServerModule::can_unload_now() const noexcept { return objects_ == 0 && locks_ == 0 ? S_OK : S_FALSE; }

bool ServerModule::unlock() noexcept {
  long held = locks_.load();
  while (held > 0)
    if (locks_.compare_exchange_weak(held, held - 1)) return true;
  return false;
}

}  // namespace platform::runtime
