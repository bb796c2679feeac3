// The workbench's live trend of the trend menu's variables: samples read
// by the command line's sampling pieces (tolvis/cli/trend.h), kept in a
// store bounded in memory, the window the page shows answered in JSON and
// written as CSV or SVG by the command line's writers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolvis/cli/trend.h"
#include "tolvis/ui/workbench.h"

namespace tolvis::cli {

// One variable's reading in a sample: unset where it was not read (a gap).
struct TrendPoint {
  std::optional<double> value;
  std::optional<std::uint8_t> device_status;
};

struct TrendSample {
  std::uint64_t number = 0;  // 1, 2, ... in the order read
  double time = 0;           // seconds on the workbench's clock
  std::vector<TrendPoint> points;  // one per variable
};

// The samples of the last `longest_s` seconds, at most `most` of them: the
// oldest are dropped as new ones come.
class TrendStore {
 public:
  TrendStore(std::size_t most, double longest_s);
  // Numbers the sample and keeps it; returns its number.
  std::uint64_t add(double time, std::vector<TrendPoint> points);
  // The samples up to the one numbered `until` (0: the newest) that are no
  // older than `window_s` seconds before it, oldest first.
  std::vector<TrendSample> window(double window_s, std::uint64_t until) const;
  std::size_t size() const { return samples_.size(); }
  std::optional<double> newest_time() const {
    return samples_.empty() ? std::nullopt : std::optional<double>(samples_.back().time);
  }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::size_t most_;
  double longest_s_;
  std::deque<TrendSample> samples_;
  std::uint64_t next_ = 1, dropped_ = 0;
};

class LiveTrend {
 public:
  // The longest window the page offers, and the most samples kept for it.
  static constexpr double longest_window_s = 8 * 3600;
  static constexpr std::size_t most_samples = 20000;

  // `clock`: seconds since some fixed start.
  LiveTrend(tolvis::session::DeviceSession& session, std::function<double()> clock);
  // One sample read from the device and kept: {"number", "time",
  // "values", "device_status", "device_status_text", "problems"}.
  // `resumed`: nothing was read since the last sample kept (nobody
  // watched, a method had the device); a sample of nothing read, halfway
  // between, is kept first, so that no line bridges that time.
  tolvis::ui::Json sample(bool resumed);
  // What the page draws: the series, the range lines and the samples of
  // the window (TrendStore::window).
  tolvis::ui::Json window(double window_s, std::uint64_t until);
  // The same samples as "csv" or "svg", as `tolvis trend` writes them.
  std::string write(const std::string& format, double window_s, std::uint64_t until);

 private:
  // At first use: the trend menu, its series, the range values.
  void begin();
  Trend trend_of(const std::vector<TrendSample>& samples) const;

  tolvis::session::DeviceSession& session_;
  std::function<double()> clock_;
  std::optional<Trend> shape_;  // the series (labels, units), no samples
  std::vector<TrendReference> ranges_;
  std::string title_;
  TrendStore store_{most_samples, longest_window_s};
};

}  // namespace tolvis::cli
