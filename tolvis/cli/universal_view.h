// The universal values of any HART device, read through the universal
// commands (1, 2, 3, 12, 13, 15, 20, 48) without its description: what
// `read` and `status` show of a device the loaded description does not
// cover, and of names the description does not have; `list --universal`.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// The names go through the universal commands: one is not a variable of
// the description but a universal value, or the device (identified here
// when needed) is not the one the description serves and every name is
// a universal value.
bool reads_universally(tolvis::session::DeviceSession& session, const std::vector<std::string>& names);

// Reads the names, each command once, and prints "name = value unit" (or
// JSON); on a covered device a name the description has is read by the
// description. UserError for a name that is neither, a description name on
// a device the description does not cover (naming both identities), a
// command the device does not implement (response code 64) or refuses.
int read_universal(tolvis::session::DeviceSession& session, const std::vector<std::string>& names, bool json,
                   std::ostream& out);

// The device's identity and status through commands 0 and 48: what
// `status` shows of a device the description does not cover (JSON: device,
// device_status, additional_status as hex, response_code).
int universal_status(tolvis::session::DeviceSession& session, std::ostream& out, bool json);

// The symbol of a unit code of the replies ("kPa", "mA", "%"), or
// "(unit code N)" for a code not known here.
std::string unit_symbol(std::uint32_t code);

// `list --universal`: every universal value with its command and meaning.
int list_universal(std::ostream& out, bool json);

}  // namespace tolvis::cli
