// The parameter report a technician hands over after commissioning: the
// device's identity, each menu of the print menu as a section of labels,
// values and units, the device status, the date and the program's version,
// as one self-contained HTML page.
//
// The values come from a ReportSource: the device itself (online), or a
// saved dataset (offline) through the same interface. The page is written
// as XHTML-compatible HTML (every element closed, every attribute quoted,
// every text escaped) so that it parses as XML as well.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostlib/model.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/session/language.h"

namespace tolvis::cli {

// A variable's value as the report shows it.
struct ShownValue {
  std::string text;   // the value in its display format or as its enumeration text; why not, when not read
  std::string unit;   // empty when none
  bool read = false;  // false: `text` says why there is no value
  // The field device status of the reply that brought it (0: none, or no reply of this run).
  std::uint8_t device_status = 0;
};

// Where the report's values come from.
class ReportSource {
 public:
  virtual ~ReportSource() = default;
  virtual ShownValue value(const std::string& variable) = 0;
  // The device status block; nullopt when the source has none (a dataset).
  virtual std::optional<DeviceStatus> status() = 0;
  // Where the values come from, for the page: "read from the device", "dataset FILE".
  virtual std::string origin() const = 0;
};

struct ReportRow {
  std::string name, label, help;
  ShownValue value;
};

struct ReportSection {
  std::string name, label;
  int depth = 0;  // 0: a menu of the print menu; deeper: its sub-menus
  std::vector<ReportRow> rows;
};

struct Report {
  std::string title;
  std::vector<std::pair<std::string, std::string>> identity;  // caption, text
  std::vector<ReportSection> sections;
  std::optional<DeviceStatus> status;
  std::string origin, date, version;
  tolvis::session::Language language = tolvis::session::Language::en;
};

// Escapes &, <, >, " and ' for text and attribute values.
std::string html_escape(std::string_view text);

// The report of `menu` (the print menu) with the values of `source`. Each
// menu that holds variables becomes a section; a menu met again is not.
Report build_report(const platform::hostlib::Model& model, host::IKernelInformation* info, std::string_view menu,
                    ReportSource& source, tolvis::session::Language language);

// The field device status bits of the replies that brought the values, together.
std::uint8_t values_status(const Report& report);

// The whole page.
void write_html(std::ostream& out, const Report& report);

}  // namespace tolvis::cli
