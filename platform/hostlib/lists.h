// Ordered lists of host objects, as the host library keeps them.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <cstdint>
#include <vector>

#include "host/error.h"
#include "platform/hostlib/host_object.h"

namespace platform::hostlib {

// Positions are 0-based; a position outside the list is an invalid argument.
template <class T>
const T& at_position(const std::vector<T>& items, std::int32_t position, const char* source) {
  if (position < 0 || static_cast<std::size_t>(position) >= items.size())
    throw host::Error(host::E_INVALIDARG, source, "position " + std::to_string(position) + " out of range");
  return items[static_cast<std::size_t>(position)];
}

// A list whose Add takes (object, before, after): before = 1 inserts at the
// front, anything else appends.
template <class Element, class Interface>
class PositionedList : public HostObject, public Interface {
 public:
  explicit PositionedList(ClassNumber number) : HostObject(number) {}

  void Add(host::Ptr<Element> element, std::int32_t before, std::int32_t after) override {
    note("Add", element, before, after);
    if (before == 1)
      items.insert(items.begin(), std::move(element));
    else
      items.push_back(std::move(element));
  }
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(items.size());
  }
  host::Ptr<Element> Item(std::int32_t position) const override {
    note("Item", position);
    return at_position(items, position, class_name());
  }

  std::vector<host::Ptr<Element>> items;
};

// A list whose Add appends.
template <class Element, class Interface>
class AppendList : public HostObject, public Interface {
 public:
  explicit AppendList(ClassNumber number) : HostObject(number) {}

  void Add(host::Ptr<Element> element) override {
    note("Add", element);
    items.push_back(std::move(element));
  }
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(items.size());
  }
  host::Ptr<Element> Item(std::int32_t position) const override {
    note("Item", position);
    return at_position(items, position, class_name());
  }

  std::vector<host::Ptr<Element>> items;
};

}  // namespace platform::hostlib
