// A dataset against the device model: which variables it may hold, what their
// values mean, how they are shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "platform/hostlib/model.h"
#include "tolvis/config/dataset.h"
#include "tolvis/session/language.h"
#include "tolvis/values/text.h"

namespace tolvis::config {

// The lock value that the download hooks save, release and put back; a
// dataset keeps it, a download never writes it.
inline constexpr std::string_view lock_variable = "security_locking";

// The menu of the variables a dataset holds: the upload menu, which the
// server's standard menu entry 1 names.
inline constexpr std::string_view upload_menu = "UPLOAD_MENU_DTM";

// The variable's host object, its attributes built; null when the model has
// no variable of that name.
host::Ptr<host::IDDVariable> model_variable(const platform::hostlib::Model& model, std::string_view name);

// The value for a dataset: values::value_json, texts without the blanks that
// fill their field.
Json raw_value(const host::Value& value);

// The host value that the entry's raw value stands for, checked as a typed
// value is (type, limits, enumeration, text length, date). Throws
// tolvis::session::SessionError naming the variable and the reason.
host::Value checked_value(const platform::hostlib::Model& model, const Entry& entry);

// Checks the dataset against the model: the device it was taken from (the
// manufacturer and device type this server describes), every variable known
// and one of the upload menu (no host-only variable reaches the device
// through a dataset), every value fitting its variable, and every "unit" of a
// value that follows a unit variable a code of that variable's enumeration
// and the one the dataset's own unit variable holds (the device takes the
// numbers in its unit, whatever the file says). Throws DatasetError listing
// the problems at once.
void check_dataset(const Dataset& dataset, const platform::hostlib::Model& model);

// The user may change the variable and a command of the device writes it,
// and it is not the lock: the variables that a download writes and a
// comparison compares.
bool is_configuration(const platform::hostlib::Model& model, std::string_view name);
bool is_readable(const platform::hostlib::Model& model, std::string_view name);

// The variables of the menu, in menu order, each once (sub-menus are not
// entered).
std::vector<std::string> menu_variables(const platform::hostlib::Model& model, std::string_view menu);

// The variable whose enumeration gives the unit of `name` (by a unit
// relation); empty when none does.
std::string unit_variable(const platform::hostlib::Model& model, std::string_view name);

// The values that follow the unit held by `unit` (the dependents of its unit
// relations): a device that changes the unit converts them.
std::vector<std::string> unit_dependents(const platform::hostlib::Model& model, std::string_view unit);

// The enumerations that the device reports anew when `name` is written (the
// dependents of refresh relations it triggers).
std::vector<std::string> refreshed_enumerations(const platform::hostlib::Model& model, std::string_view name);

// The unit's text: the variable's constant unit, or the description of `unit`
// in the unit variable's enumeration; empty when there is none.
std::string unit_text(const platform::hostlib::Model& model, std::string_view name, std::optional<std::int64_t> unit,
                      tolvis::session::Language language);

// The value with its unit: "0.4 s", "2.5000 bar", "MAX"; numbers with
// `mark` (the point in a dataset's "text", the language's mark on a screen).
std::string shown_value(const platform::hostlib::Model& model, std::string_view name, const host::Value& value,
                        std::optional<std::int64_t> unit, tolvis::session::Language language, values::DecimalMark mark);

// The variable's label in the language; the name when it has none.
std::string label_of(const platform::hostlib::Model& model, std::string_view name, tolvis::session::Language language);

// The variables ordered so that each comes after those it depends on: a unit
// variable before the values expressed in it, a variable whose writing makes
// the device change others (a refresh relation's trigger) before those
// others. Otherwise the given order is kept.
std::vector<std::string> dependency_order(const platform::hostlib::Model& model, std::vector<std::string> names);

}  // namespace tolvis::config
