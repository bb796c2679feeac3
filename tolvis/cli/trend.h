// The measured values over time: sampled from the device at a fixed
// interval, drawn as an SVG line chart (one scale per unit, the range values
// as reference lines on the pressure scale, a legend) or written as CSV.
#pragma once

#include <atomic>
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

// The last sample on one line: "  12.0 s  Measured value 1.234 bar  ...".
std::string sample_line(const Trend& trend);

// A standalone SVG document (also well-formed XML).
void write_svg(std::ostream& out, const Trend& trend);
// "time_s,<name> [unit],...", one line per sample; a failed read is empty.
void write_csv(std::ostream& out, const Trend& trend);

}  // namespace tolvis::cli
