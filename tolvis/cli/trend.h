// The measured values over time: sampled from the device at a fixed
// interval, drawn as an SVG line chart (one scale per unit, the range values
// as reference lines on the pressure scale, a legend) or written as CSV.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tolvis/session/device_session.h"
#include "tolvis/values/text.h"

namespace tolvis::cli {

struct TrendSeries {
  std::string name, label, unit;
  std::vector<std::optional<double>> values;  // one per sample; unset when the read failed
};

// A horizontal line at a fixed value of one unit's scale.
struct TrendReference {
  std::string label;
  double value = 0;
  std::string unit;
};

struct Trend {
  std::string title;
  std::vector<double> times;  // seconds since sampling began, one per sample
  std::vector<TrendSeries> series;
  std::vector<TrendReference> references;
  std::vector<std::string> failures;  // why reads failed, each reason once
  // Numbers in text for people (labels, the terminal line) carry the
  // language's mark; the CSV and the SVG's coordinates and data the point.
  tolvis::values::DecimalMark mark = tolvis::values::DecimalMark::point;
};

struct SamplingOptions {
  double seconds = 10;                          // how long to sample; the first sample is at 0
  double interval = 1;                          // between samples
  std::function<double()> clock;                // seconds since some start
  std::function<void(double)> sleep;            // waits so many seconds
  const std::atomic<bool>* stop = nullptr;      // set: sampling ends after the sample under way
  std::function<void(const Trend&)> on_sample;  // after each sample
  // Values this run has read already (the upload): the range values among
  // them are not read again.
  std::set<std::string> fresh;
};

// The variables' labels and units, and the range values where a variable's
// unit is the unit they are shown in; then samples until the time is up or
// `stop` is set. Each variable is read once per sample.
Trend sample_trend(tolvis::session::DeviceSession& session, const std::vector<std::string>& variables,
                   const SamplingOptions& options);

// The pieces of sampling, for those who sample at their own pace (the
// workbench's live trend):
// The trend menu (the description's standard menu entry for trends) and
// its readable variables; UserError when the description has none.
struct TrendMenu {
  std::string name, label;
  std::string title;  // for the plot: "<label> - <the device's name>"
  std::vector<std::string> variables;
};
TrendMenu trend_menu(tolvis::session::DeviceSession& session);
// The series of the variables, labelled, with nothing sampled yet.
Trend new_trend(tolvis::session::DeviceSession& session, const std::vector<std::string>& variables);
// The range values with their labels and units, read unless `fresh` names
// them (then the host's values); a failure is noted in `trend.failures`.
std::vector<TrendReference> read_ranges(tolvis::session::DeviceSession& session, const std::set<std::string>& fresh,
                                        Trend& trend);
// Those of `ranges` whose unit a series is shown in become its references.
void add_references(Trend& trend, const std::vector<TrendReference>& ranges);
// One sample at `time`: every variable asked for again, each command once
// (a reply that brings several of them serves them all), the others'
// values left alone. A failed read leaves a gap. Returns each variable's
// device status from the reply that brought it (unset for a gap).
std::vector<std::optional<std::uint8_t>> read_sample(tolvis::session::DeviceSession& session, Trend& trend,
                                                     double time);

// The last sample on one line: "  12.0 s  Measured value 1.234 bar  ...".
std::string sample_line(const Trend& trend);

// A standalone SVG document (also well-formed XML).
void write_svg(std::ostream& out, const Trend& trend);
// "time_s,<name> [unit],...", one line per sample; a failed read is empty.
void write_csv(std::ostream& out, const Trend& trend);

}  // namespace tolvis::cli
