#include "tolvis/cli/model_items.h"

#include <cctype>
#include <charconv>

#include "platform/format/text.h"
#include "tolvis/cli/suggestions.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/value_text.h"

namespace tolvis::cli {

namespace hostlib = platform::hostlib;

namespace {

template <class T>
T& item_named(const hostlib::Model& model, std::string_view name, std::int32_t kind, const char* kind_word) {
  if (auto item = model.kernel->find_built(std::string(name), kind))
    if (auto* object = dynamic_cast<T*>(item.get())) return *object;
  std::vector<std::string> names;
  for (const auto& item : model.component_model->item_table->items)
    if (const auto* object = dynamic_cast<const hostlib::ItemObject*>(item.get()); object && object->kind() == kind)
      names.push_back(object->name());
  const std::string message =
      "unknown " + std::string(kind_word) + " '" + std::string(name) + "'" + did_you_mean(name, names);
  throw UserError(message);
}

}  // namespace

hostlib::Variable& variable_named(const hostlib::Model& model, std::string_view name) {
  return item_named<hostlib::Variable>(model, name, host::kind_variable, "variable");
}

bool has_variable(const hostlib::Model& model, std::string_view name) {
  return model.component_model->item_table->find(std::string(name), host::kind_variable) != nullptr;
}

hostlib::Method& method_named(const hostlib::Model& model, std::string_view name) {
  return item_named<hostlib::Method>(model, name, host::kind_method, "method");
}

hostlib::Menu& menu_named(const hostlib::Model& model, std::string_view name) {
  return item_named<hostlib::Menu>(model, name, host::kind_menu, "menu");
}

hostlib::Command& command_named(const hostlib::Model& model, std::string_view number_or_name) {
  std::int32_t number = 0;
  const auto [end, error] =
      std::from_chars(number_or_name.data(), number_or_name.data() + number_or_name.size(), number);
  const bool by_number =
      !number_or_name.empty() && error == std::errc() && end == number_or_name.data() + number_or_name.size();
  if (!by_number) return item_named<hostlib::Command>(model, number_or_name, host::kind_command, "command");
  for (const auto& item : model.component_model->item_table->items) {
    auto* command = dynamic_cast<hostlib::Command*>(item.get());
    if (!command) continue;
    model.kernel->ensure_built(item);
    if (command->number == number) return *command;
  }
  throw UserError("the device description has no command " + std::string(number_or_name));
}

host::Value parse_value(const hostlib::Variable& variable, std::string_view text, tolvis::values::DecimalMark mark) {
  try {
    return tolvis::session::parse_value(variable.name(), *variable.type_spec, text, mark);
  } catch (const tolvis::session::SessionError& e) {
    // "2,5" in a language that writes a decimal point.
    if (is_floating(variable) && mark == tolvis::values::DecimalMark::point && text.find(',') != std::string_view::npos)
      throw UserError(std::string(e.what()) + " (a decimal comma with --lang de or fr)");
    throw UserError(e.what());
  }
}

bool is_writable(const hostlib::Variable& variable) {
  const auto& handling = variable.handling->flags;
  return !variable.handling_set || handling[host::handling_write] || !handling[host::handling_read];
}

bool is_readable(const hostlib::Variable& variable) {
  const auto& handling = variable.handling->flags;
  return !variable.handling_set || handling[host::handling_read] || !handling[host::handling_write];
}

bool is_floating(const hostlib::Variable& variable) {
  const auto* type_desc = dynamic_cast<const hostlib::TypeSpec*>(variable.type_spec.get());
  return type_desc && type_desc->type_code &&
         (*type_desc->type_code == host::type_float || *type_desc->type_code == host::type_double);
}

std::pair<std::string, std::string> split_assignment(std::string_view assignment) {
  const auto equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0)
    throw UsageError("'" + std::string(assignment) + "' is not of the form VARIABLE=VALUE");
  return {std::string(assignment.substr(0, equals)), std::string(assignment.substr(equals + 1))};
}

void set_host_values(const platform::hostlib::Model& model, const std::vector<std::string>& assignments) {
  for (const auto& assignment : assignments) {
    const auto [name, text] = split_assignment(assignment);
    auto& variable = variable_named(model, name);
    variable.SetValue(parse_value(variable, text));
  }
}

}  // namespace tolvis::cli
