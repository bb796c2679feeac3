// The host's values of the device's variables in one run: where each came
// from (which exchange of this run, or the host itself), which are fresh, and
// how each is shown with its display format and unit.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hostlib/model.h"
#include "tolvis/codec/codec.h"
#include "tolvis/session/language.h"

namespace tolvis::session {

// Where the host's value of a variable came from in this run.
struct Freshness {
  enum class Source {
    none,    // the host holds no value from this run
    device,  // a reply of this run brought it
    host,    // the host set it itself (an index variable, a method's saved value)
    stale,   // it came from the device, but the device said no more about it since (a warning without data, a
             // request to read again)
  };
  Source source = Source::none;
  std::uint64_t exchange = 0;  // the exchange of this run that brought it (device)
  std::int32_t command = -1;   // the command of that exchange (device)
  // The field device status byte of that reply (device), shown beside the
  // value: PV out of limits, loop current fixed or saturated, ...
  std::optional<std::uint8_t> device_status = {};
};

class HostValues {
 public:
  // `model` must outlive this object.
  HostValues(const platform::hostlib::Model& model, Language language);

  // The model's variable; SessionError for a name that is no variable.
  host::Ptr<host::IDDVariable> variable(const std::string& name);
  host::Value value(const std::string& name);

  // Values a reply brought, from exchange `exchange` of command `command`.
  void store_reply(const std::vector<tolvis::codec::FieldValue>& values, std::uint64_t exchange, std::int32_t command);
  // A value the host sets itself.
  void store_own(const std::string& name, const host::Value& value);
  // The device did not answer for these: their values are kept but no longer
  // count as read in this run.
  void mark_stale(const std::vector<std::string>& names);
  // Every value read so far counts as old: the next look reads again.
  void mark_all_stale();

  Freshness freshness(const std::string& name) const;
  // Read from the device in this run, or set by the host: needs no exchange.
  bool is_fresh(const std::string& name) const;

  // The variable's attributes as the server builds them now: some follow
  // other variables' values (a display format, the handling of a locked
  // variable), so a fresh object is asked each time.
  host::Ptr<host::IDDVariable> attributes(const std::string& name);
  // The variables whose values the server consulted while building the
  // variable's attributes (the `format` that selects a display format), and
  // the variables that may hold its unit: what its display depends on.
  std::vector<std::string> display_dependencies(const std::string& name);
  // The variables that may hold the unit of `name`: the unit variable of a
  // unit relation naming it, and the enumerations that a refresh relation
  // reads again when that unit variable is written (the device reports the
  // same unit through them). Whichever the host heard of last is the unit.
  const std::vector<std::string>& unit_variables(const std::string& name);

  // The host's value of the variable shown in its display format or as its
  // enumeration text, with its unit; "(no value)" before the host has one.
  std::string show(const std::string& name);
  // The same for a value the variable had at some point (e.g. what one
  // exchange brought).
  std::string show(const std::string& name, const host::Value& value);

  // The value that `text` stands for, checked against the variable's type,
  // limits and enumeration as the server describes them now; SessionError
  // says what does not fit.
  host::Value parse(const std::string& name, std::string_view text);

 private:
  const platform::hostlib::Model& model_;
  Language language_;
  std::map<std::string, Freshness> freshness_;
  std::map<std::string, std::vector<std::string>> units_;
  // When the session last stored each variable, by a running count: the
  // freshest unit variable gives the unit.
  std::map<std::string, std::uint64_t> stored_at_;
  std::uint64_t stores_ = 0;
};

}  // namespace tolvis::session
