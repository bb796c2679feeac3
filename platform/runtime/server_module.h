// The server side of the component runtime: class factories, registration
// and the unload check, which a server object's four exports hand their work
// to, given the server's registration data.
//
// A server describes itself once, as constants:
//
//   constexpr platform::runtime::ClassEntry classes[] = {{clsid, "KernelInformation", ...}, ...};
//   constexpr platform::runtime::ServerDescription description{"TOLVIS_R110e0101", libid, 1, 0, 0x0409, classes};
//   platform::runtime::ServerModule module(description);
//
//   extern "C" platform::runtime::HResult DllCanUnloadNow() { return module.can_unload_now(); }
#pragma once

#include <atomic>
#include <span>
#include <string_view>

#include "host/object.h"
#include "platform/runtime/api.h"
#include "platform/runtime/guid.h"
#include "platform/runtime/result.h"

namespace platform::runtime {

// The interface through which a host creates objects of one class.
class COM_API IClassFactory : public virtual host::Unknown {
 public:
  // A new object of the class under interface `iid`. `outer` must be null:
  // our servers' classes cannot be aggregated.
  virtual HResult CreateInstance(host::Ptr<host::Unknown> outer, const Guid& iid, host::Ptr<host::Unknown>& object) = 0;
  // Keeps the server loaded (true) or lets it go again (false).
  virtual HResult LockServer(bool lock) = 0;
};

// The four exports of a server object.
using DllGetClassObjectFunction = HResult(COM_STDCALL*)(const Guid& clsid, const Guid& iid,
                                                        host::Ptr<host::Unknown>& object);
using DllCanUnloadNowFunction = HResult(COM_STDCALL*)();
using DllRegisterServerFunction = HResult(COM_STDCALL*)();
using DllUnregisterServerFunction = HResult(COM_STDCALL*)();

enum class ThreadingModel { apartment, free, both };

class ServerModule;

struct ClassEntry {
  Guid clsid;
  std::string_view name;             // "KernelInformation"
  Guid default_interface;            // "_KernelInformation": no members of its own
  std::span<const Guid> interfaces;  // what else the class implements
  ThreadingModel threading;
  host::Ptr<host::Unknown> (*create)(ServerModule&);  // make_object<Class>
};

struct ServerDescription {
  std::string_view library_name;  // also the first part of every programmatic identifier
  Guid library_id;
  std::uint16_t major_version;
  std::uint16_t minor_version;
  std::uint32_t library_locale;
  std::span<const ClassEntry> classes;
};

// The programmatic identifier of a class: library name, full stop, class name.
COM_API std::string programmatic_id(const ServerDescription& server, const ClassEntry& entry);

class COM_API ServerModule {
 public:
  // `server` must outlive the module: a constant of the server object.
  constexpr explicit ServerModule(const ServerDescription& server) : server_(server) {}
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

  // Records the type library and every class in the process's registration
  // store (RegistrationStore::of_process()), naming the file that holds this
  // module.
  HResult register_server() noexcept;
  // Removes exactly what register_server records.
  HResult unregister_server() noexcept;
  // The class factory of `clsid`, asked for under IID_HostClassFactory;
  // any other `iid` fails with E_NOINTERFACE and leaves `object` as it was.
  HResult get_class_object(const Guid& clsid, const Guid& iid, host::Ptr<host::Unknown>& object) noexcept;
  // S_OK when no object of the module's classes, no class factory and no
  // server lock is alive; S_FALSE otherwise.
  HResult can_unload_now() const noexcept;

  // Counting what keeps the module loaded.
  void object_created() noexcept { ++objects_; }
  void object_released() noexcept { --objects_; }
  void lock() noexcept { ++locks_; }
  bool unlock() noexcept;  // false when there was no lock to release

  const ServerDescription& description() const { return server_; }

 private:
  const ServerDescription& server_;
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

// A new object of `Class`, counted by `module` until its last reference goes.
template <class Class>
host::Ptr<host::Unknown> make_object(ServerModule& module) {
  auto* object = new Class();
  module.object_created();
  // Should the control block fail to allocate, the deleter still runs.
  host::Ptr<Class> counted(object, [&module](Class* p) {
    delete p;
    module.object_released();
  });
  return counted;
}

}  // namespace platform::runtime
