// Texts held by host objects.
//
// A host that keeps many device models holds the same labels, helps, entry
// descriptions and item names thousands of times over: they all come from
// the same device description. A Text points into one process-wide pool in
// which each distinct text is stored once, for good; holding or copying one
// costs a pointer.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "host/api.h"

namespace platform::hostlib {

class HOST_API Text {
 public:
  Text() = default;  // the empty text
  Text(std::string_view text) : stored_(intern(text)) {}
  Text(const std::string& text) : stored_(intern(text)) {}
  Text(const char* text) : stored_(intern(text)) {}

  const std::string& str() const { return *stored_; }
  operator const std::string&() const { return *stored_; }
  operator std::string_view() const { return *stored_; }
  const char* c_str() const { return stored_->c_str(); }
  std::size_t size() const { return stored_->size(); }
  bool empty() const { return stored_->empty(); }
  // Read-only string operations, as on the text itself.
  std::size_t find(std::string_view s, std::size_t pos = 0) const { return stored_->find(s, pos); }
  std::size_t find(char c, std::size_t pos = 0) const { return stored_->find(c, pos); }
  bool starts_with(std::string_view s) const { return stored_->starts_with(s); }
  bool ends_with(std::string_view s) const { return stored_->ends_with(s); }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return stored_->substr(pos, n); }
  char operator[](std::size_t i) const { return (*stored_)[i]; }
  std::string::const_iterator begin() const { return stored_->begin(); }
  std::string::const_iterator end() const { return stored_->end(); }

  // The stored text equal to `text`, if any is stored yet; stores nothing.
  static std::optional<Text> stored(std::string_view text);
  // Equal texts share one identity.
  const void* identity() const { return stored_; }

  // Equal texts share their storage, so comparing two Texts compares pointers.
  friend bool operator==(const Text& a, const Text& b) { return a.stored_ == b.stored_; }
  friend bool operator==(const Text& a, std::string_view b) { return *a.stored_ == b; }
  friend bool operator==(const Text& a, const std::string& b) { return *a.stored_ == b; }
  friend bool operator==(const Text& a, const char* b) { return *a.stored_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const Text& t) { return out << *t.stored_; }

 private:
  explicit Text(const std::string* stored) : stored_(stored) {}
  static const std::string* intern(std::string_view text);
  static const std::string* empty_text();

  const std::string* stored_ = empty_text();
};

inline std::string operator+(const std::string& a, const Text& b) { return a + b.str(); }
inline std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const char* a, const Text& b) { return a + b.str(); }

}  // namespace platform::hostlib
