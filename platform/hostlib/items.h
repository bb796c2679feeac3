// Item references, generic items, item table, error log.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/items.h"
#include "platform/hostlib/lists.h"
#include "platform/hostlib/text.h"

namespace platform::hostlib {

class ItemRef final : public HostObject, public host::IDDItemRef {
 public:
  ItemRef() : HostObject(class_of<ItemRef>("ItemRef")) {}
  void Assign(const std::string& new_name, std::int32_t new_kind) override {
    note("Assign", new_name, new_kind);
    name = new_name;
    kind = new_kind;
  }
  std::string Name() const override {
    note("Name");
    return name;
  }
  std::int32_t Kind() const override {
    note("Kind");
    return kind;
  }

  Text name;
  std::int32_t kind = -1;
};

class ReferenceList final : public AppendList<host::IDDItemRef, host::IDDReferenceList> {
 public:
  ReferenceList() : AppendList(class_of<ReferenceList>("ReferenceList")) {}
};

// What every item object shares: its reference, its generic view, and whether
// its attributes have been built.
class ItemObject : public HostObject, public host::IDDItem, public std::enable_shared_from_this<ItemObject> {
 public:
  using HostObject::HostObject;

  host::Ptr<host::IDDItemRef> ItemRef() const override {
    note("ItemRef");
    return ref;
  }
  // The typed views, null here; each item class overrides its own.
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section) host::Ptr<host::Interface> View() override;
#include "host/interfaces.def"

  // The generic view, for the object's own AsItem.
  host::Ptr<host::IDDItem> generic(const char* operation = "AsItem") {
    note(operation);
    return shared_from_this();
  }
  // This object under its own class, for the one typed view it overrides.
  template <class T>
  host::Ptr<T> typed_self(const char* operation) {
    note(operation);
    return std::static_pointer_cast<T>(shared_from_this());
  }
  void set_ref(host::Ptr<host::IDDItemRef> r) { ref = std::move(r); }

  // The reference's name and kind as the host library sees them.
  std::string name() const;
  std::int32_t kind() const;

  host::Ptr<host::IDDItemRef> ref;
  bool built = false;  // attributes computed through the data model
};

// The item object of this library behind a generic item, or null for an
// item that another library made.
HOST_API ItemObject* item_object(host::IDDItem* item);
// The name and kind of a reference of this library, without a recorded call.
HOST_API const ItemRef* item_ref(const host::IDDItemRef* ref);

class ItemTable final : public HostObject, public host::IDDItemTable {
 public:
  ItemTable() : HostObject(class_of<ItemTable>("ItemTable")) {}
  void Add(host::Ptr<host::IDDItem> item) override;
  host::Ptr<host::IDDItem> Find(host::Ptr<host::IDDItemRef> ref) const override;
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(items.size());
  }
  host::Ptr<host::IDDItem> Item(std::int32_t position) const override {
    note("Item", position);
    return at_position(items, position, "ItemTable");
  }

  // Without recording: the first item added under this name and kind.
  host::Ptr<host::IDDItem> find(const std::string& name, std::int32_t kind) const;
  host::Ptr<host::IDDItem> find(const Text& name, std::int32_t kind) const;
  host::Ptr<host::IDDItem> find(const char* name, std::int32_t kind) const { return find(std::string(name), kind); }

  std::vector<host::Ptr<host::IDDItem>> items;

 private:
  // The first item of each name and kind, ordered by the name's stored-text
  // identity: names are stored texts, so equal names share one identity. A
  // sorted array takes a fraction of a node-based map's memory.
  struct Entry {
    std::uintptr_t name;  // the name's stored-text identity
    std::int32_t kind;
    std::uint32_t position;
    auto key() const { return std::pair(name, kind); }
  };
  static std::uintptr_t identity_of(const Text& name) { return reinterpret_cast<std::uintptr_t>(name.identity()); }
  std::vector<Entry> first_;
  // Where in first_ the entries found last are, by a few bits of their name:
  // a build looks up the same arrays and index variables again and again.
  // Checked against the entry there, which an Add may have moved.
  mutable std::array<std::atomic<std::uint32_t>, 16> recent_{};
};

class ErrorLog final : public HostObject, public host::IDDErrorLog {
 public:
  ErrorLog() : HostObject(class_of<ErrorLog>("ErrorLog")) {}
  void LogError(const std::string& message) override {
    note("LogError", message);
    messages.push_back(message);
  }
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(messages.size());
  }
  std::string Message(std::int32_t position) const override {
    note("Message", position);
    return at_position(messages, position, "ErrorLog");
  }

  std::vector<std::string> messages;
};

}  // namespace platform::hostlib
