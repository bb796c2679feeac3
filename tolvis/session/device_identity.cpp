#include "tolvis/session/device_identity.h"

#include <charconv>
#include <string_view>

#include <cstdio>
#include <set>

#include "tolvis/session/session_error.h"
#include "tolvis/session/value_text.h"

namespace tolvis::session {

namespace {

// The only code of the enumeration `name`, and its description. An item
// built again may list its entry again: one code is what counts.
std::pair<std::uint16_t, std::string> only_entry(const platform::hostlib::Model& model, const std::string& name,
                                                 Language language) {
  const auto item = model.kernel->find_built(name, host::kind_variable);
  const auto variable = item ? item->AsVariable() : nullptr;
  const auto type_desc = variable ? variable->TypeSpec() : nullptr;
  const auto count = type_desc ? type_desc->EnumValueCount() : 0;
  std::set<std::int64_t> codes;
  for (std::int32_t i = 0; i < count; ++i)
    if (const auto entry = type_desc->EnumValueAt(i)) codes.insert(entry->Value());
  if (codes.size() != 1)
    throw SessionError("the device description does not name one device: " + name + " has " +
                       std::to_string(codes.size()) + " codes, not 1");
  const auto value = *codes.begin();
  if (value < 0 || value > 0xFFFF) throw SessionError("the device description's " + name + " is no 16-bit code");
  return {static_cast<std::uint16_t>(value), enum_text(*type_desc, value, language)};
}

// The device revision the server states in its own name (what its kernel
// information calls ServerName, not the file on disk): device description
// files are named for the manufacturer, device type, device revision and
// description revision, two hex digits each ("..._R110e0101": 17, 14,
// revision 1, description 1). The description holds the revision nowhere
// else (`transmitter_revision` has no value of its own: once a device has
// answered command 0 it holds the device's). None when the name does not
// follow that form or names another device.
std::optional<std::uint8_t> revision_in_server_name(std::string_view name, std::uint16_t manufacturer,
                                                    std::uint16_t device_type) {
  const auto at = name.rfind("_R");
  if (at == std::string_view::npos || name.size() < at + 10) return std::nullopt;
  unsigned fields[4] = {};
  for (int i = 0; i < 4; ++i) {
    const auto digits = name.substr(at + 2 + 2 * i, 2);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 2, fields[i], 16);
    if (error != std::errc() || end != digits.data() + 2) return std::nullopt;
  }
  if (fields[0] != (manufacturer & 0xFFu) || fields[1] != (device_type & 0xFFu)) return std::nullopt;
  return static_cast<std::uint8_t>(fields[2]);
}

std::string hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

}  // namespace

bool DescribedDevice::covers(const protocol::DeviceIdentity& device) const {
  if (device.manufacturer != manufacturer) return false;
  const bool same_type =
      device.device_type == device_type ||
      (device_type <= 0xFF && device.expanded_device_type == ((manufacturer & 0xFF) << 8 | device_type));
  return same_type && (!device_revision || *device_revision == device.device_revision);
}

std::string DescribedDevice::text() const {
  return "the " + name + " (manufacturer " + std::to_string(manufacturer) + ", device type " +
         hex(device_type, device_type > 0xFF ? 4 : 2) +
         (device_revision ? ", device revision " + std::to_string(*device_revision) : std::string()) + ")";
}

DescribedDevice described_device(const platform::hostlib::Model& model, Language language,
                                 std::string_view server_name) {
  const auto [manufacturer, maker] = only_entry(model, "manufacturer_id", language);
  const auto [device_type, type_name] = only_entry(model, "device_type", language);
  return {manufacturer, device_type, revision_in_server_name(server_name, manufacturer, device_type),
          maker + " " + type_name};
}

std::string not_covered_text(const protocol::DeviceIdentity& found, const DescribedDevice& described) {
  return "the device is " + found.text() + ", not " + described.text() +
         " that this description serves; its universal values can still be read (tolvis list --universal)";
}

}  // namespace tolvis::session
