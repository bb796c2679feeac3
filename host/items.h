// Item references, generic items, the item table, the error log, the
// component model and the kernel.
#pragma once

#include <cstdint>
#include <string>

#include "host/fwd.h"
#include "host/value.h"

namespace host {

// Kind codes of item references (host/interfaces.def).
enum ItemKind : std::int32_t {
#define HOST_KIND(Kind, Code, Init) Kind = Code,
#include "host/interfaces.def"
};

// An item name (exact, case-sensitive) and a kind code.
class HOST_API IDDItemRef : public virtual Unknown {
 public:
  virtual void Assign(const std::string& name, std::int32_t kind) = 0;
  virtual std::string Name() const = 0;
  virtual std::int32_t Kind() const = 0;
};

// The generic view that every item object gives of itself. A typed view is
// null when the item is of another kind.
class HOST_API IDDItem : public virtual Unknown {
 public:
  virtual Ptr<IDDItemRef> ItemRef() const = 0;
  virtual Ptr<IDDVariable> AsVariable() = 0;
  virtual Ptr<IDDMethod> AsMethod() = 0;
  virtual Ptr<IDDItemArray> AsArray() = 0;
  virtual Ptr<IDDItemCollection> AsCollection() = 0;
  virtual Ptr<IDDHartCommand> AsCommand() = 0;
  virtual Ptr<IDDMenu> AsMenu() = 0;
  virtual Ptr<IDDRefreshRelation> AsRefreshRelation() = 0;
  virtual Ptr<IDDUnitRelation> AsUnitRelation() = 0;
};

// An ordered list of references (command list, relation list, post-edit
// actions, abort methods). Positions are 0-based.
class HOST_API IDDReferenceList : public virtual Unknown {
 public:
  virtual void Add(Ptr<IDDItemRef> ref) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDItemRef> Item(std::int32_t position) const = 0;
};

// Every registered item, in the order added.
class HOST_API IDDItemTable : public virtual Unknown {
 public:
  virtual void Add(Ptr<IDDItem> item) = 0;
  // The first item added under the same name and kind, or null.
  virtual Ptr<IDDItem> Find(Ptr<IDDItemRef> ref) const = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDItem> Item(std::int32_t position) const = 0;
};

class HOST_API IDDErrorLog : public virtual Unknown {
 public:
  virtual void LogError(const std::string& message) = 0;
  virtual std::int32_t Count() const = 0;
  virtual std::string Message(std::int32_t position) const = 0;
};

class HOST_API IDDHartComponentModel : public virtual Unknown {
 public:
  virtual Ptr<IDDItemTable> ItemTable() = 0;
  virtual Ptr<IDDErrorLog> ErrorLog() = 0;
  // The service object of a method that runs for `obj` under `name`.
  virtual Ptr<IDDMethodRuntime> MethodRuntime(Ptr<Unknown> obj, const std::string& name) = 0;
};

// Resolves references against the live model. Every lookup answers null for
// what does not exist and never fails otherwise.
class HOST_API IDDKernel : public virtual Unknown {
 public:
  virtual Ptr<IDDVariable> LookupVariable(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItemArray> LookupArray(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItemCollection> LookupCollection(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDMethod> LookupMethod(Ptr<IDDItemRef> ref) = 0;
  // The item that the element of `array` with this element index stands for.
  virtual Ptr<IDDItem> ArrayElement(Ptr<IDDItemArray> array, const Value& index) = 0;
  // The item that the member of `collection` with this member name stands for.
  virtual Ptr<IDDItem> CollectionMember(Ptr<IDDItemCollection> collection, const Value& member_name) = 0;
};

}  // namespace host
