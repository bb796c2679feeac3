#include "tolvis/cli/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/report.h"
#include "tolvis/cli/report_view.h"
#include "tolvis/session/value_text.h"

namespace tolvis::cli {

namespace {

constexpr const char* range_variables[] = {"lower_range_value", "upper_range_value"};
// The standard menu entry of the trend menu.
constexpr std::int32_t trend_menu_entry = 4;

// The device's values are single-precision floats: seven digits hold them.
std::string number(double value, int digits = 6) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// A number for people: the language's decimal mark.
std::string shown(double value, tolvis::values::DecimalMark mark) {
  auto text = number(value);
  if (mark == tolvis::values::DecimalMark::comma) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// Coordinates with two decimals: enough for a screen, short in the file.
std::string coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string unit_of(tolvis::session::DeviceSession& session, const std::string& name) {
  const auto& variable = variable_named(session.model(), name);
  if (variable.value.is_empty() || !variable.type_spec) return {};
  const auto text = tolvis::session::format_value(variable.value, *variable.type_spec, session.language());
  return DeviceReportSource::split_unit(session.show(name), text).unit;
}

void note_failure(Trend& trend, const std::string& why) {
  if (std::find(trend.failures.begin(), trend.failures.end(), why) == trend.failures.end())
    trend.failures.push_back(why);
}

// Ticks at 1, 2 or 5 times a power of ten, about `count` of them.
struct Scale {
  double low = 0, high = 1, step = 1;
};
Scale nice_scale(double low, double high, int count = 5) {
  if (!std::isfinite(low) || !std::isfinite(high)) return {};
  if (high - low < 1e-12) {
    const double pad = std::max(std::abs(low) * 0.1, 1.0);
    low -= pad;
    high += pad;
  }
  const double raw = (high - low) / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  const double step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

constexpr const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};

}  // namespace

TrendMenu trend_menu(tolvis::session::DeviceSession& session) {
  auto* info = session.server().kernel_information.get();
  const std::string menu = info ? info->StdMenuEntry(trend_menu_entry) : std::string();
  if (menu.empty()) throw UserError("the device description names no trend menu");
  const auto view = view_of_menu(session.model(), menu, session.language());
  TrendMenu found{menu, view.label, (view.label.empty() ? menu : view.label) + " - " + info->DeviceName(), {}};
  for (const auto& entry : view.entries)
    if (entry.kind == MenuEntryView::Kind::variable && is_readable(variable_named(session.model(), entry.name)))
      found.variables.push_back(entry.name);
  if (found.variables.empty()) throw UserError("the trend menu " + menu + " shows no variable to sample");
  return found;
}

Trend new_trend(tolvis::session::DeviceSession& session, const std::vector<std::string>& variables) {
  Trend trend;
  trend.mark = tolvis::session::decimal_mark(session.language());
  for (const auto& name : variables) {
    const auto& variable = variable_named(session.model(), name);
    auto label = shown_text(variable.label.value_or(""), session.language());
    trend.series.push_back({name, label.empty() ? name : label, {}, {}});
  }
  return trend;
}

std::vector<TrendReference> read_ranges(tolvis::session::DeviceSession& session, const std::set<std::string>& fresh,
                                        Trend& trend) {
  const auto& model = session.model();
  std::vector<TrendReference> ranges;
  for (const char* name : range_variables) {
    if (!model.component_model->item_table->find(name, host::kind_variable)) continue;
    try {
      const auto value = fresh.count(name) ? variable_named(model, name).value : session.read(name);
      if (!value.is_numeric()) continue;
      const auto label = shown_text(variable_named(model, name).label.value_or(""), session.language());
      ranges.push_back({label.empty() ? name : label, value.to_number(), unit_of(session, name)});
    } catch (const tolvis::session::SessionError& e) {
      note_failure(trend, e.what());
    }
  }
  return ranges;
}

void add_references(Trend& trend, const std::vector<TrendReference>& ranges) {
  trend.references.clear();
  for (const auto& range : ranges)
    if (std::any_of(trend.series.begin(), trend.series.end(),
                    [&](const auto& s) { return !range.unit.empty() && s.unit == range.unit; }))
      trend.references.push_back(range);
}

std::vector<std::optional<std::uint8_t>> read_sample(tolvis::session::DeviceSession& session, Trend& trend,
                                                     double time) {
  trend.times.push_back(time);
  std::vector<std::optional<std::uint8_t>> statuses;
  const auto start = session.exchanges();
  for (auto& series : trend.series) {
    try {
      // A value an earlier reply of this sample brought is not asked for again.
      const auto value = session.freshness(series.name).exchange > start ? session.read(series.name)
                                                                            : session.read_again(series.name);
      // A device marks a value it cannot give as NaN.
      if (!value.is_numeric() || !std::isfinite(value.to_number()))
        throw tolvis::session::SessionError(series.name + ": the device sends no number");
      series.values.push_back(value.to_number());
      if (series.unit.empty()) series.unit = unit_of(session, series.name);
      statuses.push_back(session.freshness(series.name).device_status);
    } catch (const tolvis::session::SessionError& e) {
      series.values.push_back(std::nullopt);
      statuses.push_back(std::nullopt);
      note_failure(trend, e.what());
    }
  }
  return statuses;
}

Trend sample_trend(tolvis::session::DeviceSession& session, const std::vector<std::string>& variables,
                   const SamplingOptions& options) {
  auto trend = new_trend(session, variables);
  // The range values, read once before sampling (unless this run has them).
  const auto ranges = read_ranges(session, options.fresh, trend);
  const double start = options.clock();
  for (std::size_t sample = 0;; ++sample) {
    const double due = start + static_cast<double>(sample) * options.interval;
    if (due - start > options.seconds + 1e-9) break;
    if (sample > 0) {
      const double wait = due - options.clock();
      if (wait > 0) options.sleep(wait);
      if (options.stop && options.stop->load()) break;
    }
    read_sample(session, trend, options.clock() - start);
    if (options.on_sample) options.on_sample(trend);
    if (options.stop && options.stop->load()) break;
  }
  // The range values, on the scale of the variables shown in their unit.
  add_references(trend, ranges);
  return trend;
}

std::string sample_line(const Trend& trend) {
  if (trend.times.empty()) return {};
  char time[32];
  std::snprintf(time, sizeof time, "%7.1f s", trend.times.back());
  std::string line = time;
  if (trend.mark == tolvis::values::DecimalMark::comma) std::replace(line.begin(), line.end(), '.', ',');
  for (const auto& series : trend.series) {
    line += "  " + series.label + " ";
    const auto& last = series.values.back();
    line += last ? shown(*last, trend.mark) + (series.unit.empty() ? "" : " " + series.unit) : "(not read)";
  }
  return line;
}

void write_csv(std::ostream& out, const Trend& trend) {
  auto quoted = [](const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string q = "\"";
    for (const char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  out << "time_s";
  for (const auto& series : trend.series)
    out << ',' << quoted(series.name + (series.unit.empty() ? "" : " [" + series.unit + "]"));
  out << '\n';
  for (std::size_t i = 0; i < trend.times.size(); ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", trend.times[i]);
    out << time;
    for (const auto& series : trend.series) {
      out << ',';
      if (i < series.values.size() && series.values[i]) out << number(*series.values[i], 7);
    }
    out << '\n';
  }
}

namespace {

// Where things go on the page: one value scale per unit, in the order the
// series bring them, and the time axis spanning the sampling exactly.
struct Layout {
  static constexpr double width = 960, height = 560, axis_gap = 70, left = 80, top = 50;
  std::vector<std::string> units;
  std::map<std::string, Scale> scales;
  double right = 0, bottom = 0, t_end = 1;
  Scale x_scale;

  double x_of(double t) const { return left + t / t_end * (right - left); }
  double y_of(const std::string& unit, double v) const {
    const auto& s = scales.at(unit);
    return bottom - (v - s.low) / (s.high - s.low) * (bottom - top);
  }
};

Layout layout_of(const Trend& trend) {
  Layout layout;
  for (const auto& series : trend.series)
    if (std::find(layout.units.begin(), layout.units.end(), series.unit) == layout.units.end())
      layout.units.push_back(series.unit);
  std::map<std::string, std::pair<double, double>> extent;
  auto widen = [&](const std::string& unit, double v) {
    auto [it, added] = extent.try_emplace(unit, v, v);
    if (!added) it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
  };
  for (const auto& series : trend.series)
    for (const auto& v : series.values)
      if (v) widen(series.unit, *v);
  for (const auto& reference : trend.references) widen(reference.unit, reference.value);
  for (const auto& unit : layout.units) {
    const auto found = extent.find(unit);
    layout.scales[unit] = found == extent.end() ? Scale{} : nice_scale(found->second.first, found->second.second);
  }
  // A reference in a unit no series has gets no scale of its own.
  for (const auto& reference : trend.references) layout.scales.try_emplace(reference.unit, Scale{});
  const auto extra_axes = static_cast<double>(layout.units.size() > 1 ? layout.units.size() - 1 : 0);
  layout.right = Layout::width - 40 - Layout::axis_gap * extra_axes;
  layout.bottom = Layout::height - 60 - 22 * static_cast<double>(trend.series.size() + trend.references.size());
  // A single sample still gets a time axis of a second.
  layout.t_end = trend.times.empty() || trend.times.back() <= 0 ? 1.0 : trend.times.back();
  // Its ticks fall on round times.
  layout.x_scale = nice_scale(0, layout.t_end, 8);
  layout.x_scale.low = 0;
  layout.x_scale.high = layout.t_end;
  return layout;
}

void write_time_axis(std::ostream& out, const Layout& l, tolvis::values::DecimalMark mark) {
  out << "<g class=\"time-axis\" stroke=\"#999\">\n";
  for (double t = 0; t <= l.t_end + l.x_scale.step * 1e-6; t += l.x_scale.step) {
    const auto x = coordinate(l.x_of(t));
    out << "<line x1=\"" << x << "\" y1=\"" << l.top << "\" x2=\"" << x << "\" y2=\"" << l.bottom
        << "\" stroke=\"#e4e4e4\"/>\n<text x=\"" << x << "\" y=\"" << l.bottom + 16
        << "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333\">" << shown(t, mark) << "</text>\n";
  }
  out << "<line x1=\"" << l.left << "\" y1=\"" << l.bottom << "\" x2=\"" << l.right << "\" y2=\"" << l.bottom
      << "\"/>\n"
      << "<text x=\"" << coordinate((l.left + l.right) / 2) << "\" y=\"" << l.bottom + 34
      << "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333\">time (s)</text>\n</g>\n";
}

// One value axis per unit: the first on the left, the others on the right.
void write_value_axes(std::ostream& out, const Layout& l, tolvis::values::DecimalMark mark) {
  for (std::size_t i = 0; i < l.units.size(); ++i) {
    const auto& unit = l.units[i];
    const auto& s = l.scales.at(unit);
    const double x = i == 0 ? l.left : l.right + Layout::axis_gap * static_cast<double>(i - 1);
    const double tick = i == 0 ? -5 : 5;
    const char* anchor = i == 0 ? "end" : "start";
    out << "<g class=\"value-axis\" data-unit=\"" << html_escape(unit) << "\" stroke=\"#333\">\n"
        << "<line x1=\"" << x << "\" y1=\"" << l.top << "\" x2=\"" << x << "\" y2=\"" << l.bottom << "\"/>\n";
    for (double v = s.low; v <= s.high + s.step / 2; v += s.step) {
      const auto y = coordinate(l.y_of(unit, v));
      out << "<line x1=\"" << x << "\" y1=\"" << y << "\" x2=\"" << x + tick << "\" y2=\"" << y << "\"/>\n"
          << "<text x=\"" << x + 2 * tick << "\" y=\"" << y << "\" dy=\"4\" text-anchor=\"" << anchor
          << "\" stroke=\"none\" fill=\"#333\">" << shown(std::abs(v) < s.step * 1e-9 ? 0 : v, mark) << "</text>\n";
    }
    const double label_x = i == 0 ? x - 58 : x + 58;
    const auto middle = coordinate((l.top + l.bottom) / 2);
    out << "<text x=\"" << label_x << "\" y=\"" << middle
        << "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333\" font-weight=\"bold\" transform=\"rotate(-90 "
        << label_x << ' ' << middle << ")\">" << html_escape(unit.empty() ? "(no unit)" : unit) << "</text>\n</g>\n";
  }
}

void write_references(std::ostream& out, const Trend& trend, const Layout& l) {
  for (const auto& reference : trend.references) {
    const auto y = coordinate(l.y_of(reference.unit, reference.value));
    out << "<g class=\"reference\">\n<line x1=\"" << l.left << "\" y1=\"" << y << "\" x2=\"" << l.right << "\" y2=\""
        << y << "\" stroke=\"#555\" stroke-dasharray=\"6 4\"/>\n<text x=\"" << l.right - 4 << "\" y=\"" << y
        << "\" dy=\"-4\" text-anchor=\"end\" fill=\"#555\">" << html_escape(reference.label) << ' '
        << shown(reference.value, trend.mark) << ' ' << html_escape(reference.unit) << "</text>\n</g>\n";
  }
}

// A series: lines broken where a read failed, and the points. Coordinates
// and data-* attributes are read by programs: always the point.
void write_series(std::ostream& out, const Trend& trend, const Layout& l, std::size_t i) {
  const auto& series = trend.series[i];
  const char* colour = colours[i % std::size(colours)];
  out << "<g class=\"series\" data-variable=\"" << html_escape(series.name) << "\" stroke=\"" << colour << "\" fill=\""
      << colour << "\">\n";
  // Earlier series are drawn wider, so that a line on top of another
  // (the measured value on the sensor pressure) leaves it visible.
  const auto stroke = number(1.5 + 2.0 * static_cast<double>(trend.series.size() - 1 - i));
  std::string points;
  auto flush = [&] {
    if (!points.empty())
      out << "<polyline fill=\"none\" stroke-width=\"" << stroke << "\" points=\"" << points << "\"/>\n";
    points.clear();
  };
  const auto samples = std::min(series.values.size(), trend.times.size());
  for (std::size_t k = 0; k < samples; ++k) {
    if (!series.values[k]) {
      flush();
      continue;
    }
    points += (points.empty() ? "" : " ") + coordinate(l.x_of(trend.times[k])) + "," +
              coordinate(l.y_of(series.unit, *series.values[k]));
  }
  flush();
  for (std::size_t k = 0; k < samples; ++k) {
    if (!series.values[k]) continue;
    out << "<circle cx=\"" << coordinate(l.x_of(trend.times[k])) << "\" cy=\""
        << coordinate(l.y_of(series.unit, *series.values[k])) << "\" r=\"2.5\" data-time=\"" << number(trend.times[k])
        << "\" data-value=\"" << number(*series.values[k], 7) << "\"><title>" << html_escape(series.label) << ": "
        << shown(*series.values[k], trend.mark) << ' ' << html_escape(series.unit) << " at "
        << shown(trend.times[k], trend.mark) << " s</title></circle>\n";
  }
  out << "</g>\n";
}

// The legend, under the time axis.
void write_legend(std::ostream& out, const Trend& trend, const Layout& l) {
  double y = l.bottom + 58;
  out << "<g class=\"legend\">\n";
  for (std::size_t i = 0; i < trend.series.size(); ++i, y += 22) {
    const auto& series = trend.series[i];
    const char* colour = colours[i % std::size(colours)];
    out << "<line x1=\"" << l.left << "\" y1=\"" << y - 4 << "\" x2=\"" << l.left + 30 << "\" y2=\"" << y - 4
        << "\" stroke=\"" << colour << "\" stroke-width=\"3\"/>\n<text x=\"" << l.left + 40 << "\" y=\"" << y << "\">"
        << html_escape(series.label) << (series.unit.empty() ? "" : " (" + html_escape(series.unit) + ")") << " ["
        << html_escape(series.name) << "]</text>\n";
  }
  for (const auto& reference : trend.references) {
    out << "<line x1=\"" << l.left << "\" y1=\"" << y - 4 << "\" x2=\"" << l.left + 30 << "\" y2=\"" << y - 4
        << "\" stroke=\"#555\" stroke-dasharray=\"6 4\" stroke-width=\"2\"/>\n<text x=\"" << l.left + 40 << "\" y=\""
        << y << "\">" << html_escape(reference.label) << " (" << html_escape(reference.unit) << ")</text>\n";
    y += 22;
  }
  out << "</g>\n";
}

}  // namespace

void write_svg(std::ostream& out, const Trend& trend) {
  const auto layout = layout_of(trend);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Layout::width << "\" height=\"" << Layout::height
      << "\" viewBox=\"0 0 " << Layout::width << ' ' << Layout::height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<title>" << html_escape(trend.title) << "</title>\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << Layout::width << "\" height=\"" << Layout::height
      << "\" fill=\"white\"/>\n"
      << "<text x=\"" << Layout::left << "\" y=\"28\" font-size=\"16\" font-weight=\"bold\">"
      << html_escape(trend.title) << "</text>\n";
  write_time_axis(out, layout, trend.mark);
  write_value_axes(out, layout, trend.mark);
  write_references(out, trend, layout);
  for (std::size_t i = 0; i < trend.series.size(); ++i) write_series(out, trend, layout, i);
  write_legend(out, trend, layout);
  out << "</svg>\n";
}

}  // namespace tolvis::cli
