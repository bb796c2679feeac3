// Refresh and unit relations, item arrays, collections.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <optional>
#include <string>

#include "host/relations.h"
#include "platform/hostlib/items.h"

namespace platform::hostlib {

class RelationItemList final : public AppendList<host::IDDItemRef, host::IDDRelationItemList> {
 public:
  RelationItemList() : AppendList(class_of<RelationItemList>("RelationItemList")) {}
};

class RefreshRelation final : public ItemObject, public host::IDDRefreshRelation {
 public:
  RefreshRelation() : ItemObject(class_of<RefreshRelation>("RefreshRelation")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r, std::int32_t first, std::int32_t second) override {
    note("SetItemRef", r, first, second);
    set_ref(std::move(r));
  }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDRefreshRelation> AsRefreshRelation() override {
    return typed_self<RefreshRelation>("AsRefreshRelation");
  }
  void SetDependents(host::Ptr<host::IDDRelationItemList> l) override { note("SetDependents", l), dependents = l; }
  host::Ptr<host::IDDRelationItemList> Dependents() const override { return note("Dependents"), dependents; }
  void SetTriggers(host::Ptr<host::IDDRelationItemList> l) override { note("SetTriggers", l), triggers = l; }
  host::Ptr<host::IDDRelationItemList> Triggers() const override { return note("Triggers"), triggers; }

  host::Ptr<host::IDDRelationItemList> dependents, triggers;
};

class UnitRelation final : public ItemObject, public host::IDDUnitRelation {
 public:
  UnitRelation() : ItemObject(class_of<UnitRelation>("UnitRelation")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r, std::int32_t first, std::int32_t second) override {
    note("SetItemRef", r, first, second);
    set_ref(std::move(r));
  }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDUnitRelation> AsUnitRelation() override { return typed_self<UnitRelation>("AsUnitRelation"); }
  void SetUnitItem(host::Ptr<host::IDDItemRef> r) override { note("SetUnitItem", r), unit_item = std::move(r); }
  host::Ptr<host::IDDItemRef> UnitItem() const override { return note("UnitItem"), unit_item; }
  void SetDependents(host::Ptr<host::IDDRelationItemList> l) override { note("SetDependents", l), dependents = l; }
  host::Ptr<host::IDDRelationItemList> Dependents() const override { return note("Dependents"), dependents; }

  host::Ptr<host::IDDItemRef> unit_item;
  host::Ptr<host::IDDRelationItemList> dependents;
};

class ArrayElement final : public HostObject, public host::IDDArrayElement {
 public:
  ArrayElement() : HostObject(class_of<ArrayElement>("ArrayElement")) {}
  void SetElementIndex(std::int16_t i) override { note("SetElementIndex", i), index = i; }
  std::int16_t ElementIndex() const override { return note("ElementIndex"), index; }
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), ref = std::move(r); }
  host::Ptr<host::IDDItemRef> ItemRef() const override { return note("ItemRef"), ref; }
  void SetDescription(const std::string& t) override { note("SetDescription", t), description = t; }
  std::string Description() const override { return note("Description"), description; }
  void SetHelp(const std::string& t) override { note("SetHelp", t), help = t; }
  std::string Help() const override { return note("Help"), help; }

  std::int16_t index = 0;
  host::Ptr<host::IDDItemRef> ref;
  Text description, help;
};

class ArrayElementList final : public PositionedList<host::IDDArrayElement, host::IDDArrayElementList> {
 public:
  ArrayElementList() : PositionedList(class_of<ArrayElementList>("ArrayElementList")) {}
};

class ItemArray final : public ItemObject, public host::IDDItemArray {
 public:
  ItemArray() : ItemObject(class_of<ItemArray>("ItemArray")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), set_ref(std::move(r)); }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDItemArray> AsArray() override { return typed_self<ItemArray>("AsArray"); }
  void SetElements(host::Ptr<host::IDDArrayElementList> l) override { note("SetElements", l), elements = l; }
  host::Ptr<host::IDDArrayElementList> Elements() const override { return note("Elements"), elements; }

  host::Ptr<host::IDDArrayElementList> elements;
};

class Member final : public HostObject, public host::IDDMember {
 public:
  Member() : HostObject(class_of<Member>("Member")) {}
  void SetName(const std::string& n) override { note("SetName", n), name = n; }
  std::string Name() const override { return note("Name"), name; }
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), ref = std::move(r); }
  host::Ptr<host::IDDItemRef> ItemRef() const override { return note("ItemRef"), ref; }
  void SetDescription(const std::string& t) override { note("SetDescription", t), description = t; }
  std::string Description() const override { return note("Description"), description; }
  void SetHelp(const std::string& t) override { note("SetHelp", t), help = t; }
  std::string Help() const override { return note("Help"), help; }

  Text name;
  host::Ptr<host::IDDItemRef> ref;
  Text description, help;
};

class MemberList final : public AppendList<host::IDDMember, host::IDDMemberList> {
 public:
  MemberList() : AppendList(class_of<MemberList>("MemberList")) {}
};

class ItemCollection final : public ItemObject, public host::IDDItemCollection {
 public:
  ItemCollection() : ItemObject(class_of<ItemCollection>("ItemCollection")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), set_ref(std::move(r)); }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDItemCollection> AsCollection() override { return typed_self<ItemCollection>("AsCollection"); }
  void SetLabel(const std::string& t) override { note("SetLabel", t), label = t; }
  std::string Label() const override { return note("Label"), label.value_or(""); }
  void SetMembers(host::Ptr<host::IDDMemberList> l) override { note("SetMembers", l), members = l; }
  host::Ptr<host::IDDMemberList> Members() const override { return note("Members"), members; }

  std::optional<Text> label;
  host::Ptr<host::IDDMemberList> members;
};

}  // namespace platform::hostlib
