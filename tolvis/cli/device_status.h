// The device's status as command 48 reports it: the standard device-status
// bits of the reply's second status byte, the transmitter's own status bytes
// (`xmtr_specific_status_0`, `xmtr_specific_status_1`), and its diagnostic
// codes, each set bit told with the device description's own text and
// sorted by severity.
//
// Severity: of the standard bits, a malfunction is an error; a process or
// output outside its limits, a saturated or fixed output are warnings; cold
// start, configuration changed and "more status available" are information
// (the last one points at command 48, whose bits are listed anyway). The
// transmitter's own texts end in "ERROR NO. n" or "WARNING NO. n", and say
// so themselves; a set bit the description gives no text is a warning. A
// diagnostic code other than 0 is an error (the transmitter drives its
// output to the alarm current); the last diagnostic is information.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/language.h"

namespace tolvis::cli {

enum class Severity { info, warning, error };
std::string_view severity_name(Severity severity);  // "information", "warning", "error"

struct StatusCondition {
  std::string variable;  // the status variable, or the diagnostic variable
  std::int32_t bit = 0;  // the bit; the code for a diagnostic
  std::string text;      // the device's text, its display lines joined by " / "
  Severity severity = Severity::info;
};

// The device's text for a set bit of one of the status variables: the
// transmitter's 21-character display lines joined by " / ", blanks trimmed.
std::string status_text(std::string_view variable, std::string_view device_text);
Severity status_severity(std::string_view variable, std::int32_t bit, std::string_view text);

// The set bits of `value`, by the bit enumeration of the status variable, in
// the description's order.
std::vector<StatusCondition> decode_status_byte(std::string_view variable, host::IDDTypeSpec& bits, std::uint32_t value,
                                                tolvis::session::Language language);

struct DeviceStatus {
  std::uint8_t response_code = 0;
  std::string response_text;
  std::uint8_t device_status = 0;
  std::optional<std::uint8_t> specific_0, specific_1;  // unset when the reply lacked them
  // The diagnostic codes; unset when they could not be read (`not_read` says why).
  std::optional<std::uint32_t> diagnostic_code, last_diagnostic;
  // The lock register: a released lock (a download that did not finish)
  // is a warning.
  std::optional<std::uint32_t> security_locking;
  std::vector<std::string> not_read;
  std::vector<StatusCondition> conditions;  // errors first, then warnings, then information

  // Nothing that needs attention: no error, no warning, everything read.
  bool healthy() const;
  std::size_t count(Severity severity) const;
};

// Sends command 48, decodes its status bytes and reads the two diagnostic
// codes and the lock register. Throws SessionError when command 48 fails.
DeviceStatus read_device_status(tolvis::session::DeviceSession& session);

// The conditions from the bytes and codes given, sorted by severity; what
// read_device_status does after the exchanges.
void decode_conditions(const platform::hostlib::Model& model, tolvis::session::Language language, DeviceStatus& status);

// The field device status bits set in a reply's status byte, by name ("PV
// out of limits", "loop current fixed", ...), lowest bit first.
std::vector<std::string> device_status_words(std::uint8_t status);
// Whether the status byte calls the values shown with it into question: PV
// out of limits, loop current fixed or saturated, a malfunction. "More
// status available" and "configuration changed" alone do not.
bool status_questions_values(std::uint8_t status);
// "device status 0x11: PV out of limits, more status available".
std::string device_status_line(std::uint8_t status);
// "  [device status 0x11: PV out of limits, more status available]", or
// nothing for a status without bits.
std::string device_status_note(std::uint8_t status);


// One line: "no conditions", or the counts and the first error's text.
std::string status_summary(const DeviceStatus& status);

}  // namespace tolvis::cli
