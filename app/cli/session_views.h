// What the program shows of a working session with the device: live values
// and the outcome of writes and exchanges.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/menu_view.h"
#include "app/host/device_session.h"

namespace tolvis_cli {

// Reads each variable from the device when it is first asked for, then shows
// the host's value with its unit; a value that cannot be read shows why.
// Each call gives a fresh reading.
ValueText live_values(host_app::DeviceSession& session);

// A response code that the command's description lists as an error, or does
// not list at all; warnings and success are not.
bool is_error_response(host_app::DeviceSession& session, const host_app::ExchangeResult& result);

// Writes one value and reports what was written and what was read again.
// Returns false when the device answered an exchange with an error code;
// SessionError for a value the session refuses or a device that does not
// answer.
bool write_and_report(std::ostream& out, host_app::DeviceSession& session, const std::string& variable,
                      const std::string& text);

// A variable that the user may change: its handling allows writing.
bool is_writable(const platform::hart::Model& model, const std::string& variable);

}  // namespace tolvis_cli
