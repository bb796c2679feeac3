#include "tolvis/session/device_identity.h"

#include "tolvis/session/session_error.h"
#include "tolvis/session/value_text.h"

namespace tolvis::session {

namespace {

// The only entry of the enumeration `name`, and its description.
std::pair<std::uint8_t, std::string> only_entry(const platform::hostlib::Model& model, const std::string& name,
                                                Language language) {
  const auto item = model.kernel->find_built(name, host::kind_variable);
  const auto variable = item ? item->AsVariable() : nullptr;
  const auto type_desc = variable ? variable->TypeSpec() : nullptr;
  const auto count = type_desc ? type_desc->EnumValueCount() : 0;
  const auto entry = count == 1 ? type_desc->EnumValueAt(0) : nullptr;
  if (!entry)
    throw SessionError("the device description does not name one device: " + name + " has " + std::to_string(count) +
                       " entries, not 1");
  const auto value = entry->Value();
  if (value < 0 || value > 255) throw SessionError("the device description's " + name + " is no byte");
  return {static_cast<std::uint8_t>(value), enum_text(*type_desc, value, language)};
}

}  // namespace

DeviceIdentity described_identity(const platform::hostlib::Model& model, Language language) {
  const auto [manufacturer, maker] = only_entry(model, "manufacturer_id", language);
  const auto [device_type, type_name] = only_entry(model, "device_type", language);
  return {manufacturer, device_type, maker + " " + type_name};
}

}  // namespace tolvis::session
