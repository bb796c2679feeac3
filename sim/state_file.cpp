// The simulated transmitter's state file: the state and faults as JSON,
// read strictly, written atomically, and kept under a lock while the device
// answers (declared in sim/settings.h).
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <type_traits>

#include "platform/system/system.h"
#include "sim/settings.h"

namespace sim {

namespace {

using nlohmann::json;

constexpr const char* state_format = "tolvis simulated transmitter state 1";
constexpr std::uintmax_t max_state_file_bytes = 1 << 20;

// Every member of the device's state, by the name it has in the file.
template <class State, class Visit>
void each_field(State& s, Visit&& visit) {
  visit("manufacturer", s.manufacturer);
  visit("device_type", s.device_type);
  visit("device_id", s.device_id);
  visit("request_preambles", s.request_preambles);
  visit("universal_revision", s.universal_revision);
  visit("device_revision", s.device_revision);
  visit("software_revision", s.software_revision);
  visit("hardware_revision", s.hardware_revision);
  visit("physical_signaling", s.physical_signaling);
  visit("flags", s.flags);
  visit("private_label", s.private_label);
  visit("polling_address", s.polling_address);
  visit("response_preambles", s.response_preambles);
  visit("tag", s.tag);
  visit("message", s.message);
  visit("descriptor", s.descriptor);
  visit("date", s.date);
  visit("final_assembly", s.final_assembly);
  visit("user_text", s.user_text);
  visit("applied_pa", s.applied_pa);
  visit("noise_pa", s.noise_pa);
  visit("upper_sensor_limit_pa", s.upper_sensor_limit_pa);
  visit("lower_sensor_limit_pa", s.lower_sensor_limit_pa);
  visit("minimum_span_pa", s.minimum_span_pa);
  visit("sensor_serial", s.sensor_serial);
  visit("sensor_serial_matrix", s.sensor_serial_matrix);
  visit("serial_number", s.serial_number);
  visit("instrument_and_software", s.instrument_and_software);
  visit("unit", s.unit);
  visit("lower_range_pa", s.lower_range_pa);
  visit("upper_range_pa", s.upper_range_pa);
  visit("bias_pa", s.bias_pa);
  visit("damping_s", s.damping_s);
  visit("cal_low_raw_pa", s.cal_low_raw_pa);
  visit("cal_low_true_pa", s.cal_low_true_pa);
  visit("cal_high_raw_pa", s.cal_high_raw_pa);
  visit("cal_high_true_pa", s.cal_high_true_pa);
  visit("alarm_selection", s.alarm_selection);
  visit("current_low_limit", s.current_low_limit);
  visit("transfer_function", s.transfer_function);
  visit("fixed_current_ma", s.fixed_current_ma);
  visit("simulation_on", s.simulation_on);
  visit("simulation_current_ma", s.simulation_current_ma);
  visit("last_diagnostic", s.last_diagnostic);
  visit("sensor_table", s.sensor_table);
  visit("sensor_table_index", s.sensor_table_index);
  visit("default_values", s.default_values);
  visit("lock_value", s.lock_value);
  visit("burst_command", s.burst_command);
  visit("burst_mode", s.burst_mode);
  visit("config_changed", s.config_changed);
  visit("cold_start", s.cold_start);
}

template <class Faults, class Visit>
void each_fault(Faults& f, Visit&& visit) {
  visit("silent", f.no_answer);
  visit("wrong_check_byte", f.wrong_check_byte);
  visit("communication_error", f.communication_error);
  visit("response_codes", f.response_codes);
  visit("silent_commands", f.silent_commands);
  visit("bad_check_commands", f.bad_check_commands);
}

// --- to JSON

// Written in the order of the state's members.
using ordered = nlohmann::ordered_json;

template <class T>
ordered to_json_value(const T& v) {
  if constexpr (std::is_same_v<T, protocol::Date>) {
    return ordered{{"day", v.day}, {"month", v.month}, {"year", v.year}};
  } else if constexpr (std::is_same_v<T, std::optional<float>> || std::is_same_v<T, std::optional<std::uint8_t>>) {
    return v ? ordered(*v) : ordered(nullptr);
  } else if constexpr (std::is_same_v<T, std::map<std::uint8_t, std::uint8_t>>) {
    ordered object = ordered::object();
    for (const auto& [command, code] : v) object[std::to_string(command)] = code;
    return object;
  } else {
    return ordered(v);
  }
}

// --- from JSON, strictly

struct Reader {
  std::string where;  // "state.tag"

  [[noreturn]] void wrong(const std::string& expected) const { throw StateFileError(where + ": expected " + expected); }

  template <class T>
  T integer(const json& v, std::int64_t low, std::int64_t high) const {
    if (!v.is_number_integer()) wrong("a whole number");
    const auto n = v.is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                v.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                                          : v.get<std::int64_t>();
    if (n < low || n > high) wrong("a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<T>(n);
  }

  template <class T>
  void read(const json& v, T& out) const {
    if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_boolean()) wrong("true or false");
      out = v.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
      out = integer<T>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    } else if constexpr (std::is_floating_point_v<T>) {
      // A double too large for a float has no float.
      if (!v.is_number()) wrong("a number");
      const auto number = v.get<double>();
      if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<T>::max())
        wrong(sizeof(T) < sizeof(double) ? "a number a float can hold" : "a finite number");
      out = static_cast<T>(number);
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) wrong("a text");
      out = v.get<std::string>();
    } else if constexpr (std::is_same_v<T, protocol::Date>) {
      if (!v.is_object() || v.size() != 3 || !v.contains("day") || !v.contains("month") || !v.contains("year"))
        wrong("a date {\"day\", \"month\", \"year\"}");
      out.day = integer<int>(v["day"], 1, 31);
      out.month = integer<int>(v["month"], 1, 12);
      out.year = integer<int>(v["year"], 1900, 2155);
    } else if constexpr (std::is_same_v<T, std::optional<float>> || std::is_same_v<T, std::optional<std::uint8_t>>) {
      if (v.is_null()) {
        out.reset();
      } else {
        typename T::value_type inner{};
        read(v, inner);
        out = inner;
      }
    } else if constexpr (std::is_same_v<T, std::array<std::uint16_t, 11>>) {
      if (!v.is_array() || v.size() != out.size()) wrong("a list of " + std::to_string(out.size()) + " numbers");
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = integer<std::uint16_t>(v[i], 0, 0xFFFF);
    } else if constexpr (std::is_same_v<T, std::set<std::uint8_t>>) {
      if (!v.is_array()) wrong("a list of command numbers");
      out.clear();
      for (const auto& c : v) out.insert(integer<std::uint8_t>(c, 0, 255));
    } else if constexpr (std::is_same_v<T, std::map<std::uint8_t, std::uint8_t>>) {
      if (!v.is_object()) wrong("an object of command numbers and response codes");
      out.clear();
      for (const auto& [key, code] : v.items()) {
        std::uint32_t command = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), command);
        if (key.empty() || error != std::errc() || end != key.data() + key.size() || command > 255)
          wrong("command numbers 0 to 255 as keys, not '" + key + "'");
        out[static_cast<std::uint8_t>(command)] = integer<std::uint8_t>(code, 0, 255);
      }
    } else {
      static_assert(sizeof(T) == 0, "a field kind the state file does not know");
    }
  }
};

// Reads the members that `each` names from the object `j`; unknown keys are
// refused, missing ones keep what `target` holds.
template <class Target, class Each>
void read_object(const json& j, const std::string& section, Target& target, Each each) {
  if (!j.is_object()) throw StateFileError(section + ": expected an object");
  std::set<std::string> known;
  each(target, [&](const char* key, auto& member) {
    known.insert(key);
    if (const auto it = j.find(key); it != j.end()) Reader{section + "." + key}.read(*it, member);
  });
  for (const auto& [key, value] : j.items())
    if (!known.count(key)) throw StateFileError(section + ": unknown key '" + key + "'");
}

}  // namespace

std::string state_to_json(const Transmitter& device) {
  ordered state = ordered::object();
  each_field(device.state(), [&](const char* key, const auto& member) { state[key] = to_json_value(member); });
  ordered faults = ordered::object();
  each_fault(device.faults(), [&](const char* key, const auto& member) { faults[key] = to_json_value(member); });
  const ordered file{{"format", state_format}, {"state", state}, {"faults", faults}};
  return file.dump(2) + "\n";
}

void state_from_json(Transmitter& device, std::string_view text) {
  json j;
  try {
    j = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // A number too large for a double (1e400) is an out_of_range, not a
    // parse_error.
    throw StateFileError(std::string("not valid JSON: ") + e.what());
  }
  if (!j.is_object() || !j.contains("format") || j["format"] != state_format)
    throw StateFileError(std::string("not a state of the simulated transmitter (\"format\": \"") + state_format +
                         "\" is missing)");
  for (const auto& [key, value] : j.items())
    if (key != "format" && key != "state" && key != "faults") throw StateFileError("unknown key '" + key + "'");
  DeviceState state;
  Faults faults;
  if (j.contains("state")) read_object(j["state"], "state", state, [](auto& s, auto visit) { each_field(s, visit); });
  if (j.contains("faults"))
    read_object(j["faults"], "faults", faults, [](auto& f, auto visit) { each_fault(f, visit); });
  // Ranges the device itself keeps: outside them it could not even frame a reply.
  const auto within = [](const char* where, std::size_t value, std::size_t low, std::size_t high) {
    if (value < low || value > high)
      throw StateFileError(std::string("state.") + where + ": expected a whole number from " + std::to_string(low) +
                           " to " + std::to_string(high));
  };
  within("sensor_table_index", state.sensor_table_index, 1, state.sensor_table.size());
  within("request_preambles", state.request_preambles, protocol::min_preambles, protocol::max_preambles);
  within("response_preambles", state.response_preambles, protocol::min_preambles, protocol::max_preambles);
  // Numbers the device's replies carry in 3 bytes.
  constexpr std::size_t three_bytes = 0xFFFFFF;
  within("device_id", state.device_id, 0, three_bytes);
  within("final_assembly", state.final_assembly, 0, three_bytes);
  within("sensor_serial", state.sensor_serial, 0, three_bytes);
  within("serial_number", state.serial_number, 0, three_bytes);
  device.state() = state;
  device.faults() = faults;
}

bool load_state(Transmitter& device, const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto status = fs::status(file, error);
  if (status.type() == fs::file_type::not_found) return false;
  const auto fail = [&](const std::string& why) -> StateFileError {
    return StateFileError("the simulated device's state file " + file.string() + ": " + why);
  };
  if (error) throw fail(error.message());
  if (status.type() != fs::file_type::regular) throw fail("not a regular file");
  if (fs::file_size(file, error) > max_state_file_bytes || error) throw fail("larger than a state file can be");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) throw fail("cannot be read");
  try {
    state_from_json(device, text.str());
  } catch (const StateFileError& e) {
    throw fail(std::string(e.what()) + " (remove the file to start with a factory-new device)");
  }
  return true;
}

namespace {

void write_state(const std::filesystem::path& file, const std::string& text,
                 const platform::system::Replacement& how = {}) {
  try {
    platform::system::replace_file(file, text, how);
  } catch (const std::runtime_error& e) {
    throw StateFileError("the simulated device's state file " + file.string() + " cannot be written: " + e.what());
  }
}

std::filesystem::path beside(const std::filesystem::path& file, const char* suffix) {
  auto name = file;
  name += suffix;
  return name;
}

}  // namespace

void save_state(const Transmitter& device, const std::filesystem::path& file) {
  write_state(file, state_to_json(device));
}

StateFile::StateFile(std::filesystem::path file) : StateFile(std::move(file), Options{}) {}

StateFile::StateFile(std::filesystem::path file, Options options)
    : file_(std::move(file)), options_(std::move(options)) {}

void StateFile::exchange(Transmitter& device, const std::function<void()>& act) const {
  std::optional<platform::system::FileLock> lock;
  try {
    lock.emplace(beside(file_, ".lock"), options_.timeout);
  } catch (const platform::system::LockBusy&) {
    throw StateFileError("device " + file_.string() + " is busy: another program has held its state file for " +
                         std::to_string(options_.timeout.count()) + " ms");
  } catch (const std::runtime_error& e) {
    throw StateFileError("the simulated device's state file " + file_.string() + " cannot be locked: " + e.what());
  }
  // Only a writer killed mid-save leaves it; the state is then the one before.
  const auto temporary = beside(file_, ".new");
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);

  const bool existed = load_state(device, file_);
  const auto before = state_to_json(device);
  act();
  const auto after = state_to_json(device);
  if (existed && after == before) return;
  write_state(file_, after, {temporary, options_.before_rename});
}

}  // namespace sim
