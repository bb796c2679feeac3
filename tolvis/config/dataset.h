// A configuration dataset: the values of a transmitter's configuration kept in
// a file, with the device they came from and the server that described them.
//
// The file is JSON:
//
//   {
//     "format": "tolvis-configuration",
//     "format_version": 1,
//     "device": {"manufacturer": 17, "device_type": 14, "device_revision": 1,
//                "device_id": 123456, "tag": "PT-101"},
//     "server": {"name": "TOLVIS_R110e0101.dll", "version": " 1.4.188.39"},
//     "time": "2026-12-13T01:40:00Z",
//     "variables": [
//       {"name": "pressure_damping", "value": 0.4, "label": "DAMPING", "text": "0.4 s"},
//       {"name": "lower_range_value", "value": 0, "unit": 7, "label": "...", "text": "0.0000 bar"},
//       ...
//     ]
//   }
//
// A variable's "value" is what the device holds: a number, an enumeration's
// code, a text, a date as "yyyy-mm-dd". "unit" is the code of the unit that a
// number is expressed in, where a unit variable gives it. "label" and "text"
// are for people and are never read back as values.
//
// A dataset comes from outside: parsing checks every key and type and names
// the place of each problem; checking against the model (model_check.h)
// follows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tolvis/session/json.h"

namespace tolvis::config {

using tolvis::session::Json;

inline constexpr std::string_view format_name = "tolvis-configuration";
inline constexpr std::int64_t format_version = 1;

// A device's configuration takes some kilobytes; far larger files are
// refused before they are parsed (a 50 MB file would take seconds and
// hundreds of megabytes).
inline constexpr std::size_t max_dataset_bytes = 4 * 1024 * 1024;
// Problems listed in a message: a screenful; the count of the rest follows.
inline constexpr std::size_t shown_problems = 20;

struct Identity {
  std::int64_t manufacturer = 0;
  std::int64_t device_type = 0;
  std::int64_t device_revision = 0;
  std::int64_t device_id = 0;
  std::string tag;
};

struct Entry {
  std::string name;
  Json value;                        // number, string; never null in a parsed dataset
  std::optional<std::int64_t> unit;  // the unit's code
  std::string label;
  std::string text;
};

struct Dataset {
  Identity device;
  std::string server_name;
  std::string server_version;
  std::string time;  // ISO 8601, UTC
  std::vector<Entry> variables;

  const Entry* find(std::string_view name) const;
  Entry* find(std::string_view name);
};

// A dataset that cannot be used; the message lists every problem found, each
// with its place (a key, or a variable by position and name).
class DatasetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The dataset in `text`. Throws DatasetError for text that is no JSON (with
// the byte where it breaks), another format or format version, and every
// missing key, wrong type, duplicate variable at once; text over
// max_dataset_bytes unparsed.
Dataset parse_dataset(std::string_view text);

// "HEADING: problem" for one, else "HEADING (N problems):" with the first
// shown_problems on lines of their own and the count of the rest.
std::string problem_list(const std::string& heading, const std::vector<std::string>& problems);

Json dataset_json(const Dataset& dataset);
// The file's text: indented JSON with a final newline.
std::string dataset_text(const Dataset& dataset);

// Reads and parses the file; DatasetError names the file. A directory, or a
// file over max_dataset_bytes, is refused unread.
Dataset read_dataset(const std::filesystem::path& file);

// Writes `text` to a temporary file beside `file`, flushes it, then renames
// it over `file`: a reader sees the old file or the new one, never half of
// one, and a failure leaves the old file as it was. Throws DatasetError.
void write_atomically(const std::filesystem::path& file, std::string_view text);

// A raw value as the text that the value parser takes: whole numbers as
// such, other numbers in the shortest form that reads back the same, texts
// as they are.
std::string value_text(const Json& raw);

// The current time as "yyyy-mm-ddThh:mm:ssZ".
std::string utc_now();

}  // namespace tolvis::config
