#include "tolvis/config/upload.h"

#include "host/server.h"
#include "platform/hostlib/items.h"
#include "tolvis/config/model_check.h"

namespace tolvis::config {

namespace {

using tolvis::session::DeviceSession;
using tolvis::session::SessionError;

std::int64_t identity_value(DeviceSession& session, const std::string& name) {
  auto value = model_variable(session.model(), name)->Value();
  if (value.is_empty()) value = session.read(name);
  if (!value.is_numeric()) throw SessionError(name + ": the device gave no number");
  return static_cast<std::int64_t>(value.to_number());
}

}  // namespace

std::vector<std::string> upload_variables(DeviceSession& session) {
  const auto& kernel_information = session.server().kernel_information;
  if (!kernel_information) throw SessionError("the server names no upload menu");
  const auto menu = kernel_information->StdMenuEntry(upload_menu_entry);
  if (menu.empty() || !session.model().component_model->item_table->find(menu, host::kind_menu))
    throw SessionError("the server names no upload menu");
  std::vector<std::string> names;
  for (auto& name : menu_variables(session.model(), menu))
    if (is_readable(session.model(), name)) names.push_back(std::move(name));
  return names;
}

Entry make_entry(const platform::hostlib::Model& model, const std::string& name, const host::Value& value,
                 tolvis::session::Language language) {
  Entry entry;
  entry.name = name;
  entry.value = raw_value(value);
  if (const auto unit = unit_variable(model, name); !unit.empty())
    if (const auto unit_value = model_variable(model, unit)->Value(); unit_value.is_numeric())
      entry.unit = static_cast<std::int64_t>(unit_value.to_number());
  entry.label = label_of(model, name, language);
  // The file's text is read by machines too: always the decimal point.
  entry.text = shown_value(model, name, value, entry.unit, language, tolvis::values::DecimalMark::point);
  return entry;
}

Dataset upload(DeviceSession& session, const std::string& time,
               const std::function<void(std::size_t, std::size_t)>& progress) {
  const auto names = upload_variables(session);
  const auto unread = session.upload(names, progress);
  std::string failed;
  for (const auto& name : names)
    if (const auto reason = unread.find(name); reason != unread.end()) failed += "\n  " + name + ": " + reason->second;
  if (!failed.empty()) throw SessionError("the upload is incomplete: these values could not be read:" + failed);

  const auto& model = session.model();
  // Attributes built before followed the values the host had then (the
  // display format follows `format`); they follow the device's now.
  for (const auto& item : model.component_model->item_table->items)
    if (const auto* object = dynamic_cast<const platform::hostlib::ItemObject*>(item.get());
        object && object->built && object->kind() == host::kind_variable)
      model.kernel->rebuild(item);
  Dataset dataset;
  dataset.device.manufacturer = identity_value(session, "manufacturer_id");
  dataset.device.device_type = identity_value(session, "device_type");
  dataset.device.device_revision = identity_value(session, "transmitter_revision");
  dataset.device.device_id = identity_value(session, "device_id");
  auto tag = model_variable(model, "tag")->Value();
  if (tag.is_empty()) tag = session.read("tag");
  dataset.device.tag = raw_value(tag).is_string() ? raw_value(tag).get<std::string>() : std::string();
  dataset.server_name = session.server().kernel_information->ServerName();
  dataset.server_version = session.server().kernel_information->GetLocalVersion();
  dataset.time = time;
  for (const auto& name : names)
    dataset.variables.push_back(make_entry(model, name, model_variable(model, name)->Value(), session.language()));
  return dataset;
}

}  // namespace tolvis::config
