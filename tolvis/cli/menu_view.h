// Menus as the host shows them: a menu's label and its entries, each a
// sub-menu, a variable with its value, or a method to run.
//
// Of the two qualifier codes that the description sets on menu entries, this
// host reads 0 as "read only in this menu" (the measured value in the roots):
// the interactive session does not offer to edit such an entry. Code 1 (on
// entries of the upload and offline lists) changes nothing in how an entry is
// shown here.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostlib/model.h"
#include "tolvis/session/language.h"

namespace tolvis::cli {

inline constexpr std::int32_t qualifier_read_only = 0;

struct MenuEntryView {
  enum class Kind { menu, variable, method, edit_display, no_target, other };
  Kind kind = Kind::no_target;
  std::string name;   // the target's item name; empty without a target
  std::string label;  // in the chosen language; the name when the item has no label
  bool read_only = false;
};

struct MenuView {
  std::string name;
  std::string label;  // in the chosen language; the name when the menu has no label, or blanks
  std::vector<MenuEntryView> entries;
};

// The menu's label and entries as the server builds them; UserError for a
// name that is no menu.
MenuView view_of_menu(const platform::hostlib::Model& model, std::string_view menu, tolvis::session::Language language);

// What to show for a variable: its value with unit, or why there is none.
using ValueText = std::function<std::string(const std::string& variable)>;

// The menu and, indented under their entries, its sub-menus, down to the
// variables and methods. A menu that contains itself further up is not
// entered again.
void print_menu_tree(std::ostream& out, const platform::hostlib::Model& model, std::string_view menu,
                     tolvis::session::Language language, const ValueText& value_of);

// One entry on one line (without indentation or number): label, then value,
// "(method)" or the kind, then the item name in brackets.
std::string entry_line(const MenuEntryView& entry, const ValueText& value_of);

}  // namespace tolvis::cli
