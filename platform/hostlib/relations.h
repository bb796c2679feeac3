// Refresh and unit relations, item arrays, collections.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <optional>
#include <string>

#include "host/relations.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/stored.h"

namespace platform::hostlib {

class RelationItemList final : public AppendList<host::IDDItemRef, host::IDDRelationItemList> {
 public:
  RelationItemList() : AppendList(class_of<RelationItemList>("RelationItemList")) {}
};

// Dependents and triggers are stored properties (host/properties.def).
class RefreshRelation final : public StoredObject<host::IDDRefreshRelation, ItemObject> {
 public:
  RefreshRelation() : Stored(class_of<RefreshRelation>("RefreshRelation")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r, std::int32_t first, std::int32_t second) override {
    note("SetItemRef", r, first, second);
    set_ref(std::move(r));
  }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDRefreshRelation> AsRefreshRelation() override {
    return typed_self<RefreshRelation>("AsRefreshRelation");
  }
};

// The unit item and the dependents are stored properties
// (host/properties.def).
class UnitRelation final : public StoredObject<host::IDDUnitRelation, ItemObject> {
 public:
  UnitRelation() : Stored(class_of<UnitRelation>("UnitRelation")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r, std::int32_t first, std::int32_t second) override {
    note("SetItemRef", r, first, second);
    set_ref(std::move(r));
  }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDUnitRelation> AsUnitRelation() override { return typed_self<UnitRelation>("AsUnitRelation"); }
};

// Its properties are the stored ones (host/properties.def).
class ArrayElement final : public StoredObject<host::IDDArrayElement> {
 public:
  ArrayElement() : Stored(class_of<ArrayElement>("ArrayElement")) {}
};

class ArrayElementList final : public PositionedList<host::IDDArrayElement, host::IDDArrayElementList> {
 public:
  ArrayElementList() : PositionedList(class_of<ArrayElementList>("ArrayElementList")) {}
};

// The elements are a stored property (host/properties.def).
class ItemArray final : public StoredObject<host::IDDItemArray, ItemObject> {
 public:
  ItemArray() : Stored(class_of<ItemArray>("ItemArray")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), set_ref(std::move(r)); }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDItemArray> AsArray() override { return typed_self<ItemArray>("AsArray"); }
};

// Its properties are the stored ones (host/properties.def).
class Member final : public StoredObject<host::IDDMember> {
 public:
  Member() : Stored(class_of<Member>("Member")) {}
};

class MemberList final : public AppendList<host::IDDMember, host::IDDMemberList> {
 public:
  MemberList() : AppendList(class_of<MemberList>("MemberList")) {}
};

// Label and members are stored properties (host/properties.def).
class ItemCollection final : public StoredObject<host::IDDItemCollection, ItemObject> {
 public:
  ItemCollection() : Stored(class_of<ItemCollection>("ItemCollection")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), set_ref(std::move(r)); }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDItemCollection> AsCollection() override { return typed_self<ItemCollection>("AsCollection"); }
};

}  // namespace platform::hostlib
