// Menus and menu entries.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/menus.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/shared_entries.h"
#include "platform/hostlib/stored.h"

namespace platform::hostlib {

// The qualifier codes of a menu entry, ascending; an entry has one or two.
class QualifierCodes {
 public:
  void insert(std::int32_t code) {
    auto at = std::lower_bound(codes_.begin(), codes_.end(), code);
    if (at == codes_.end() || *at != code) codes_.insert(at, code);
  }
  void erase(std::int32_t code) { std::erase(codes_, code); }
  std::size_t count(std::int32_t code) const { return std::binary_search(codes_.begin(), codes_.end(), code); }
  std::vector<std::int32_t>::const_iterator begin() const { return codes_.begin(); }
  std::vector<std::int32_t>::const_iterator end() const { return codes_.end(); }
  bool empty() const { return codes_.empty(); }

 private:
  std::vector<std::int32_t> codes_;
};

class MenuItem final : public HostObject, public host::IDDMenuItem {
 public:
  MenuItem() : HostObject(class_of<MenuItem>("MenuItem")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), ref = std::move(r), ref_set = true; }
  host::Ptr<host::IDDItemRef> ItemRef() const override { return note("ItemRef"), ref; }
  void SetQualifier(std::int32_t code, bool on) override {
    note("SetQualifier", code, on);
    if (on)
      qualifiers.insert(code);
    else
      qualifiers.erase(code);
  }
  bool Qualifier(std::int32_t code) const override { return note("Qualifier", code), qualifiers.count(code) > 0; }
  std::vector<std::int32_t> Qualifiers() const override {
    note("Qualifiers");
    return {qualifiers.begin(), qualifiers.end()};
  }

  host::Ptr<host::IDDItemRef> ref;
  bool ref_set = false;
  QualifierCodes qualifiers;
};

// A menu entry as the list keeps it once shared, with its reference.
struct MenuItemTraits {
  using Object = MenuItem;
  using Interface = host::IDDMenuItem;
  struct Data {
    std::int32_t key = 0;    // unused: the list is positioned
    std::int32_t kind = -1;  // the reference's
    Text name;               // the reference's
    bool ref_set = false, has_ref = false;
    std::vector<std::int32_t> qualifiers;
    friend bool operator==(const Data&, const Data&) = default;
  };
  static Data read(std::int32_t key, const MenuItem& m) {
    Data out;
    out.key = key;
    out.ref_set = m.ref_set;
    if (const auto* r = item_ref(m.ref.get())) {
      out.has_ref = true;
      out.name = r->name;
      out.kind = r->kind;
    }
    out.qualifiers.assign(m.qualifiers.begin(), m.qualifiers.end());
    return out;
  }
  static void fill(MenuItem& m, const Data& in) {
    m.ref_set = in.ref_set;
    if (in.has_ref) {
      auto ref = std::make_shared<ItemRef>();
      ref->name = in.name;
      ref->kind = in.kind;
      m.ref = std::move(ref);
    }
    for (auto q : in.qualifiers) m.qualifiers.insert(q);
  }
  // Its reference held by it alone (not one that an array element or a
  // member also holds).
  static bool parts_alone(const MenuItem& m) {
    if (!m.ref) return true;
    const auto* r = item_ref(m.ref.get());
    return r && m.ref.use_count() == 1 && !r->has_serial();
  }
  static std::size_t hash(const Data& d);
};

class MenuItemList final : public SharedPositionedList<MenuItemTraits, host::IDDMenuItemList> {
 public:
  MenuItemList() : SharedPositionedList(class_of<MenuItemList>("MenuItemList")) {}
};

// Label and entries are stored properties (host/properties.def).
class Menu final : public StoredObject<host::IDDMenu, ItemObject> {
 public:
  Menu() : Stored(class_of<Menu>("Menu")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), set_ref(std::move(r)); }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDMenu> AsMenu() override { return typed_self<Menu>("AsMenu"); }
};

}  // namespace platform::hostlib
