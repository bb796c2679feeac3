#include "items/menus/menus.h"

#include <string>

#include "items/catalogue.h"
#include "items/menus/menu_tree.h"

namespace items::menus {

namespace {

// The object that the next call goes to. A lookup that the server does not
// check and that found nothing fails the entry operation here, as a call on
// Nothing fails in automation; the entries added so far stay on the menu.
constexpr std::string_view operation = "ComputeMenuAttrs";

// What one build works with: the arguments of the ComputeMenuAttrs call.
struct Context {
  const Ptr<host::IDDKernel>& kernel;
  const Ptr<host::IDDHartComponentModel>& component_model;

  void log(const Entry& entry, std::string_view message) const {
    auto& error_log =
        *require(require(component_model, "ComponentModel", operation)->ErrorLog(), "ErrorLog", operation);
    error_log.LogError(text::error_report(entry.at, message));
  }
};

// Element `entry.index` of the array `entry.name`, or null.
Ptr<host::IDDItem> array_element(const Entry& entry, const Context& at) {
  auto& kernel = *require(at.kernel, "Kernel", operation);
  auto array = kernel.LookupArray(make_ref(entry.name, host::kind_array));
  auto& item = *require(require(array, "item array", operation)->AsItem(), "item array item", operation);
  return kernel.ArrayElement(item.AsArray(), host::Value(entry.index));
}

// Checked path: element, then member of the collection found there, then the
// target's kind. Every failure is logged and leaves the entry without a
// target; a missing element is reported twice, once where it is found
// missing and once more for the path as a whole.
Ptr<host::IDDItemRef> checked_target(const Entry& entry, const Context& at) {
  Ptr<host::IDDItem> target;
  if (auto element = array_element(entry, at)) {
    auto& kernel = *require(at.kernel, "Kernel", operation);
    target = kernel.CollectionMember(element->AsCollection(), host::Value(std::string(entry.member)));
  } else {
    at.log(entry, text::evaluates_to_nothing);
  }
  if (!target) {
    at.log(entry, text::evaluates_to_nothing);
    return nullptr;
  }
  auto ref = target->ItemRef();
  switch (require(ref, "item reference", operation)->Kind()) {
    case host::kind_variable:
    case host::kind_menu:
    case host::kind_edit_display:
    case host::kind_method: return ref;
    default: at.log(entry, text::must_be_menu_target); return nullptr;
  }
}

// Unchecked path: the collection and its member are taken to exist.
Ptr<host::IDDItemRef> member_target(const Entry& entry, const Context& at) {
  auto& kernel = *require(at.kernel, "Kernel", operation);
  auto collection = kernel.LookupCollection(make_ref(entry.name, host::kind_collection));
  auto& item = *require(require(collection, "collection", operation)->AsItem(), "collection item", operation);
  auto target = kernel.CollectionMember(item.AsCollection(), host::Value(std::string(entry.member)));
  return require(target, "collection member", operation)->ItemRef();
}

void add_entry(const Entry& entry, const Context& at, host::IDDMenu& menu) {
  auto item = host::create<host::IDDMenuItem>();
  switch (entry.form) {
    case Form::item: item->SetItemRef(make_ref(entry.name, entry.kind)); break;
    case Form::element_then_member: item->SetItemRef(checked_target(entry, at)); break;
    case Form::element:
      // A missing element leaves the entry without any reference call.
      if (auto element = array_element(entry, at))
        item->SetItemRef(element->ItemRef());
      else
        at.log(entry, text::evaluates_to_nothing);
      break;
    case Form::member: item->SetItemRef(member_target(entry, at)); break;
  }
  for (std::int32_t code = 0; code <= Qualifiers::highest_code; ++code)
    if (entry.qualifiers.has(code)) item->SetQualifier(code, true);
  require(menu.Items(), "menu item list", operation)->Add(item, 0, 0);
}

void build_row(const MenuRow& row, const Context& at, host::IDDMenu& menu) {
  if (row.label) menu.SetLabel(row.label->joined());
  // A fresh list every time: building the same object twice never appends.
  menu.SetItems(host::create<host::IDDMenuItemList>());
  for (const Entry& entry : row.entries) add_entry(entry, at, menu);
}

}  // namespace

void register_all(const Ptr<host::IDDHartComponentModel>& component_model) {
  for (const MenuRow& row : menu_rows) {
    auto menu = host::create<host::IDDMenu>();
    menu->SetItemRef(make_ref(row.name, host::kind_menu));
    auto item = menu->AsItem();
    require(require(component_model, "ComponentModel", operation)->ItemTable(), "ItemTable", operation)->Add(item);
  }
}

bool build(std::string_view name, const Ptr<host::IDDKernel>& kernel,
           const Ptr<host::IDDHartComponentModel>& component_model, const Ptr<host::IDDMenu>& menu) {
  const MenuRow* row = find_by_name<menu_tree>(name);
  if (!row) return false;
  build_row(*row, Context{kernel, component_model}, *require(menu, "menu", operation));
  return true;
}

}  // namespace items::menus
