#include "sim/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/format/text.h"
#include "sim/pressure_units.h"

namespace sim {

namespace {

using platform::format::same_ignoring_case;
using platform::format::trimmed;

// --- settings

struct SettingHelp {
  const char* form;
  std::string meaning;
};

// clang-format off
const SettingHelp setting_help[] = {
    {"write_protect=on|off", "write protection (the lock register), or released"},
    {"pressure=VALUE UNIT", "the pressure applied at the sensor, e.g. 'pressure=1.5 bar'"},
    {"response.N=CODE|off", "command N answers with response code CODE (0-255) and no data"},
    {"silent.N=on|off", "command N is not answered (silent=on: no command is)"},
    {"checksum.N=bad|good", "command N is answered with a corrupted check byte (checksum=bad: every one)"},
    {"comm_error=BITS|off", "every request is answered with these communication error bits, e.g. 0x08"},
    {"polling_address=N", "0-15; other than 0 fixes the loop current at 4 mA (multidrop)"},
    {"request_preambles=N", "the preambles the device asks a host for (command 0), " + protocol::preambles_range_text("-")},
    {"response_preambles=N", "the preambles the device sends, " + protocol::preambles_range_text("-")},
    {"tag=TEXT", "the tag, up to 8 characters"},
    {"universal_revision=N", "5-7: pretend to be another maker's device of this revision (universal commands only)"},
    {"manufacturer=N", "the pretended manufacturer code (above 255 with universal_revision=7)"},
    {"device_type=N", "the pretended device type (expanded, 16 bits, with universal_revision=7)"},
};
// clang-format on

[[noreturn]] void refuse(std::string_view setting, const std::string& why) {
  throw SettingError("--sim " + std::string(setting) + ": " + why);
}

// A whole number in decimal or, with 0x, hexadecimal, from low to high.
std::uint32_t number_in(std::string_view setting, std::string_view text, std::uint32_t low, std::uint32_t high) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    refuse(setting, "expected a number from " + std::to_string(low) + " to " + std::to_string(high));
  return value;
}

bool on_off(std::string_view setting, std::string_view value, std::string_view on, std::string_view off) {
  if (value == on) return true;
  if (value == off) return false;
  refuse(setting, "expected " + std::string(on) + " or " + std::string(off));
}

// "1.5 bar", "1.5bar", "-200 mbar": the value in pascal.
double pressure_in(std::string_view setting, std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value))
    refuse(setting, "expected a pressure with its unit, e.g. 'pressure=1.5 bar'");
  const auto symbol = trimmed(std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end)));
  std::string known;
  for (const auto& unit : pressure_units) {
    if (same_ignoring_case(unit.symbol, symbol)) return value * unit.pascal;
    known += (known.empty() ? "" : ", ") + std::string(unit.symbol);
  }
  if (symbol.empty()) refuse(setting, "the pressure needs its unit (one of " + known + ")");
  refuse(setting, "unknown pressure unit '" + std::string(symbol) + "' (one of " + known + ")");
}

}  // namespace

namespace {

// Pretending to be another maker's device: universal_revision 5 to 7, and
// the codes that revision can carry (8 bits before 7, 16 from 7 on).
void pretend(std::string_view setting, std::string_view base, std::string_view value, Transmitter& device) {
  auto& faults = device.faults();
  auto pretence = faults.pretence.value_or(
      Pretence{device.state().universal_revision, device.state().manufacturer, device.state().device_type});
  if (base == "universal_revision")
    pretence.universal_revision = static_cast<std::uint8_t>(number_in(setting, value, 5, 7));
  else
    (base == "manufacturer" ? pretence.manufacturer : pretence.device_type) =
        static_cast<std::uint16_t>(number_in(setting, value, 0, 0xFFFF));
  if (pretence.universal_revision < 7 && (pretence.manufacturer > 0xFF || pretence.device_type > 0xFF))
    refuse(setting, "a manufacturer or device type above 255 needs universal_revision=7");
  faults.pretence = pretence;
}

}  // namespace

void apply_setting(Transmitter& device, std::string_view setting) {
  const auto equals = setting.find('=');
  if (equals == std::string_view::npos) refuse(setting, "expected NAME=VALUE");
  const auto name = trimmed(setting.substr(0, equals));
  const auto value = trimmed(setting.substr(equals + 1));
  if (value.empty()) refuse(setting, "the value is missing");
  auto& state = device.state();
  auto& faults = device.faults();

  // NAME.N: a setting of one command.
  std::string_view base = name;
  std::optional<std::uint8_t> command;
  if (const auto dot = name.find('.'); dot != std::string_view::npos) {
    base = name.substr(0, dot);
    command = static_cast<std::uint8_t>(number_in(setting, name.substr(dot + 1), 0, 255));
  }
  const bool per_command = base == "response" || base == "silent" || base == "checksum";
  if (command && !per_command) refuse(setting, "'" + std::string(base) + "' takes no command number");

  if (base == "write_protect") {
    state.lock_value = on_off(setting, value, "on", "off") ? lock::write_protected : lock::released;
  } else if (base == "pressure") {
    state.applied_pa = pressure_in(setting, value);
  } else if (base == "response") {
    if (!command) refuse(setting, "name the command: response.N=CODE, e.g. response.1=8");
    if (value == "off")
      faults.response_codes.erase(*command);
    else
      faults.response_codes[*command] = static_cast<std::uint8_t>(number_in(setting, value, 0, 255));
  } else if (base == "silent") {
    const bool silent = on_off(setting, value, "on", "off");
    if (!command)
      faults.no_answer = silent;
    else if (silent)
      faults.silent_commands.insert(*command);
    else
      faults.silent_commands.erase(*command);
  } else if (base == "checksum") {
    const bool bad = on_off(setting, value, "bad", "good");
    if (!command)
      faults.wrong_check_byte = bad;
    else if (bad)
      faults.bad_check_commands.insert(*command);
    else
      faults.bad_check_commands.erase(*command);
  } else if (base == "comm_error") {
    if (value == "off")
      faults.communication_error.reset();
    else
      faults.communication_error = static_cast<std::uint8_t>(number_in(setting, value, 1, 0x7F));
  } else if (base == "universal_revision" || base == "manufacturer" || base == "device_type") {
    pretend(setting, base, value, device);
  } else if (base == "polling_address") {
    state.polling_address = static_cast<std::uint8_t>(number_in(setting, value, 0, 15));
    if (device.multidrop()) state.fixed_current_ma.reset();
  } else if (base == "request_preambles") {
    state.request_preambles =
        static_cast<std::uint8_t>(number_in(setting, value, protocol::min_preambles, protocol::max_preambles));
  } else if (base == "response_preambles") {
    state.response_preambles =
        static_cast<std::uint8_t>(number_in(setting, value, protocol::min_preambles, protocol::max_preambles));
  } else if (base == "tag") {
    protocol::Bytes packed;
    try {
      protocol::put_packed_ascii(packed, value, 8);
    } catch (const protocol::EncodingError& e) {
      refuse(setting, e.what());
    }
    state.tag = protocol::get_packed_ascii(packed);
    while (!state.tag.empty() && state.tag.back() == ' ') state.tag.pop_back();
  } else {
    std::string known;
    for (const auto& s : setting_help) {
      const std::string_view form = s.form;
      known += (known.empty() ? "" : ", ") + std::string(form.substr(0, form.find_first_of(".=")));
    }
    refuse(setting, "unknown setting '" + std::string(base) + "' (known: " + known + ")");
  }
}

void apply_settings(Transmitter& device, const std::vector<std::string>& settings) {
  for (const auto& setting : settings) apply_setting(device, setting);
}

std::string settings_help() {
  std::string text;
  for (const auto& s : setting_help) {
    std::string form = s.form;
    form.resize(std::max<std::size_t>(form.size() + 2, 24), ' ');
    text += form + s.meaning + '\n';
  }
  return text;
}

}  // namespace sim
