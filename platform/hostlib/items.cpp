#include "platform/hostlib/items.h"

#include <algorithm>

#include "platform/hostlib/commands.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace platform::hostlib {

namespace {
const ItemRef* as_ref(const host::Ptr<host::IDDItemRef>& ref) { return exact_cast<const ItemRef>(ref.get()); }
}  // namespace

// A typed view is null unless the object's own class overrides it.
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section) \
  host::Ptr<host::Interface> ItemObject::View() { return note(#View), nullptr; }
#include "host/interfaces.def"

ItemObject* item_object(host::IDDItem* item) {
  if (!item) return nullptr;
  const std::type_info& type = typeid(*item);
  static const std::type_info* const item_classes[] = {
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section) &typeid(Class),
#include "host/interfaces.def"
  };
  // The objects of this library carry its own type information: found by
  // address. Comparing type information that is not the same object
  // compares names, which only another library's objects need.
  for (const std::type_info* item_class : item_classes)
    if (&type == item_class) return static_cast<ItemObject*>(item);
  for (const std::type_info* item_class : item_classes)
    if (type == *item_class) return static_cast<ItemObject*>(item);
  return nullptr;
}

const ItemRef* item_ref(const host::IDDItemRef* ref) { return exact_cast<const ItemRef>(ref); }

std::string ItemObject::name() const {
  if (auto* r = as_ref(ref)) return r->name;
  return ref ? ref->Name() : std::string();
}

std::int32_t ItemObject::kind() const {
  if (auto* r = as_ref(ref)) return r->kind;
  return ref ? ref->Kind() : -1;
}

void ItemTable::Add(host::Ptr<host::IDDItem> item) {
  note("Add", item);
  if (!item) throw host::Error(host::E_POINTER, "ItemTable.Add", "item is Nothing");
  if (auto* object = item_object(item.get())) {
    // The name as the reference holds it, a stored text already.
    const auto* r = as_ref(object->ref);
    const Entry entry{identity_of(r ? r->name : Text(object->name())), object->kind(),
                      static_cast<std::uint32_t>(items.size())};
    auto at = std::lower_bound(first_.begin(), first_.end(), entry,
                               [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
    if (at == first_.end() || at->key() != entry.key()) first_.insert(at, entry);
  }
  items.push_back(std::move(item));
}

host::Ptr<host::IDDItem> ItemTable::Find(host::Ptr<host::IDDItemRef> ref) const {
  note("Find", ref);
  if (!ref) return nullptr;
  if (auto* r = as_ref(ref)) return find(r->name, r->kind);  // a stored text already
  return find(ref->Name(), ref->Kind());
}

host::Ptr<host::IDDItem> ItemTable::find(const std::string& name, std::int32_t kind) const {
  const auto stored = Text::stored(name);
  return stored ? find(*stored, kind) : nullptr;  // a name no item has ever had
}

host::Ptr<host::IDDItem> ItemTable::find(const Text& name, std::int32_t kind) const {
  const auto key = std::pair(identity_of(name), kind);
  auto& recent = recent_[(key.first >> 4 ^ static_cast<std::uintptr_t>(kind)) % recent_.size()];
  if (const auto i = recent.load(std::memory_order_relaxed); i < first_.size() && first_[i].key() == key)
    return items[first_[i].position];
  auto at =
      std::lower_bound(first_.begin(), first_.end(), key, [](const Entry& e, const auto& k) { return e.key() < k; });
  if (at == first_.end() || at->key() != key) return nullptr;
  recent.store(static_cast<std::uint32_t>(at - first_.begin()), std::memory_order_relaxed);
  return items[at->position];
}

}  // namespace platform::hostlib
