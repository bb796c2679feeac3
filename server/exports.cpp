// The four entry points of the server object. Each hands its work to the
// component runtime's standard implementation, given the server's
// registration data; none lets an exception out.
#include <type_traits>

#include "platform/com/server_module.h"
#include "server/registration.h"

#define SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constinit com::ServerModule module(server::registration::description);
}

SERVER_EXPORT com::HResult DllRegisterServer() { return module.register_server(); }

SERVER_EXPORT com::HResult DllUnregisterServer() { return module.unregister_server(); }

SERVER_EXPORT com::HResult DllGetClassObject(const com::Guid& clsid, const com::Guid& iid,
                                             host::Ptr<host::Unknown>& object) {
  return module.get_class_object(clsid, iid, object);
}

SERVER_EXPORT com::HResult DllCanUnloadNow() { return module.can_unload_now(); }

static_assert(std::is_same_v<decltype(&DllRegisterServer), com::DllRegisterServerFunction>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), com::DllUnregisterServerFunction>);
static_assert(std::is_same_v<decltype(&DllGetClassObject), com::DllGetClassObjectFunction>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), com::DllCanUnloadNowFunction>);
