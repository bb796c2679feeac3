#include "tolvis/config/dataset.h"

#include "platform/system/system.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

namespace tolvis::config {

namespace {

std::string type_word(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "true or false";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a text";
  if (value.is_array()) return "a list";
  return "an object";
}

std::string too_large(const std::string& place, std::uintmax_t size) {
  return place + "the dataset is " + std::to_string(size) + " bytes; a dataset holds at most " +
         std::to_string(max_dataset_bytes) + " bytes (4 MiB)";
}

// Collects the problems of one dataset, each with its place.
class Problems {
 public:
  void add(const std::string& place, const std::string& what) { list_.push_back(place + ": " + what); }
  bool empty() const { return list_.empty(); }
  [[noreturn]] void raise() const { throw DatasetError(problem_list("the dataset cannot be used", list_)); }

 private:
  std::vector<std::string> list_;
};

const Json* member(const Json& object, const std::string& key, const std::string& place, Problems& problems) {
  const auto it = object.find(key);
  if (it == object.end()) {
    problems.add(place, "the key \"" + key + "\" is missing");
    return nullptr;
  }
  return &*it;
}

std::string text_member(const Json& object, const std::string& key, const std::string& place, Problems& problems,
                        bool required = true) {
  const auto it = object.find(key);
  if (it == object.end()) {
    if (required) problems.add(place, "the key \"" + key + "\" is missing");
    return {};
  }
  if (!it->is_string()) {
    problems.add(place + " \"" + key + "\"", "must be a text, not " + type_word(*it));
    return {};
  }
  return it->get<std::string>();
}

std::int64_t integer_member(const Json& object, const std::string& key, const std::string& place, Problems& problems,
                            std::int64_t highest) {
  const Json* value = member(object, key, place, problems);
  if (!value) return 0;
  if (!value->is_number_integer()) {
    problems.add(place + " \"" + key + "\"", "must be a whole number, not " + type_word(*value));
    return 0;
  }
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(highest)) {
    problems.add(place + " \"" + key + "\"", value->dump() + " is out of range (0 to " + std::to_string(highest) + ")");
    return 0;
  }
  const auto number = value->get<std::int64_t>();
  if (number < 0 || number > highest) {
    problems.add(place + " \"" + key + "\"", value->dump() + " is out of range (0 to " + std::to_string(highest) + ")");
    return 0;
  }
  return number;
}

Entry parse_entry(const Json& element, std::size_t position, Problems& problems) {
  Entry entry;
  std::string place = "variables[" + std::to_string(position) + "]";
  if (!element.is_object()) {
    problems.add(place, "must be an object, not " + type_word(element));
    return entry;
  }
  entry.name = text_member(element, "name", place, problems);
  if (!entry.name.empty())
    place += " (" + entry.name + ")";
  else if (element.contains("name") && element["name"].is_string())
    problems.add(place + " \"name\"", "is empty");
  if (const Json* value = member(element, "value", place, problems)) {
    if (value->is_number() || value->is_string())
      entry.value = *value;
    else
      problems.add(place + " \"value\"", "must be a number or a text, not " + type_word(*value));
  }
  if (const auto unit = element.find("unit"); unit != element.end() && !unit->is_null()) {
    if (unit->is_number_integer()) {
      if (unit->get<std::int64_t>() >= 0 && unit->get<std::int64_t>() <= 255)
        entry.unit = unit->get<std::int64_t>();
      else
        problems.add(place + " \"unit\"", unit->dump() + " is no unit code (0 to 255)");
    } else {
      problems.add(place + " \"unit\"", "must be a unit code, not " + type_word(*unit));
    }
  }
  entry.label = text_member(element, "label", place, problems, false);
  entry.text = text_member(element, "text", place, problems, false);
  return entry;
}

}  // namespace

const Entry* Dataset::find(std::string_view name) const {
  for (const auto& entry : variables)
    if (entry.name == name) return &entry;
  return nullptr;
}

Entry* Dataset::find(std::string_view name) {
  for (auto& entry : variables)
    if (entry.name == name) return &entry;
  return nullptr;
}

Dataset parse_dataset(std::string_view text) {
  if (text.size() > max_dataset_bytes) throw DatasetError(too_large("", text.size()));
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::exception& e) {
    // The library's message names the byte and what it expected there; a
    // number too large for a double (1e999) is an out_of_range, not a
    // parse_error. Its "[json.exception.…] " tag means nothing to a user.
    std::string what = e.what();
    if (const auto tag = what.find("] "); what.starts_with("[json.") && tag != std::string::npos)
      what = what.substr(tag + 2);
    throw DatasetError("the dataset is no valid JSON (damaged or cut short?): " + what);
  }
  Problems problems;
  if (!document.is_object()) {
    problems.add("the document", "must be an object, not " + type_word(document));
    problems.raise();
  }
  // What kind of file this is decides whether the rest can be read at all.
  const auto format = document.find("format");
  if (format == document.end() || !format->is_string() || format->get<std::string>() != format_name) {
    problems.add("\"format\"", (format == document.end() ? std::string("missing") : format->dump()) +
                                   ": this is no tolvis configuration dataset (\"" + std::string(format_name) + "\")");
    problems.raise();
  }
  const auto version = document.find("format_version");
  if (version == document.end() || !version->is_number_integer() || version->get<std::int64_t>() != format_version) {
    problems.add("\"format_version\"", (version == document.end() ? std::string("missing") : version->dump()) +
                                           " is not a format version this tolvis reads (it reads " +
                                           std::to_string(format_version) + ")");
    problems.raise();
  }

  Dataset dataset;
  if (const Json* device = member(document, "device", "the document", problems)) {
    if (!device->is_object()) {
      problems.add("\"device\"", "must be an object, not " + type_word(*device));
    } else {
      dataset.device.manufacturer = integer_member(*device, "manufacturer", "\"device\"", problems, 255);
      dataset.device.device_type = integer_member(*device, "device_type", "\"device\"", problems, 255);
      dataset.device.device_revision = integer_member(*device, "device_revision", "\"device\"", problems, 255);
      dataset.device.device_id = integer_member(*device, "device_id", "\"device\"", problems, 0xFFFFFF);
      dataset.device.tag = text_member(*device, "tag", "\"device\"", problems);
    }
  }
  if (const Json* server = member(document, "server", "the document", problems)) {
    if (!server->is_object()) {
      problems.add("\"server\"", "must be an object, not " + type_word(*server));
    } else {
      dataset.server_name = text_member(*server, "name", "\"server\"", problems);
      dataset.server_version = text_member(*server, "version", "\"server\"", problems);
    }
  }
  dataset.time = text_member(document, "time", "the document", problems);
  if (const Json* variables = member(document, "variables", "the document", problems)) {
    if (!variables->is_array()) {
      problems.add("\"variables\"", "must be a list, not " + type_word(*variables));
    } else {
      std::set<std::string> seen;
      for (std::size_t i = 0; i < variables->size(); ++i) {
        auto entry = parse_entry((*variables)[i], i, problems);
        if (entry.name.empty()) continue;
        if (!seen.insert(entry.name).second) {
          problems.add("variables[" + std::to_string(i) + "] (" + entry.name + ")", "the variable is there twice");
          continue;
        }
        dataset.variables.push_back(std::move(entry));
      }
    }
  }
  if (!problems.empty()) problems.raise();
  return dataset;
}

Json dataset_json(const Dataset& dataset) {
  Json out = Json::object();
  out["format"] = std::string(format_name);
  out["format_version"] = format_version;
  Json device = Json::object();
  device["manufacturer"] = dataset.device.manufacturer;
  device["device_type"] = dataset.device.device_type;
  device["device_revision"] = dataset.device.device_revision;
  device["device_id"] = dataset.device.device_id;
  device["tag"] = dataset.device.tag;
  out["device"] = std::move(device);
  Json server = Json::object();
  server["name"] = dataset.server_name;
  server["version"] = dataset.server_version;
  out["server"] = std::move(server);
  out["time"] = dataset.time;
  Json variables = Json::array();
  for (const auto& entry : dataset.variables) {
    Json e = Json::object();
    e["name"] = entry.name;
    e["value"] = entry.value;
    if (entry.unit) e["unit"] = *entry.unit;
    e["label"] = entry.label;
    e["text"] = entry.text;
    variables.push_back(std::move(e));
  }
  out["variables"] = std::move(variables);
  return out;
}

std::string dataset_text(const Dataset& dataset) {
  // Texts from a device may hold bytes that are no UTF-8; they are replaced
  // rather than refused.
  return dataset_json(dataset).dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::string problem_list(const std::string& heading, const std::vector<std::string>& problems) {
  if (problems.size() == 1) return heading + ": " + problems.front();
  std::string message = heading + " (" + std::to_string(problems.size()) + " problems):";
  for (std::size_t i = 0; i < problems.size() && i < shown_problems; ++i) message += "\n  " + problems[i];
  if (problems.size() > shown_problems)
    message += "\n  ... and " + std::to_string(problems.size() - shown_problems) + " more";
  return message;
}

Dataset read_dataset(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error))
    throw DatasetError(file.string() + ": is a directory, not a dataset file");
  if (const auto size = std::filesystem::file_size(file, error); !error && size > max_dataset_bytes)
    throw DatasetError(too_large(file.string() + ": ", size));
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DatasetError(file.string() + ": cannot be read: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw DatasetError(file.string() + ": cannot be read");
  try {
    return parse_dataset(text.str());
  } catch (const DatasetError& e) {
    throw DatasetError(file.string() + ": " + e.what());
  }
}

void write_atomically(const std::filesystem::path& file, std::string_view text) {
  try {
    platform::system::replace_file(file, text);
  } catch (const std::runtime_error& e) {
    throw DatasetError(file.string() + ": cannot be written (" + e.what() + ")");
  }
}

std::string value_text(const Json& raw) {
  if (raw.is_string()) return raw.get<std::string>();
  if (raw.is_number_unsigned()) return std::to_string(raw.get<std::uint64_t>());
  if (raw.is_number_integer()) return std::to_string(raw.get<std::int64_t>());
  if (raw.is_number_float()) {
    const double number = raw.get<double>();
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (error == std::errc()) return std::string(buffer, end);
  }
  return raw.dump();
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  const std::tm parts = platform::system::utc_time(now);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return buffer;
}

}  // namespace tolvis::config
