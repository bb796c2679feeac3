#include "tolvis/cli/device_status.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/format/text.h"
#include "protocol/status.h"
#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/config/download.h"

namespace tolvis::cli {

namespace {

constexpr std::int32_t status_command = 48;
constexpr std::size_t display_line = 21;  // characters of one line of the transmitter's display

constexpr const char* status_variables[] = {"device_status", "xmtr_specific_status_0", "xmtr_specific_status_1"};
constexpr const char* diagnostic_variables[] = {"diagnostic_code", "last_diagnostic"};

// The device's texts are packed ASCII: the only white space in them is blanks.
std::string trimmed(std::string_view text) { return std::string(platform::format::trimmed(text)); }

// Runs of blanks inside a line become one.
std::string single_blanks(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::info: break;
  }
  return "information";
}

std::string status_text(std::string_view variable, std::string_view device_text) {
  if (variable == "device_status") return trimmed(device_text);
  std::string joined;
  for (std::size_t at = 0; at < device_text.size(); at += display_line) {
    const auto line = single_blanks(trimmed(device_text.substr(at, display_line)));
    if (!line.empty()) joined += (joined.empty() ? "" : " / ") + line;
  }
  return joined;
}

Severity status_severity(std::string_view variable, std::int32_t bit, std::string_view text) {
  if (variable == "device_status") {
    if (bit == 0x80) return Severity::error;
    if (bit & 0x0F) return Severity::warning;
    return Severity::info;
  }
  if (variable == "diagnostic_code") return Severity::error;
  if (variable == "last_diagnostic") return Severity::info;
  if (contains(text, "ERROR")) return Severity::error;
  return Severity::warning;
}

std::vector<StatusCondition> decode_status_byte(std::string_view variable, host::IDDTypeSpec& bits, std::uint32_t value,
                                                tolvis::session::Language language) {
  std::vector<StatusCondition> set;
  std::uint32_t described = 0;
  for (const auto& entry : enum_entries(bits, language)) {
    const auto bit = static_cast<std::uint32_t>(entry.value);
    if (bit == 0 || !(value & bit)) continue;
    described |= bit;
    auto text = status_text(variable, entry.text);
    const auto severity = status_severity(variable, entry.value, text);
    if (text.empty()) text = "(the device description gives this bit no text)";
    set.push_back({std::string(variable), entry.value, std::move(text), severity});
  }
  // A bit that the description does not know at all is still told.
  for (std::uint32_t bit = 1; bit <= 0x80; bit <<= 1)
    if ((value & bit) && !(described & bit))
      set.push_back({std::string(variable), static_cast<std::int32_t>(bit),
                     "(a bit the device description does not know)", Severity::warning});
  return set;
}

bool DeviceStatus::healthy() const {
  return not_read.empty() && count(Severity::error) + count(Severity::warning) == 0;
}

std::size_t DeviceStatus::count(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(conditions.begin(), conditions.end(), [&](const auto& c) { return c.severity == severity; }));
}

void decode_conditions(const platform::hostlib::Model& model, tolvis::session::Language language,
                       DeviceStatus& status) {
  status.conditions.clear();
  const std::optional<std::uint8_t> bytes[] = {status.device_status, status.specific_0, status.specific_1};
  for (std::size_t i = 0; i < std::size(status_variables); ++i) {
    if (!bytes[i]) continue;
    const auto& variable = variable_named(model, status_variables[i]);
    if (!variable.type_spec) continue;
    for (auto& condition : decode_status_byte(status_variables[i], *variable.type_spec, *bytes[i], language))
      status.conditions.push_back(std::move(condition));
  }
  if (status.diagnostic_code && *status.diagnostic_code != 0)
    status.conditions.push_back({"diagnostic_code", static_cast<std::int32_t>(*status.diagnostic_code),
                                 "diagnostic code " + std::to_string(*status.diagnostic_code), Severity::error});
  if (status.last_diagnostic && *status.last_diagnostic != 0)
    status.conditions.push_back({"last_diagnostic", static_cast<std::int32_t>(*status.last_diagnostic),
                                 "last diagnostic code " + std::to_string(*status.last_diagnostic), Severity::info});
  if (status.security_locking && *status.security_locking == tolvis::config::lock_released)
    status.conditions.push_back(
        {tolvis::config::lock_register, static_cast<std::int32_t>(*status.security_locking),
         "the device's write protection is released (security_locking = " +
             std::to_string(tolvis::config::lock_released) +
             "), as a download leaves it while it writes; write the value it had before back with `tolvis write "
             "security_locking=VALUE` (command 145)",
         Severity::warning});
  std::stable_sort(status.conditions.begin(), status.conditions.end(),
                   [](const auto& a, const auto& b) { return a.severity > b.severity; });
}

DeviceStatus read_device_status(tolvis::session::DeviceSession& session) {
  DeviceStatus status;
  const auto result = session.exchange(status_command, 0);
  if (result.refused)
    throw tolvis::session::SessionError("command 48 refused: " + result.response_text + " (response code " +
                                        std::to_string(result.response_code) + ")");
  status.response_code = result.response_code;
  status.response_text = result.response_text;
  status.device_status = result.device_status;
  const auto& model = session.model();
  auto stored_byte = [&](const char* name) -> std::optional<std::uint8_t> {
    if (std::find(result.stored.begin(), result.stored.end(), name) == result.stored.end()) return std::nullopt;
    const auto value = variable_named(model, name).value;
    if (!value.is_numeric()) return std::nullopt;
    return static_cast<std::uint8_t>(value.to_number());
  };
  status.specific_0 = stored_byte("xmtr_specific_status_0");
  status.specific_1 = stored_byte("xmtr_specific_status_1");
  if (!status.specific_0 || !status.specific_1)
    status.not_read.push_back("command 48 did not bring the transmitter's status bytes");
  const char* const codes_read[] = {diagnostic_variables[0], diagnostic_variables[1], tolvis::config::lock_register};
  std::optional<std::uint32_t>* codes[] = {&status.diagnostic_code, &status.last_diagnostic, &status.security_locking};
  for (std::size_t i = 0; i < std::size(codes_read); ++i) {
    try {
      const auto value = session.read_again(codes_read[i]);
      if (value.is_numeric()) *codes[i] = static_cast<std::uint32_t>(value.to_number());
    } catch (const tolvis::session::SessionError& e) {
      status.not_read.push_back(std::string(codes_read[i]) + ": " + e.what());
    }
  }
  decode_conditions(model, session.language(), status);
  return status;
}

std::string status_summary(const DeviceStatus& status) {
  const auto errors = status.count(Severity::error), warnings = status.count(Severity::warning);
  if (errors + warnings == 0) return status.not_read.empty() ? "no errors or warnings" : "not fully read";
  std::string summary;
  if (errors) summary += std::to_string(errors) + (errors == 1 ? " error" : " errors");
  if (warnings)
    summary += (summary.empty() ? "" : ", ") + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  return summary + ": " + status.conditions.front().text;
}

namespace {

// The field device status bits (HART command summary, the status byte of
// every reply), with the words shown beside the values.
constexpr std::pair<std::uint8_t, const char*> status_bits[] = {
    {protocol::device_status::pv_out_of_limits, "PV out of limits"},
    {protocol::device_status::non_pv_out_of_limits, "non-PV out of limits"},
    {protocol::device_status::output_saturated, "loop current saturated"},
    {protocol::device_status::output_fixed, "loop current fixed"},
    {protocol::device_status::more_status, "more status available"},
    {protocol::device_status::cold_start, "cold start"},
    {protocol::device_status::config_changed, "configuration changed"},
    {protocol::device_status::malfunction, "device malfunction"},
};

}  // namespace

std::vector<std::string> device_status_words(std::uint8_t status) {
  std::vector<std::string> words;
  for (const auto& [bit, word] : status_bits)
    if (status & bit) words.emplace_back(word);
  return words;
}

bool status_questions_values(std::uint8_t status) {
  using namespace protocol::device_status;
  return (status & (pv_out_of_limits | output_saturated | output_fixed | malfunction)) != 0;
}

std::string device_status_line(std::uint8_t status) {
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", status);
  std::string line = std::string("device status ") + byte + ":";
  const auto words = device_status_words(status);
  for (std::size_t i = 0; i < words.size(); ++i) line += (i ? ", " : " ") + words[i];
  return words.empty() ? line + " no bits set" : line;
}

std::string device_status_note(std::uint8_t status) {
  return status == 0 ? std::string() : "  [" + device_status_line(status) + "]";
}

}  // namespace tolvis::cli
