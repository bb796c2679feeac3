// Methods, method class sets, byte arrays and the keyed collection.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/methods.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/variables.h"

namespace platform::hostlib {

class MethodClassSet final : public FlagSetOf<host::IDDMethodClassSet> {
 public:
  MethodClassSet() : FlagSetOf(class_of<MethodClassSet>("MethodClassSet"), 11) {}
};

// Label, help and validity are stored properties (host/properties.def);
// the class set exists from creation, and a builder taking it is noted.
class Method final : public StoredObject<host::IDDMethod, ItemObject> {
 public:
  Method() : Stored(class_of<Method>("Method")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), set_ref(std::move(r)); }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDMethod> AsMethod() override { return typed_self<Method>("AsMethod"); }
  host::Ptr<host::IDDMethodClassSet> Class() const override {
    note("Class");
    class_read = true;
    return method_class;
  }

  std::shared_ptr<MethodClassSet> method_class = std::make_shared<MethodClassSet>();
  mutable bool class_read = false;  // a builder took the class set
};

class ByteArray final : public HostObject, public host::IDDByteArray {
 public:
  ByteArray() : HostObject(class_of<ByteArray>("ByteArray")) {}
  void SetLength(std::int32_t length) override {
    note("SetLength", length);
    if (length < 0) throw host::Error(host::E_INVALIDARG, "ByteArray", "negative length");
    bytes.assign(static_cast<std::size_t>(length), 0);
  }
  std::int32_t Length() const override { return note("Length"), static_cast<std::int32_t>(bytes.size()); }
  // The content up to the first zero byte.
  std::string Text() const override {
    note("Text");
    std::string out;
    for (auto b : bytes) {
      if (b == 0) break;
      out.push_back(static_cast<char>(b));
    }
    return out;
  }
  // Stores as much of the text as fits, zero-filling the rest.
  void SetText(const std::string& text) override {
    note("SetText", text);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
  void Element(std::int32_t index, std::uint8_t& byte) const override {
    note("Element", index);
    byte = at_position(bytes, index, "ByteArray");
  }
  void SetElement(std::int32_t index, std::uint8_t byte) override {
    note("SetElement", index, byte);
    at_position(bytes, index, "ByteArray");
    bytes[static_cast<std::size_t>(index)] = byte;
  }

  std::vector<std::uint8_t> bytes;
};

class KeyedCollection final : public HostObject, public host::IKeyedCollection {
 public:
  KeyedCollection() : HostObject(class_of<KeyedCollection>("KeyedCollection")) {}
  void Add(const host::Value& item, const std::string& key) override {
    note("Add", item, key);
    for (const auto& entry : entries)
      if (entry.first == key) throw host::Error(host::E_INVALIDARG, "KeyedCollection", "key already present: " + key);
    entries.emplace_back(key, item);
  }
  std::int32_t Count() const override { return note("Count"), static_cast<std::int32_t>(entries.size()); }
  host::Value Item(std::int32_t position) const override {
    return note("Item", position), at_position(entries, position, "KeyedCollection").second;
  }
  std::string Key(std::int32_t position) const override {
    return note("Key", position), at_position(entries, position, "KeyedCollection").first;
  }
  host::Value ItemByKey(const std::string& key) const override {
    note("ItemByKey", key);
    for (const auto& entry : entries)
      if (entry.first == key) return entry.second;
    throw host::Error(host::E_INVALIDARG, "KeyedCollection", "no item under key " + key);
  }

  std::vector<std::pair<std::string, host::Value>> entries;
};

}  // namespace platform::hostlib
