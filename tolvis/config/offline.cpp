#include "tolvis/config/offline.h"

#include "host/variables.h"
#include "platform/hostlib/items.h"
#include "tolvis/config/model_check.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/value_text.h"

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
  return shown_value(model_, name, checked_value(model_, *entry), entry->unit, language_);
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
    values.emplace_back(name, tolvis::session::parse_value(name, *type_desc, text));
  }
  Dataset changed = dataset_;
  for (const auto& [name, value] : values) {
    auto& entry = *changed.find(name);
    entry.value = raw_value(value);
    if (name == "tag") changed.device.tag = entry.value.get<std::string>();
    if (!value.is_numeric()) continue;
    const auto code = static_cast<std::int64_t>(value.to_number());
    bool is_unit = false;
    // The values expressed in a unit written keep their numbers in the new one.
    for (auto& other : changed.variables)
      if (other.unit && unit_variable(model_, other.name) == name) {
        other.unit = code;
        is_unit = true;
      }
    // The enumerations through which the device reports the same unit (read
    // again when it is written: pressure_unit beside pressure_unit_edit)
    // follow it.
    if (is_unit)
      for (const auto& mirror : refreshed_enumerations(model_, name))
        if (auto* other = changed.find(mirror)) other->value = code;
  }
  Dataset previous = std::move(dataset_);
  dataset_ = std::move(changed);
  set_host_values();
  // The texts for people follow the new values, units and display formats.
  for (auto& entry : dataset_.variables)
    entry.text = shown_value(model_, entry.name, checked_value(model_, entry), entry.unit, language_);
  try {
    write_atomically(file_, dataset_text(dataset_));
  } catch (...) {
    dataset_ = std::move(previous);
    set_host_values();
    throw;
  }
}

}  // namespace tolvis::config
