// The device a loaded server describes, as command 0 identifies it: the
// manufacturer code and device type that the model's `manufacturer_id` and
// `device_type` enumerations hold as their only entries.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hostlib/model.h"
#include "tolvis/session/language.h"

namespace tolvis::session {

struct DeviceIdentity {
  std::uint8_t manufacturer = 0;
  std::uint8_t device_type = 0;
  std::string name;  // "Orvatek TENSIVO M": the entries' descriptions
};

// SessionError when the model does not name exactly one manufacturer and one
// device type.
DeviceIdentity described_identity(const platform::hostlib::Model& model, Language language);

}  // namespace tolvis::session
