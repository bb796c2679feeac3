// The four entry points of the server object. Each hands its work to the
// component runtime's standard implementation, given the server's
// registration data; none lets an exception out.
#include <type_traits>

#include "platform/runtime/server_module.h"
#include "server/registration.h"

#if defined(_WIN32)
#define SERVER_EXPORT extern "C"  // exported by server/windows/TOLVIS_R110e0101.def
#else
#define SERVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
constinit platform::runtime::ServerModule module(server::registration::description);
}

SERVER_EXPORT platform::runtime::HResult COM_STDCALL DllRegisterServer() { return module.register_server(); }

SERVER_EXPORT platform::runtime::HResult COM_STDCALL DllUnregisterServer() { return module.unregister_server(); }

SERVER_EXPORT platform::runtime::HResult COM_STDCALL DllGetClassObject(const platform::runtime::Guid& clsid,
                                                                       const platform::runtime::Guid& iid,
                                                                       host::Ptr<host::Unknown>& object) {
  return module.get_class_object(clsid, iid, object);
}

SERVER_EXPORT platform::runtime::HResult COM_STDCALL DllCanUnloadNow() { return module.can_unload_now(); }

static_assert(std::is_same_v<decltype(&DllRegisterServer), platform::runtime::DllRegisterServerFunction>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), platform::runtime::DllUnregisterServerFunction>);
static_assert(std::is_same_v<decltype(&DllGetClassObject), platform::runtime::DllGetClassObjectFunction>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), platform::runtime::DllCanUnloadNowFunction>);
