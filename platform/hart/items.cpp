#include "platform/hart/items.h"

#include "platform/hart/commands.h"
#include "platform/hart/menus.h"
#include "platform/hart/methods.h"
#include "platform/hart/relations.h"
#include "platform/hart/variables.h"

namespace platform::hart {

namespace {
const ItemRef* as_ref(const host::Ptr<host::IDDItemRef>& ref) { return dynamic_cast<const ItemRef*>(ref.get()); }
}  // namespace

// A typed view is this object under that interface, or null for another kind.
#define TYPED_VIEW(Operation, Interface)                                   \
  host::Ptr<host::Interface> ItemObject::Operation() {                     \
    note(#Operation);                                                      \
    return std::dynamic_pointer_cast<host::Interface>(shared_from_this()); \
  }
TYPED_VIEW(AsVariable, IDDVariable)
TYPED_VIEW(AsMethod, IDDMethod)
TYPED_VIEW(AsArray, IDDItemArray)
TYPED_VIEW(AsCollection, IDDItemCollection)
TYPED_VIEW(AsCommand, IDDHartCommand)
TYPED_VIEW(AsMenu, IDDMenu)
TYPED_VIEW(AsRefreshRelation, IDDRefreshRelation)
TYPED_VIEW(AsUnitRelation, IDDUnitRelation)
#undef TYPED_VIEW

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
  if (auto* object = dynamic_cast<ItemObject*>(item.get()))
    first_.try_emplace(Key{object->name(), object->kind()}, items.size());
  items.push_back(std::move(item));
}

host::Ptr<host::IDDItem> ItemTable::Find(host::Ptr<host::IDDItemRef> ref) const {
  note("Find", ref);
  if (!ref) return nullptr;
  if (auto* r = as_ref(ref)) return find(r->name, r->kind);
  return find(ref->Name(), ref->Kind());
}

host::Ptr<host::IDDItem> ItemTable::find(const std::string& name, std::int32_t kind) const {
  auto it = first_.find(Key{name, kind});
  return it == first_.end() ? nullptr : items[it->second];
}

}  // namespace platform::hart
