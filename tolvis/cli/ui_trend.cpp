#include "tolvis/cli/ui_trend.h"

#include <iterator>
#include <sstream>

#include "tolvis/cli/device_status.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/ui/workbench.h"

namespace tolvis::cli {

using tolvis::ui::Json;
using tolvis::ui::RequestError;

TrendStore::TrendStore(std::size_t most, double longest_s) : most_(most), longest_s_(longest_s) {}

std::uint64_t TrendStore::add(double time, std::vector<TrendPoint> points) {
  samples_.push_back({next_, time, std::move(points)});
  while (samples_.size() > most_ || (samples_.size() > 1 && time - samples_.front().time > longest_s_)) {
    samples_.pop_front();
    ++dropped_;
  }
  return next_++;
}

std::vector<TrendSample> TrendStore::window(double window_s, std::uint64_t until) const {
  if (samples_.empty()) return {};
  // Numbered in order without holes: the last sample to show is found by arithmetic.
  const auto first_number = samples_.front().number;
  if (until == 0 || until > samples_.back().number) until = samples_.back().number;
  if (until < first_number) return {};
  const auto end = samples_.begin() + static_cast<std::ptrdiff_t>(until - first_number + 1);
  const double oldest = std::prev(end)->time - window_s;
  auto begin = end;
  while (begin != samples_.begin() && std::prev(begin)->time >= oldest) --begin;
  return {begin, end};
}

LiveTrend::LiveTrend(tolvis::session::DeviceSession& session, std::function<double()> clock)
    : session_(session), clock_(std::move(clock)) {}

void LiveTrend::begin() {
  if (shape_) return;
  TrendMenu menu;
  try {
    menu = trend_menu(session_);
  } catch (const UserError& e) {
    throw RequestError(e.what());
  }
  auto trend = new_trend(session_, menu.variables);
  ranges_ = read_ranges(session_, {}, trend);
  title_ = menu.title;
  shape_ = std::move(trend);
}

Json LiveTrend::sample(bool resumed) {
  begin();
  auto& trend = *shape_;
  trend.times.clear();
  trend.failures.clear();
  for (auto& series : trend.series) series.values.clear();
  const double time = clock_();
  if (const auto last = store_.newest_time(); resumed && last)
    store_.add((*last + time) / 2, std::vector<TrendPoint>(trend.series.size()));
  const auto statuses = read_sample(session_, trend, time);
  std::vector<TrendPoint> points;
  auto values = Json::array(), status = Json::array(), status_text = Json::array();
  for (std::size_t i = 0; i < trend.series.size(); ++i) {
    const auto& value = trend.series[i].values.back();
    points.push_back({value, statuses[i]});
    values.push_back(value ? Json(*value) : Json());
    status.push_back(statuses[i] ? Json(*statuses[i]) : Json());
    status_text.push_back(statuses[i] ? Json(device_status_words(*statuses[i])) : Json::array());
  }
  const auto number = store_.add(time, std::move(points));
  return Json{{"number", number},          {"time", time},
              {"values", std::move(values)}, {"device_status", std::move(status)},
              {"device_status_text", std::move(status_text)}, {"problems", trend.failures}};
}

Json LiveTrend::window(double window_s, std::uint64_t until) {
  begin();
  const auto samples = store_.window(window_s, until);
  const auto trend = trend_of(samples);
  auto series = Json::array(), references = Json::array(), shown = Json::array();
  for (const auto& s : trend.series) series.push_back({{"name", s.name}, {"label", s.label}, {"unit", s.unit}});
  for (const auto& r : trend.references) references.push_back({{"label", r.label}, {"value", r.value}, {"unit", r.unit}});
  for (const auto& sample : samples) {
    auto values = Json::array(), status = Json::array(), status_text = Json::array();
    for (const auto& point : sample.points) {
      values.push_back(point.value ? Json(*point.value) : Json());
      status.push_back(point.device_status ? Json(*point.device_status) : Json());
      status_text.push_back(point.device_status ? Json(device_status_words(*point.device_status)) : Json::array());
    }
    shown.push_back({{"number", sample.number}, {"time", sample.time}, {"values", std::move(values)},
                     {"device_status", std::move(status)}, {"device_status_text", std::move(status_text)}});
  }
  return Json{{"title", title_},
              {"window_s", window_s},
              {"series", std::move(series)},
              {"references", std::move(references)},
              {"samples", std::move(shown)},
              {"kept", store_.size()},
              {"most", most_samples}};
}

// The samples as the command line's Trend: times from the window's first sample.
Trend LiveTrend::trend_of(const std::vector<TrendSample>& samples) const {
  auto trend = *shape_;
  trend.title = title_;
  trend.times.clear();  // the shape holds the last sample read
  trend.failures.clear();
  for (auto& series : trend.series) series.values.clear();
  const double start = samples.empty() ? 0 : samples.front().time;
  for (const auto& sample : samples) {
    trend.times.push_back(sample.time - start);
    for (std::size_t i = 0; i < trend.series.size(); ++i)
      trend.series[i].values.push_back(i < sample.points.size() ? sample.points[i].value : std::nullopt);
  }
  add_references(trend, ranges_);
  return trend;
}

std::string LiveTrend::write(const std::string& format, double window_s, std::uint64_t until) {
  if (format != "csv" && format != "svg") throw RequestError("export as csv or svg, not '" + format + "'");
  begin();
  const auto trend = trend_of(store_.window(window_s, until));
  std::ostringstream text;
  if (format == "csv")
    write_csv(text, trend);
  else
    write_svg(text, trend);
  return text.str();
}

}  // namespace tolvis::cli
