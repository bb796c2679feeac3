// Menus and their entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/fwd.h"
#include "host/value.h"

namespace host {

class HOST_API IDDMenuItem : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItemRef> ItemRef() const = 0;
  virtual void SetQualifier(std::int32_t code, bool on) = 0;
  virtual bool Qualifier(std::int32_t code) const = 0;
  // The codes switched on, ascending.
  virtual std::vector<std::int32_t> Qualifiers() const = 0;
};

class HOST_API IDDMenuItemList : public virtual Unknown {
 public:
  // before = 1 inserts at the front; before = 0 appends.
  virtual void Add(Ptr<IDDMenuItem> item, std::int32_t before, std::int32_t after) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDMenuItem> Item(std::int32_t position) const = 0;
};

class HOST_API IDDMenu : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetLabel(const std::string& text) = 0;
  virtual std::string Label() const = 0;
  virtual void SetItems(Ptr<IDDMenuItemList> list) = 0;
  virtual Ptr<IDDMenuItemList> Items() const = 0;
};

}  // namespace host
