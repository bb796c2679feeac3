// The base of every host-library class: identity for logs and the recorder.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/object.h"
#include "platform/hart/recorder.h"

namespace platform::hart {

HOST_API std::uint64_t next_object_serial();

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

class HOST_API HostObject : public virtual host::Unknown, public std::enable_shared_from_this<HostObject> {
 public:
  explicit HostObject(const char* class_name) : class_name_(class_name), serial_(next_object_serial()) {}

  std::string ObjectName() const override { return std::string(class_name_) + "#" + std::to_string(serial_); }
  const char* class_name() const { return class_name_; }
  std::uint64_t serial() const { return serial_; }

 protected:
  void OnQueryInterface(const char* interface_name) const override {
    note("QueryInterface", std::string_view(interface_name));
  }

  // Records one operation of a caller when the recorder is on.
  template <class... Args>
  void note(std::string_view operation, const Args&... arguments) const {
    if (recorder().on()) recorder().record(*this, operation, {recorded(arguments)...});
  }

  template <class T>
  std::shared_ptr<T> self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

 private:
  const char* class_name_;
  std::uint64_t serial_;
};

}  // namespace platform::hart
