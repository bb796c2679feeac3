// The items of the model as the user names them on the command line:
// variables, methods and menus by their item name, commands by number or name.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/relations.h"  // before the variables, whose type descriptors hold arrays
#include "host/value.h"
#include "platform/hostlib/commands.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/variables.h"
#include "tolvis/values/text.h"

namespace tolvis::cli {

// Something the user asked for that the model does not have or refuses; the
// message says what and why.
class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command-line argument of the wrong form (exit code 2, as a wrong option).
class UsageError : public UserError {
 public:
  using UserError::UserError;
};

// The registered item of that exact name, its attributes built; UserError
// naming the kind when there is none (with the name in other letter case,
// when that exists, as a hint: names are compared exactly).
platform::hostlib::Variable& variable_named(const platform::hostlib::Model& model, std::string_view name);
// The description has a variable of that exact name.
bool has_variable(const platform::hostlib::Model& model, std::string_view name);
platform::hostlib::Method& method_named(const platform::hostlib::Model& model, std::string_view name);
platform::hostlib::Menu& menu_named(const platform::hostlib::Model& model, std::string_view name);

// A command by its number ("144") or its item name ("read_unit_parameter").
platform::hostlib::Command& command_named(const platform::hostlib::Model& model, std::string_view number_or_name);

// The variable's value from its text, checked against its type, limits and
// enumeration as the device session checks what it writes; UserError says
// what does not fit.
host::Value parse_value(const platform::hostlib::Variable& variable, std::string_view text,
                        tolvis::values::DecimalMark mark = tolvis::values::DecimalMark::point);

// The user may change the variable: its handling does not make it read only.
bool is_writable(const platform::hostlib::Variable& variable);
// The device tells the variable's value: its handling does not make it write only.
bool is_readable(const platform::hostlib::Variable& variable);

// The variable holds a FLOAT or DOUBLE.
bool is_floating(const platform::hostlib::Variable& variable);

// "name=value" into its two parts; UsageError when there is no "=" or no name.
std::pair<std::string, std::string> split_assignment(std::string_view assignment);
// Sets host values from VARIABLE=VALUE, each parsed by its variable's type.
void set_host_values(const platform::hostlib::Model& model, const std::vector<std::string>& assignments);

}  // namespace tolvis::cli
