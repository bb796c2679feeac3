// What the program shows of a working session with the device: live values
// and the outcome of a write.
#pragma once

#include <ostream>
#include <set>
#include <string>

#include "tolvis/cli/menu_view.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// The standard menu entry that names the menu of variables a host uploads.
inline constexpr std::int32_t upload_menu_entry = 1;

// Reads the variables of the upload menu from the device, as a frame
// application does when it connects, so that the attributes which follow
// other variables' values follow the device's (the display format of the
// measured value follows `format`); the variables' attributes are then built
// again. Values that cannot be read are left without; returns the names read.
std::set<std::string> upload(tolvis::session::DeviceSession& session);

// Reads each variable from the device when it is first asked for (unless it
// is among `fresh`), then shows the host's value with its unit; a value that
// cannot be read shows why. A write-only variable is not read: it shows what
// the host last wrote, if anything.
ValueText live_values(tolvis::session::DeviceSession& session, std::set<std::string> fresh = {});

// Writes one value and reports it: what was written with which command, what
// the device was asked again afterwards, and the value the host now holds.
// Returns false when the device refused the write (the report says why);
// SessionError for a value the session refuses or a device that does not
// answer.
bool write_and_report(std::ostream& out, tolvis::session::DeviceSession& session, const std::string& variable,
                      const std::string& text);

}  // namespace tolvis::cli
