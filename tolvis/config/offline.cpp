#include "tolvis/config/offline.h"

#include "host/variables.h"
#include "platform/hostlib/items.h"
#include "tolvis/config/model_check.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/value_text.h"
#include "tolvis/values/pressure_units.h"
#include "tolvis/values/value_error.h"

namespace tolvis::config {

using tolvis::session::SessionError;

OfflineConfiguration::OfflineConfiguration(std::filesystem::path file, const platform::hostlib::Model& model,
                                           tolvis::session::Language language)
    : file_(std::move(file)), model_(model), language_(language), dataset_(read_dataset(file_)) {
  try {
    check_dataset(dataset_, model_);
  } catch (const DatasetError& e) {
    throw DatasetError(file_.string() + ": " + e.what());
  }
  set_host_values();
}

void OfflineConfiguration::set_host_values() const {
  for (const auto& entry : dataset_.variables)
    model_variable(model_, entry.name)->SetValue(checked_value(model_, entry));
  // Attributes built before followed the values the host had then.
  for (const auto& item : model_.component_model->item_table->items)
    if (const auto* object = dynamic_cast<const platform::hostlib::ItemObject*>(item.get());
        object && object->built && object->kind() == host::kind_variable)
      model_.kernel->rebuild(item);
}

std::string OfflineConfiguration::show(std::string_view name) const {
  const auto* entry = dataset_.find(name);
  if (!entry) return "(not in the dataset)";
  return shown_value(model_, name, checked_value(model_, *entry), entry->unit, language_,
                     tolvis::session::decimal_mark(language_));
}

void OfflineConfiguration::write(const std::vector<std::pair<std::string, std::string>>& assignments) {
  std::vector<std::pair<std::string, host::Value>> values;
  for (const auto& [name, text] : assignments) {
    const auto variable = model_variable(model_, name);
    if (!variable) throw SessionError("unknown variable '" + name + "'");
    if (!dataset_.find(name))
      throw SessionError(name + " is not in the dataset " + file_.string() + " (it holds the uploaded variables)");
    const auto handling = variable->Handling();
    if (handling && handling->Flag(host::handling_read) && !handling->Flag(host::handling_write))
      throw SessionError(name + " is read only");
    const auto type_desc = variable->TypeSpec();
    if (!type_desc) throw SessionError(name + ": no type");
    values.emplace_back(name,
                        tolvis::session::parse_value(name, *type_desc, text, tolvis::session::decimal_mark(language_)));
  }
  // In the order given, as the device would take them one by one.
  Dataset changed = dataset_;
  for (const auto& [name, value] : values) {
    auto& entry = *changed.find(name);
    const auto before = entry.value;
    entry.value = raw_value(value);
    if (name == "tag") changed.device.tag = entry.value.get<std::string>();
    if (value.is_numeric() && before.is_number_integer() && !unit_dependents(model_, name).empty())
      change_unit(changed, name, before.get<std::int64_t>(), static_cast<std::int64_t>(value.to_number()));
  }
  try {
    check_dataset(changed, model_);
  } catch (const DatasetError& e) {
    throw SessionError(std::string("the dataset would not fit the device afterwards: ") + e.what());
  }
  Dataset previous = std::move(dataset_);
  dataset_ = std::move(changed);
  set_host_values();
  // The texts follow the new values, units and display formats; the file's
  // text always has the decimal point.
  for (auto& entry : dataset_.variables)
    entry.text = shown_value(model_, entry.name, checked_value(model_, entry), entry.unit, language_,
                             tolvis::values::DecimalMark::point);
  try {
    write_atomically(file_, dataset_text(dataset_));
  } catch (...) {
    dataset_ = std::move(previous);
    set_host_values();
    throw;
  }
}

void OfflineConfiguration::change_unit(Dataset& changed, const std::string& unit, std::int64_t from,
                                       std::int64_t to) const {
  // The values in the unit keep their pressure, in new numbers, as the
  // device converts them when its unit is written.
  for (const auto& name : unit_dependents(model_, unit)) {
    auto* entry = changed.find(name);
    if (!entry) continue;
    if (entry->value.is_number()) {
      const auto value = checked_value(model_, *entry);
      try {
        const double converted = tolvis::values::convert_pressure(value.to_number(), entry->unit.value_or(from), to);
        entry->value = raw_value(value.type() == host::ValueType::float32 ? host::Value(static_cast<float>(converted))
                                                                          : host::Value(converted));
      } catch (const tolvis::values::ValueError& e) {
        throw SessionError(unit + ": " + e.what() + "; " + name + " cannot be converted");
      }
    }
    entry->unit = to;
  }
  // The enumerations through which the device reports the same unit (read
  // again when it is written: pressure_unit beside pressure_unit_edit)
  // follow it.
  for (const auto& mirror : refreshed_enumerations(model_, unit))
    if (auto* other = changed.find(mirror)) other->value = to;
}

}  // namespace tolvis::config
