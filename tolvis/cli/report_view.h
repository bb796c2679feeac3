// The report's values read from the device.
#pragma once

#include <map>
#include <set>
#include <string>

#include "tolvis/cli/report.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// The standard menu entry of the print menu online (2 names the one offline).
inline constexpr std::int32_t print_online_entry = 3;

// "2026-12-13 17:40 UTC": when a report was made.
std::string report_date();

// Reads each variable once when the report first asks for it (unless it is
// among `fresh`, read by this run already); a value that cannot be read is
// marked with the reason. The status comes from command 48.
class DeviceReportSource final : public ReportSource {
 public:
  DeviceReportSource(tolvis::session::DeviceSession& session, std::set<std::string> fresh);
  ShownValue value(const std::string& variable) override;
  std::optional<DeviceStatus> status() override;
  std::string origin() const override { return "read from the device"; }

  // The value and the unit of a shown value: the unit is what follows the
  // value's own text; the whole text is the value when it does not start so.
  static ShownValue split_unit(const std::string& shown, const std::string& value_text);

 private:
  ShownValue look_up(const std::string& variable);
  tolvis::session::DeviceSession& session_;
  std::set<std::string> fresh_;
  std::map<std::string, ShownValue> shown_;
};

}  // namespace tolvis::cli
