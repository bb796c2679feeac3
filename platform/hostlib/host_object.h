// The base of every host-library class: identity for logs and the recorder.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "host/object.h"
#include "platform/hostlib/recorder.h"

namespace platform::hostlib {

HOST_API std::uint32_t next_object_serial();

// Class names are kept once per class; an object holds a small number.
HOST_API std::uint16_t class_number(const char* class_name);
HOST_API const char* class_name_of(std::uint16_t number);

// How an argument appears in the recorder: booleans as automation booleans,
// interface pointers as objects, everything else as its own value kind.
inline host::Value recorded(bool b) { return host::Bool16::from(b); }
template <class T>
host::Value recorded(const std::shared_ptr<T>& p) {
  return host::Value(std::shared_ptr<host::Unknown>(p));
}
template <class T>
host::Value recorded(const T& v) {
  return host::Value(v);
}

// The object under its most-derived class T, or null when it is of another
// class (also one derived from T). Cheaper than dynamic_cast, which the hot
// paths of the kernel cannot afford: T must derive from P non-virtually.
template <class T, class P>
T* exact_cast(P* p) {
  return p && typeid(*p) == typeid(T) ? static_cast<T*>(p) : nullptr;
}
template <class T, class P>
std::shared_ptr<T> exact_pointer_cast(const std::shared_ptr<P>& p) {
  if (auto* t = exact_cast<T>(p.get())) return std::shared_ptr<T>(p, t);
  return nullptr;
}

class HOST_API HostObject : public virtual host::Unknown {
 public:
  explicit HostObject(const char* class_name)
      : serial_(next_object_serial()), class_number_(hostlib::class_number(class_name)) {}

  std::string ObjectName() const override { return std::string(class_name()) + "#" + std::to_string(serial_); }
  const char* class_name() const { return class_name_of(class_number_); }
  std::uint32_t serial() const { return serial_; }

 protected:
  void OnQueryInterface(const char* interface_name) const override {
    note("QueryInterface", std::string_view(interface_name));
  }

  // Records one operation of a caller when the recorder is on.
  template <class... Args>
  void note(std::string_view operation, const Args&... arguments) const {
    if (recording_on) [[unlikely]]
      recorder().record(*this, operation, {recorded(arguments)...});
  }

 private:
  std::uint32_t serial_;
  std::uint16_t class_number_;
};

}  // namespace platform::hostlib
