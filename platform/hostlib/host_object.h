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

struct ClassNumber {
  std::uint16_t value;
};
// The number of class T, looked up by its name once per class rather than
// once per object: a host makes thousands of objects for every device.
template <class T>
ClassNumber class_of(const char* class_name) {
  static const ClassNumber number{class_number(class_name)};
  return number;
}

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
  explicit HostObject(ClassNumber number) : class_number_(number.value) {}
  explicit HostObject(const char* class_name) : HostObject(ClassNumber{hostlib::class_number(class_name)}) {}

  std::string ObjectName() const override { return std::string(class_name()) + "#" + std::to_string(serial()); }
  const char* class_name() const { return class_name_of(class_number_); }
  // Unique per object within the process. Given when first asked for (by
  // the recorder, by a name in a log), not at creation: most objects are
  // never asked, and a shared counter is not free.
  std::uint32_t serial() const {
    const auto serial = serial_.load(std::memory_order_relaxed);
    return serial ? serial : first_serial();
  }
  // Whether anyone has asked for the serial yet.
  bool has_serial() const { return serial_.load(std::memory_order_relaxed) != 0; }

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
  std::uint32_t first_serial() const {
    std::uint32_t unset = 0;
    const auto fresh = next_object_serial();
    return serial_.compare_exchange_strong(unset, fresh, std::memory_order_relaxed) ? fresh : unset;
  }

  mutable std::atomic<std::uint32_t> serial_{0};
  std::uint16_t class_number_;
};

}  // namespace platform::hostlib
