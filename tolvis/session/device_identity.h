// The device a loaded description serves, as command 0 identifies it: the
// manufacturer code and device type that the model's `manufacturer_id` and
// `device_type` enumerations hold as their only entries, and the device
// revision that the server states in its own name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hostlib/model.h"
#include "protocol/identity.h"
#include "tolvis/session/language.h"

namespace tolvis::session {

struct DescribedDevice {
  std::uint16_t manufacturer = 0;
  std::uint16_t device_type = 0;
  std::optional<std::uint8_t> device_revision;  // none: the description does not say
  std::string name;                             // "Orvatek TENSIVO M": the entries' descriptions

  // The device is this one: the same manufacturer and device type (an
  // expanded device type of revision 7 counts when it is the manufacturer's
  // code then the type), and the revision when the description gives one.
  bool covers(const protocol::DeviceIdentity& device) const;
  // "the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)"
  std::string text() const;
};

// The manufacturer and device type from the model's enumerations, the
// device revision from the server's own name (`server_name`, its kernel
// information's ServerName: "..._R<mm><tt><rr><dd>" in hex), when that name
// gives one for the same device. SessionError when the model does not name
// exactly one manufacturer and one device type.
DescribedDevice described_device(const platform::hostlib::Model& model, Language language,
                                 std::string_view server_name = {});

// Refusing description work on a device the description does not cover:
// "the device is <found>, not <described> that this description serves".
std::string not_covered_text(const protocol::DeviceIdentity& found, const DescribedDevice& described);

}  // namespace tolvis::session
