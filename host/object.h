// The root of every host interface, and interface queries.
#pragma once

#include <memory>
#include <string>

#include "host/api.h"
#include "host/error.h"

namespace host {

template <class T>
using Ptr = std::shared_ptr<T>;

// Every host object is shared between host and server and may be null where an
// operation says so. Interfaces derive virtually so that one object can offer
// several of them, as a component object does.
class HOST_API Unknown {
 public:
  virtual ~Unknown() = default;

  // "Variable#12": the object's class and its serial number, for logs.
  virtual std::string ObjectName() const { return "object"; }

 protected:
  // Called when a caller asks this object for another of its interfaces.
  virtual void OnQueryInterface(const char* /*interface_name*/) const {}

  template <class I, class T>
  friend Ptr<I> query_interface(const Ptr<T>& object, const char* interface_name);
};

// The object under interface I, or a failure (no such interface) as a
// component runtime reports it.
template <class I, class T>
Ptr<I> query_interface(const Ptr<T>& object, const char* interface_name) {
  if (!object) throw Error(E_POINTER, "QueryInterface", "object is Nothing");
  static_cast<const Unknown&>(*object).OnQueryInterface(interface_name);
  auto result = std::dynamic_pointer_cast<I>(object);
  if (!result) throw Error(E_NOINTERFACE, "QueryInterface", std::string("no interface ") + interface_name);
  return result;
}

}  // namespace host
