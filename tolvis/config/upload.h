// Taking a device's configuration into a dataset.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tolvis/config/dataset.h"
#include "tolvis/session/device_session.h"

namespace tolvis::config {

// The standard menu entry that names the menu of variables a host uploads
// (UPLOAD_MENU_DTM).
inline constexpr std::int32_t upload_menu_entry = 1;

// The variables of the upload menu that the device tells (write-only ones
// left out), in menu order.
std::vector<std::string> upload_variables(tolvis::session::DeviceSession& session);

// Reads every upload variable from the device, by the fewest commands (a
// reply that carries several of them serves them all), and makes the
// dataset: the device's identity from its answer to command 0 and its tag,
// the server's name and version, `time`, and per variable its value, unit
// code, label and displayed text. `progress` hears of the reads (done,
// total). A variable that cannot be read fails the upload (SessionError
// naming each), so that a dataset is never short of what it claims to hold.
Dataset upload(tolvis::session::DeviceSession& session, const std::string& time = utc_now(),
               const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// The dataset entry for a host value of the variable: raw value, unit code
// (the current value of its unit variable in `model`), label and text.
Entry make_entry(const platform::hostlib::Model& model, const std::string& name, const host::Value& value,
                 tolvis::session::Language language);

}  // namespace tolvis::config
