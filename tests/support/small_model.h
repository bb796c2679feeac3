// The pieces of the small hand-made data models that the tests build around
// the server's builders: registering items by name, and filling an array's
// elements and a collection's members from a table. Each piece makes the
// same host calls, in the same order, as the server's own Init and Compute
// operations do, so that recordings of a test model read like the server's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "items/catalogue.h"

namespace test_support {

using host::Ptr;

// A new reference to an item, as the server makes them.
inline constexpr auto ref = &items::make_ref;

// Where an element or a member leads: an item name and its kind.
struct Link {
  std::string name;
  std::int32_t kind = host::kind_variable;
};
struct ElementRow {
  std::int16_t index;
  Link target;
};
struct MemberRow {
  std::string member;
  Link target;
};

// Registers one item of `kind` under each name, in order: a new object of
// the kind's class, its reference, then the item table's Add. An item of
// kind 3 (edit display), which the host library has no class for, is
// registered as a menu object under that kind.
inline void register_items(const Ptr<host::IDDHartComponentModel>& cm, std::int32_t kind,
                           const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    switch (kind) {
      case host::kind_variable: {
        auto v = host::create<host::IDDVariable>();
        v->SetItemRef(ref(name, kind));
        cm->ItemTable()->Add(v->AsItem());
        break;
      }
      case host::kind_command: {
        auto c = host::create<host::IDDHartCommand>();
        c->SetItemRef(ref(name, kind), 0, 0);
        cm->ItemTable()->Add(c->AsItem());
        break;
      }
      case host::kind_menu:
      case host::kind_edit_display: {
        auto m = host::create<host::IDDMenu>();
        m->SetItemRef(ref(name, kind));
        cm->ItemTable()->Add(m->AsItem());
        break;
      }
      case host::kind_method: {
        auto m = host::create<host::IDDMethod>();
        m->SetItemRef(ref(name, kind));
        cm->ItemTable()->Add(m->AsItem());
        break;
      }
      case host::kind_array: {
        auto a = host::create<host::IDDItemArray>();
        a->SetItemRef(ref(name, kind));
        cm->ItemTable()->Add(a->AsItem());
        break;
      }
      case host::kind_collection: {
        auto c = host::create<host::IDDItemCollection>();
        c->SetItemRef(ref(name, kind));
        cm->ItemTable()->Add(c->AsItem());
        break;
      }
      default: ADD_FAILURE() << "register_items: no test registration for kind " << kind;
    }
  }
}

// Gives the array a new element list holding these elements, in order.
inline void set_elements(host::IDDItemArray& array, const std::vector<ElementRow>& elements) {
  array.SetElements(host::create<host::IDDArrayElementList>());
  for (const auto& [index, target] : elements) {
    auto e = host::create<host::IDDArrayElement>();
    e->SetElementIndex(index);
    e->SetItemRef(ref(target.name, target.kind));
    array.Elements()->Add(e, 0, 0);
  }
}

// Gives the collection a new member list holding these members, in order.
inline void set_members(host::IDDItemCollection& collection, const std::vector<MemberRow>& members) {
  collection.SetMembers(host::create<host::IDDMemberList>());
  for (const auto& [member, target] : members) {
    auto m = host::create<host::IDDMember>();
    m->SetName(member);
    m->SetItemRef(ref(target.name, target.kind));
    collection.Members()->Add(m);
  }
}

}  // namespace test_support
