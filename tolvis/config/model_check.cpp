#include "tolvis/config/model_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/menus.h"
#include "host/relations.h"
#include "host/variables.h"
#include "tolvis/session/device_identity.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/value_text.h"
#include "tolvis/values/json.h"

namespace tolvis::config {

namespace {

namespace hostlib = platform::hostlib;

std::vector<std::string> names_in(const host::Ptr<host::IDDRelationItemList>& list) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; list && i < list->Count(); ++i)
    if (const auto ref = list->Item(i)) names.push_back(ref->Name());
  return names;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Every relation of the kind, built.
template <class Visit>
void for_each_item(const hostlib::Model& model, std::int32_t kind, Visit visit) {
  for (const auto& item : model.component_model->item_table->items) {
    const auto ref = item->ItemRef();
    if (!ref || ref->Kind() != kind) continue;
    model.kernel->ensure_built(item);
    visit(item);
  }
}

std::string trimmed_right(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A value's "unit" must be a unit its unit variable offers, and the one the
// dataset's unit variable holds: the device reads every number in its own.
void check_units(const Dataset& dataset, const hostlib::Model& model, std::vector<std::string>& problems) {
  for (std::size_t i = 0; i < dataset.variables.size(); ++i) {
    const auto& entry = dataset.variables[i];
    if (!entry.unit) continue;
    const auto unit = unit_variable(model, entry.name);
    const auto unit_holder = unit.empty() ? nullptr : model_variable(model, unit);
    const auto type_desc = unit_holder ? unit_holder->TypeSpec() : nullptr;
    if (!type_desc) continue;  // a fixed unit: "unit" means nothing
    const std::string place = "variables[" + std::to_string(i) + "] (" + entry.name + ") \"unit\": ";
    try {
      tolvis::session::parse_value(unit, *type_desc, std::to_string(*entry.unit));
    } catch (const tolvis::session::SessionError&) {
      problems.push_back(place + std::to_string(*entry.unit) + " is no unit of " + unit);
      continue;
    }
    const auto* own = dataset.find(unit);
    if (!own || !own->value.is_number_integer() || own->value.get<std::int64_t>() == *entry.unit) continue;
    const auto code = own->value.get<std::int64_t>();
    const auto text_of = [&](std::int64_t c) {
      return std::to_string(c) + " (" +
             tolvis::session::enum_text(*type_desc, static_cast<std::int32_t>(c), tolvis::session::Language::en) + ")";
    };
    problems.push_back(place + text_of(*entry.unit) + ", but the dataset's " + unit + " is " + text_of(code) +
                       ": the device would take the number in " + text_of(code));
  }
}

}  // namespace

host::Ptr<host::IDDVariable> model_variable(const hostlib::Model& model, std::string_view name) {
  const auto item = model.kernel->find_built(std::string(name), host::kind_variable);
  return item ? item->AsVariable() : nullptr;
}

Json raw_value(const host::Value& value) {
  if (value.type() == host::ValueType::text) return Json(trimmed_right(value.as_text()));
  return tolvis::values::value_json(value);
}

host::Value checked_value(const hostlib::Model& model, const Entry& entry) {
  const auto variable = model_variable(model, entry.name);
  if (!variable) throw tolvis::session::SessionError("unknown variable '" + entry.name + "'");
  const auto type_desc = variable->TypeSpec();
  if (!type_desc) throw tolvis::session::SessionError(entry.name + ": no type");
  return tolvis::session::parse_value(entry.name, *type_desc, value_text(entry.value));
}

void check_dataset(const Dataset& dataset, const hostlib::Model& model) {
  std::vector<std::string> problems;
  // The device the loaded description serves, from its own identity items;
  // not its revision, which a model in use holds from the device by now (the
  // session checks the device's revision when it connects).
  auto described = tolvis::session::described_device(model, tolvis::session::Language::en);
  described.device_revision.reset();
  if (dataset.device.manufacturer != described.manufacturer || dataset.device.device_type != described.device_type)
    problems.push_back("\"device\": taken from manufacturer " + std::to_string(dataset.device.manufacturer) +
                       ", device type " + std::to_string(dataset.device.device_type) + ", device revision " +
                       std::to_string(dataset.device.device_revision) + "; this server describes " + described.text());
  const auto uploaded = menu_variables(model, upload_menu);
  for (std::size_t i = 0; i < dataset.variables.size(); ++i) {
    const auto& entry = dataset.variables[i];
    const std::string place = "variables[" + std::to_string(i) + "] (" + entry.name + ")";
    if (!model_variable(model, entry.name)) {
      problems.push_back(place + ": the device description has no such variable");
      continue;
    }
    if (!contains(uploaded, entry.name)) {
      problems.push_back(place + ": not a variable of the upload menu " + std::string(upload_menu) +
                         ", which a dataset holds");
      continue;
    }
    try {
      checked_value(model, entry);
    } catch (const tolvis::session::SessionError& e) {
      // The parser's message begins with the variable's name: the place says it.
      std::string why = e.what();
      if (why.rfind(entry.name + ": ", 0) == 0) why = why.substr(entry.name.size() + 2);
      problems.push_back(place + " \"value\": " + why);
    }
  }
  check_units(dataset, model, problems);
  if (problems.empty()) return;
  throw DatasetError(problem_list("the dataset does not fit this device", problems));
}

bool is_readable(const hostlib::Model& model, std::string_view name) {
  const auto variable = model_variable(model, name);
  if (!variable) return false;
  const auto handling = variable->Handling();
  return !handling || handling->Flag(host::handling_read) || !handling->Flag(host::handling_write);
}

bool is_configuration(const hostlib::Model& model, std::string_view name) {
  if (name == lock_variable) return false;
  const auto variable = model_variable(model, name);
  if (!variable) return false;
  const auto type_desc = variable->TypeSpec();
  // An index only selects what the host asks for; the device keeps none.
  if (!type_desc || type_desc->TypeCode() == host::type_index) return false;
  const auto handling = variable->Handling();
  return !handling || handling->Flag(host::handling_write) || !handling->Flag(host::handling_read);
}

std::vector<std::string> menu_variables(const hostlib::Model& model, std::string_view menu_name) {
  std::vector<std::string> names;
  const auto item = model.kernel->find_built(std::string(menu_name), host::kind_menu);
  const auto menu = item ? item->AsMenu() : nullptr;
  const auto entries = menu ? menu->Items() : nullptr;
  for (std::int32_t i = 0; entries && i < entries->Count(); ++i) {
    const auto entry = entries->Item(i);
    const auto ref = entry ? entry->ItemRef() : nullptr;
    if (ref && ref->Kind() == host::kind_variable && !ref->Name().empty() && !contains(names, ref->Name()))
      names.push_back(ref->Name());
  }
  return names;
}

std::string unit_variable(const hostlib::Model& model, std::string_view name) {
  std::string unit;
  for_each_item(model, host::kind_unit_relation, [&](const host::Ptr<host::IDDItem>& item) {
    const auto relation = item->AsUnitRelation();
    if (unit.empty() && relation && relation->UnitItem() && contains(names_in(relation->Dependents()), name))
      unit = relation->UnitItem()->Name();
  });
  return unit;
}

std::vector<std::string> unit_dependents(const hostlib::Model& model, std::string_view unit) {
  std::vector<std::string> found;
  for_each_item(model, host::kind_unit_relation, [&](const host::Ptr<host::IDDItem>& item) {
    const auto relation = item->AsUnitRelation();
    if (!relation || !relation->UnitItem() || relation->UnitItem()->Name() != unit) return;
    for (auto& dependent : names_in(relation->Dependents()))
      if (!contains(found, dependent)) found.push_back(std::move(dependent));
  });
  return found;
}

std::vector<std::string> refreshed_enumerations(const hostlib::Model& model, std::string_view name) {
  std::vector<std::string> found;
  for_each_item(model, host::kind_refresh_relation, [&](const host::Ptr<host::IDDItem>& item) {
    const auto relation = item->AsRefreshRelation();
    if (!relation || !contains(names_in(relation->Triggers()), name)) return;
    for (const auto& dependent : names_in(relation->Dependents())) {
      const auto variable = model_variable(model, dependent);
      const auto type_desc = variable ? variable->TypeSpec() : nullptr;
      if (type_desc && type_desc->TypeCode() == host::type_enumerated && !contains(found, dependent))
        found.push_back(dependent);
    }
  });
  return found;
}

std::string unit_text(const hostlib::Model& model, std::string_view name, std::optional<std::int64_t> unit,
                      tolvis::session::Language language) {
  if (const auto variable = model_variable(model, name)) {
    const std::string constant = variable->ConstantUnit();
    if (!constant.empty()) return tolvis::session::localize(constant, language);
  }
  if (!unit) return {};
  const auto unit_holder = model_variable(model, unit_variable(model, name));
  const auto type_desc = unit_holder ? unit_holder->TypeSpec() : nullptr;
  if (!type_desc) return {};
  return tolvis::session::enum_text(*type_desc, static_cast<std::int32_t>(*unit), language);
}

std::string shown_value(const hostlib::Model& model, std::string_view name, const host::Value& value,
                        std::optional<std::int64_t> unit, tolvis::session::Language language,
                        values::DecimalMark mark) {
  const auto variable = model_variable(model, name);
  const auto type_desc = variable ? variable->TypeSpec() : nullptr;
  std::string text = type_desc ? tolvis::session::format_value(value, *type_desc, language, mark) : value.describe();
  const auto unit_shown = unit_text(model, name, unit, language);
  return unit_shown.empty() ? text : text + " " + unit_shown;
}

std::string label_of(const hostlib::Model& model, std::string_view name, tolvis::session::Language language) {
  const auto variable = model_variable(model, name);
  std::string label = variable ? tolvis::session::localize(variable->Label(), language) : std::string();
  const auto first = label.find_first_not_of(' ');
  if (first == std::string::npos) return std::string(name);
  label.erase(label.find_last_not_of(' ') + 1);
  return label.substr(first);
}

std::vector<std::string> dependency_order(const hostlib::Model& model, std::vector<std::string> names) {
  // before[b] holds the variables that must come before b.
  std::map<std::string, std::set<std::string>> before;
  for_each_item(model, host::kind_unit_relation, [&](const host::Ptr<host::IDDItem>& item) {
    const auto relation = item->AsUnitRelation();
    if (!relation || !relation->UnitItem()) return;
    for (const auto& dependent : names_in(relation->Dependents()))
      before[dependent].insert(relation->UnitItem()->Name());
  });
  for_each_item(model, host::kind_refresh_relation, [&](const host::Ptr<host::IDDItem>& item) {
    const auto relation = item->AsRefreshRelation();
    if (!relation) return;
    for (const auto& dependent : names_in(relation->Dependents()))
      for (const auto& trigger : names_in(relation->Triggers()))
        if (trigger != dependent) before[dependent].insert(trigger);
  });
  // Kahn's order, always taking the first ready name in the given order; a
  // cycle (none in this description) keeps the rest as given.
  std::vector<std::string> ordered;
  std::vector<std::string> left = std::move(names);
  while (!left.empty()) {
    auto ready = std::find_if(left.begin(), left.end(), [&](const std::string& name) {
      for (const auto& other : left)
        if (other != name && before[name].count(other)) return false;
      return true;
    });
    if (ready == left.end()) ready = left.begin();
    ordered.push_back(*ready);
    left.erase(ready);
  }
  return ordered;
}

}  // namespace tolvis::config
