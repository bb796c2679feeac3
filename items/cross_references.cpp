// Every name that one catalogue uses is defined by the catalogue it refers
// to: the commands' data items, the menus' entries, the relations, the arrays
// and collections, and the variables' own references. Nothing here runs; a
// misspelt or removed name fails the compilation.
#include <algorithm>

#include "items/commands/command_catalogue.h"
#include "items/menus/menu_tree.h"
#include "items/relations/array_catalogue.h"
#include "items/relations/relation_catalogue.h"
#include "items/variables/variable_catalogue.h"

namespace items {

namespace {

using relations::has_member;
using relations::is_array;
using relations::is_collection;
using variables::is_variable;

// The primary variable's members, reached as dynamic_variables[1].<member>.
constexpr std::string_view pv_collection = "var_collection_level_1";

constexpr bool field_defined(const commands::Field& f) {
  switch (f.source) {
    case commands::Source::variable: return is_variable(f.name);
    case commands::Source::constant: return true;
    case commands::Source::pv_member: return has_member(pv_collection, f.name);
    case commands::Source::element: return is_array(f.name) && is_variable(f.index_variable);
  }
  return false;
}

constexpr bool command_names_defined() {
  for (const commands::Command& c : commands::catalogue)
    for (const commands::Transaction& t : c.transactions)
      for (const commands::Fields* list : {&t.request, &t.reply})
        if (!std::ranges::all_of(*list, field_defined)) return false;
  return true;
}

// Menus and methods are checked where they are defined: a sub-menu in the
// menu tree, a method in the method table.
constexpr bool menu_entry_defined(const menus::Entry& e) {
  switch (e.form) {
    case menus::Form::item: return e.kind != host::kind_variable || is_variable(e.name);
    case menus::Form::element_then_member:
    case menus::Form::element: return is_array(e.name);
    case menus::Form::member: return has_member(e.name, e.member);
  }
  return false;
}

constexpr bool menu_names_defined() {
  for (const menus::MenuRow& row : menus::menu_tree)
    if (!std::ranges::all_of(row.entries, menu_entry_defined)) return false;
  return true;
}

constexpr bool relation_names_defined() {
  for (const relations::Relation& r : relations::relation_catalogue) {
    if (!r.unit.empty() && !is_variable(r.unit)) return false;
    if (!std::ranges::all_of(relations::names(r.dependents), is_variable)) return false;
    if (!std::ranges::all_of(relations::names(r.triggers), is_variable)) return false;
  }
  return true;
}

constexpr bool array_and_collection_names_defined() {
  for (const relations::ArrayRow& a : relations::arrays)
    for (const relations::ElementRow& e : a.elements)
      if (!(e.kind == host::kind_collection ? is_collection(e.item) : is_variable(e.item))) return false;
  for (const relations::CollectionRow& c : relations::collections)
    for (const relations::MemberRow& m : c.members)
      if (!is_variable(m.variable)) return false;
  return true;
}

constexpr bool variable_references_defined() {
  for (const variables::VariableRow& r : variables::catalogue) {
    if (r.depends_on.empty()) continue;
    if (!(r.hook == variables::RuntimeHook::index_values ? is_array(r.depends_on) : is_variable(r.depends_on)))
      return false;
  }
  return true;
}

static_assert(command_names_defined(), "a command's data item names no variable, array or PV member");
static_assert(menu_names_defined(), "a menu entry names no variable, array or collection member");
static_assert(relation_names_defined(), "a relation names no variable");
static_assert(array_and_collection_names_defined(), "an element or member names no item");
static_assert(variable_references_defined(), "a variable depends on no item of that name");

}  // namespace

}  // namespace items
