#include "tolvis/cli/menu_view.h"

#include <algorithm>

#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/variables.h"
#include "tolvis/cli/model_items.h"

namespace tolvis::cli {

namespace hostlib = platform::hostlib;

namespace {

std::string shown_label(const std::optional<std::string>& label, const std::string& name,
                        tolvis::session::Language language) {
  const std::string shown = label ? tolvis::session::localize(*label, language) : std::string();
  // A label of blanks only says nothing either.
  return shown.find_first_not_of(' ') == std::string::npos ? name : shown;
}

std::string label_of(const hostlib::Model& model, const std::string& name, std::int32_t kind,
                     tolvis::session::Language language) {
  const auto item = model.kernel->find_built(name, kind);
  std::optional<std::string> label;
  if (const auto* variable = dynamic_cast<const hostlib::Variable*>(item.get())) label = variable->label;
  if (const auto* method = dynamic_cast<const hostlib::Method*>(item.get())) label = method->label;
  if (const auto* menu = dynamic_cast<const hostlib::Menu*>(item.get())) label = menu->label;
  return shown_label(label, name, language);
}

MenuEntryView::Kind kind_of(std::int32_t kind) {
  switch (kind) {
    case host::kind_menu: return MenuEntryView::Kind::menu;
    case host::kind_variable: return MenuEntryView::Kind::variable;
    case host::kind_method: return MenuEntryView::Kind::method;
    case host::kind_edit_display: return MenuEntryView::Kind::edit_display;
    default: return MenuEntryView::Kind::other;
  }
}

void print_tree(std::ostream& out, const hostlib::Model& model, const MenuView& menu,
                tolvis::session::Language language, const ValueText& value_of, std::vector<std::string>& path) {
  const std::string indent(2 * path.size(), ' ');
  for (const auto& entry : menu.entries) {
    out << indent << entry_line(entry, value_of) << '\n';
    if (entry.kind != MenuEntryView::Kind::menu) continue;
    if (std::find(path.begin(), path.end(), entry.name) != path.end()) {
      out << indent << "  (contains " << entry.name << " again; not shown twice)\n";
      continue;
    }
    path.push_back(entry.name);
    print_tree(out, model, view_of_menu(model, entry.name, language), language, value_of, path);
    path.pop_back();
  }
}

}  // namespace

MenuView view_of_menu(const hostlib::Model& model, std::string_view name, tolvis::session::Language language) {
  const auto& menu = menu_named(model, name);
  MenuView view;
  view.name = menu.name();
  view.label = shown_label(menu.label, view.name, language);
  const auto* items = dynamic_cast<const hostlib::MenuItemList*>(menu.items.get());
  if (!items) return view;
  for (const auto& item : items->items) {
    const auto* entry = dynamic_cast<const hostlib::MenuItem*>(item.get());
    if (!entry) continue;
    MenuEntryView shown;
    shown.read_only = entry->qualifiers.count(qualifier_read_only) > 0;
    if (const auto* ref = dynamic_cast<const hostlib::ItemRef*>(entry->ref.get()); ref && !ref->name.empty()) {
      shown.kind = kind_of(ref->kind);
      shown.name = ref->name;
      shown.label = label_of(model, ref->name, ref->kind, language);
      // Read only by the menu's qualifier, or by the variable's own handling.
      if (ref->kind == host::kind_variable && !is_writable(variable_named(model, ref->name))) shown.read_only = true;
    }
    view.entries.push_back(std::move(shown));
  }
  return view;
}

std::string entry_line(const MenuEntryView& entry, const ValueText& value_of) {
  using Kind = MenuEntryView::Kind;
  std::string line;
  switch (entry.kind) {
    case Kind::no_target: return "(entry without a target)";
    case Kind::menu: line = entry.label + " >"; break;
    case Kind::variable: line = entry.label + ": " + value_of(entry.name); break;
    case Kind::method: line = entry.label + " (method)"; break;
    case Kind::edit_display: line = entry.label + " (edit display)"; break;
    case Kind::other: line = entry.label + " (not shown in menus)"; break;
  }
  if (entry.read_only) line += " (read only)";
  return line + "  [" + entry.name + "]";
}

void print_menu_tree(std::ostream& out, const hostlib::Model& model, std::string_view menu,
                     tolvis::session::Language language, const ValueText& value_of) {
  const auto view = view_of_menu(model, menu, language);
  out << view.label << "  [" << view.name << "]\n";
  std::vector<std::string> path{view.name};
  print_tree(out, model, view, language, value_of, path);
}

}  // namespace tolvis::cli
