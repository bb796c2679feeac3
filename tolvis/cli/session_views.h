// What the program shows of a working session with the device: live values,
// the upload of the configuration with its progress, and the outcome of a
// write.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "tolvis/cli/menu_view.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// The standard menu entry that names the menu of variables a host uploads.
inline constexpr std::int32_t upload_menu_entry = 1;

// Hears how far an upload has come: values done of total.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// A progress line on a terminal: "reading values 12/40, 3.2 s", written over
// itself with a carriage return and cleared at the end (total reached).
Progress progress_line(std::ostream& terminal);

// Reads the variables of the upload menu that this run has not read yet,
// each command (and element index) once, so that the attributes which follow
// other variables' values follow the device's (the display format of the
// measured value follows `format`); the variables' attributes are then built
// again. Values that cannot be read are left without (shown where asked
// for); returns how many variables the upload covers.
std::size_t upload(tolvis::session::DeviceSession& session, const Progress& progress = {});

// The readable variables that the menu tree under `menu` shows, each once.
std::vector<std::string> shown_variables(const platform::hostlib::Model& model, std::string_view menu,
                                         tolvis::session::Language language);

// The field device status bits of the replies that brought these values,
// together (0 for values no reply of this run brought).
std::uint8_t status_of_values(tolvis::session::DeviceSession& session, const std::vector<std::string>& names);

// Reads each variable from the device when it is first asked for in this
// run, with what its display depends on, then shows the host's value with
// its unit; a value that cannot be read shows why. (The device status of
// the replies goes once under the menu: `status_of_values`.) A write-only variable is
// not read: it shows what the host last wrote, if anything.
ValueText live_values(tolvis::session::DeviceSession& session);

// After a write or command whose answer was lost (`command`, sent once): the
// read-back decides. Reads again every value this run had read from the
// device and tells what the device holds: each value that changed with what
// it was, or that none did; a value that cannot be read again says why.
void read_back_after_lost_answer(std::ostream& out, tolvis::session::DeviceSession& session, std::int32_t command);

// Writes one value and reports it: what was written with which command, what
// the device was asked again afterwards and what each of those replies
// brought, and the value the host now holds. Returns false when the device
// refused the write (the report says why); SessionError for a value the
// session refuses or a device that does not answer.
bool write_and_report(std::ostream& out, tolvis::session::DeviceSession& session, const std::string& variable,
                      const std::string& text);

}  // namespace tolvis::cli
