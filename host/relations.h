// Refresh and unit relations, item arrays and collections.
#pragma once

#include <cstdint>
#include <string>

#include "host/fwd.h"
#include "host/value.h"

namespace host {

class HOST_API IDDRelationItemList : public virtual Unknown {
 public:
  virtual void Add(Ptr<IDDItemRef> ref) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDItemRef> Item(std::int32_t position) const = 0;
};

class HOST_API IDDRefreshRelation : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref, std::int32_t first, std::int32_t second) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetDependents(Ptr<IDDRelationItemList> list) = 0;
  virtual Ptr<IDDRelationItemList> Dependents() const = 0;
  virtual void SetTriggers(Ptr<IDDRelationItemList> list) = 0;
  virtual Ptr<IDDRelationItemList> Triggers() const = 0;
};

class HOST_API IDDUnitRelation : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref, std::int32_t first, std::int32_t second) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetUnitItem(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItemRef> UnitItem() const = 0;
  virtual void SetDependents(Ptr<IDDRelationItemList> list) = 0;
  virtual Ptr<IDDRelationItemList> Dependents() const = 0;
};

class HOST_API IDDArrayElement : public virtual Unknown {
 public:
  virtual void SetElementIndex(std::int16_t index) = 0;
  virtual std::int16_t ElementIndex() const = 0;
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItemRef> ItemRef() const = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual std::string Description() const = 0;
  virtual void SetHelp(const std::string& text) = 0;
  virtual std::string Help() const = 0;
};

class HOST_API IDDArrayElementList : public virtual Unknown {
 public:
  // before = 1 inserts at the front; before = 0 appends.
  virtual void Add(Ptr<IDDArrayElement> element, std::int32_t before, std::int32_t after) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDArrayElement> Item(std::int32_t position) const = 0;
};

class HOST_API IDDItemArray : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetElements(Ptr<IDDArrayElementList> list) = 0;
  virtual Ptr<IDDArrayElementList> Elements() const = 0;
};

class HOST_API IDDMember : public virtual Unknown {
 public:
  virtual void SetName(const std::string& name) = 0;
  virtual std::string Name() const = 0;
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItemRef> ItemRef() const = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual std::string Description() const = 0;
  virtual void SetHelp(const std::string& text) = 0;
  virtual std::string Help() const = 0;
};

class HOST_API IDDMemberList : public virtual Unknown {
 public:
  virtual void Add(Ptr<IDDMember> member) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDMember> Item(std::int32_t position) const = 0;
};

class HOST_API IDDItemCollection : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetLabel(const std::string& text) = 0;
  virtual std::string Label() const = 0;
  virtual void SetMembers(Ptr<IDDMemberList> list) = 0;
  virtual Ptr<IDDMemberList> Members() const = 0;
};

}  // namespace host
