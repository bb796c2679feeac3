// The workbench's live trend: the sample store keeps a bounded window and
// drops the oldest; the trend menu's variables are read each command once
// per sample; a value not read is a gap, never a made-up point; the export
// is what the command line's writers make of the samples shown.
#include <gtest/gtest.h>

#include <sstream>

#include "protocol/status.h"
#include "tests/cli/xml_check.h"
#include "tests/session/fixture.h"
#include "tolvis/cli/ui_workbench.h"

namespace {

using tolvis::cli::TrendPoint;
using tolvis::cli::TrendStore;
using tolvis::ui::Json;

std::vector<TrendPoint> one(double value) { return {{value, std::uint8_t{0}}}; }

std::vector<std::uint64_t> numbers(const std::vector<tolvis::cli::TrendSample>& samples) {
  std::vector<std::uint64_t> found;
  for (const auto& s : samples) found.push_back(s.number);
  return found;
}

TEST(TrendStore, KeepsTheNewestWithinItsCountAndAge) {
  struct Case {
    const char* what;
    std::size_t most;
    double longest_s;
    std::vector<double> times;
    std::vector<std::uint64_t> kept;
  };
  const Case cases[] = {
      {"under both bounds", 10, 100, {0, 1, 2}, {1, 2, 3}},
      {"the count: oldest dropped", 3, 100, {0, 1, 2, 3, 4}, {3, 4, 5}},
      {"the age: older than the longest window dropped", 10, 2.5, {0, 1, 2, 3, 4}, {3, 4, 5}},
      {"a sample after a long pause keeps only itself", 10, 2.5, {0, 1, 100}, {3}},
  };
  for (const auto& c : cases) {
    TrendStore store(c.most, c.longest_s);
    for (const double t : c.times) store.add(t, one(t));
    EXPECT_EQ(numbers(store.window(1e9, 0)), c.kept) << c.what;
    EXPECT_EQ(store.size(), c.kept.size()) << c.what;
    EXPECT_EQ(store.dropped(), c.times.size() - c.kept.size()) << c.what;
  }
}

TEST(TrendStore, AWindowEndsAtTheSampleAskedForAndReachesBackItsSeconds) {
  TrendStore store(100, 1000);
  for (int t = 0; t < 10; ++t) store.add(t * 2.0, one(t));  // samples 1..10 at 0, 2, ..., 18 s
  struct Case {
    double window_s;
    std::uint64_t until;
    std::vector<std::uint64_t> shown;
  };
  const Case cases[] = {
      {4, 0, {8, 9, 10}},          // 14, 16, 18 s: the window's start counts
      {3.9, 0, {9, 10}},           // 16, 18 s
      {4, 5, {3, 4, 5}},           // up to sample 5 (8 s): paused there
      {1e6, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {1, 99, {10}},               // a number not yet read: the newest
  };
  for (const auto& c : cases)
    EXPECT_EQ(numbers(store.window(c.window_s, c.until)), c.shown) << c.window_s << " s until " << c.until;

  TrendStore small(2, 1000);
  for (int t = 0; t < 5; ++t) small.add(t, one(t));
  EXPECT_TRUE(small.window(100, 2).empty()) << "a sample dropped already is not shown";
  EXPECT_TRUE(TrendStore(5, 10).window(10, 0).empty());
}

class LiveTrend : public host_engine_test::OnSimulatedDevice {
 protected:
  double seconds = 100;
  tolvis::cli::DeviceWorkbench workbench{session, "sim", [this] { return seconds; }};

  static std::vector<std::string> names(const Json& window) {
    std::vector<std::string> found;
    for (const auto& s : window.at("series")) found.push_back(s.at("name"));
    return found;
  }
};

TEST_F(LiveTrend, ReadsTheTrendMenusVariablesEachCommandOncePerSample) {
  const auto first = workbench.trend_sample(false);
  const auto before = session.exchanges();
  seconds += 2;
  state().applied_pa = 2.5e5;
  const auto second = workbench.trend_sample(false);
  // The three variables come in three replies; the range values were read
  // with the first sample only.
  EXPECT_EQ(session.exchanges() - before, 3u);
  EXPECT_EQ(first.at("number"), 1);
  EXPECT_EQ(second.at("number"), 2);
  EXPECT_EQ(second.at("time"), 102.0);
  // The sensor's pressure follows at once (the measured value through the damping).
  EXPECT_NEAR(second.at("values").at(1).get<double>(), 2.5, 1e-5) << second.dump();
  EXPECT_EQ(second.at("device_status").at(0), 0);
  EXPECT_TRUE(second.at("problems").empty());

  const auto window = workbench.trend(60, 0);
  EXPECT_EQ(names(window), (std::vector<std::string>{"measured_parameter", "sensor_pressure", "output_current"}))
      << "the trend menu's variables, from the description";
  EXPECT_EQ(window.at("series").at(0).at("unit"), "bar");
  EXPECT_EQ(window.at("series").at(2).at("unit"), "mA");
  ASSERT_EQ(window.at("references").size(), 2u) << window.dump();
  EXPECT_EQ(window.at("references").at(0).at("unit"), "bar");
  EXPECT_EQ(window.at("samples").size(), 2u);
  EXPECT_EQ(workbench.trend(1, 0).at("samples").size(), 1u) << "the window reaches back one second only";
}

TEST_F(LiveTrend, AValueNotReadIsAGapWithTheReasonAndAnEmptyCell) {
  workbench.trend_sample(false);
  device->faults().response_codes[144] = protocol::response_code::access_restricted;  // the sensor pressure
  seconds += 1;
  const auto gap = workbench.trend_sample(false);
  device->faults().response_codes.erase(144);
  seconds += 1;
  workbench.trend_sample(false);
  EXPECT_TRUE(gap.at("values").at(1).is_null()) << gap.dump();
  EXPECT_TRUE(gap.at("device_status").at(1).is_null());
  EXPECT_FALSE(gap.at("values").at(0).is_null()) << "the other variables are read";
  EXPECT_FALSE(gap.at("problems").empty());

  std::istringstream csv(workbench.trend_export("csv", 60, 0));
  std::vector<std::string> lines;
  for (std::string text; std::getline(csv, text);) lines.push_back(text);
  ASSERT_EQ(lines.size(), 4u) << workbench.trend_export("csv", 60, 0);
  EXPECT_EQ(lines[0], "time_s,measured_parameter [bar],sensor_pressure [bar],output_current [mA]");
  EXPECT_EQ(lines[1].rfind("0.000,", 0), 0u) << "times from the window's first sample: " << lines[1];
  EXPECT_NE(lines[2].find(",,"), std::string::npos) << "the gap is an empty cell: " << lines[2];
  EXPECT_EQ(lines[3].find(",,"), std::string::npos) << lines[3];

  const auto svg = tolvis_test::XmlReader(workbench.trend_export("svg", 60, 0)).document();
  std::size_t references = 0;
  for (const auto* g : svg->all("g")) {
    references += g->attribute("class") == "reference";
    if (g->attribute("data-variable") == "sensor_pressure") {
      EXPECT_EQ(g->all("circle").size(), 2u) << "no point where the value was not read";
      EXPECT_EQ(g->all("polyline").size(), 2u) << "the line broken at the gap";
    }
  }
  EXPECT_EQ(references, 2u);
}

TEST_F(LiveTrend, ATimeNobodyWatchedIsAGapNotALineAcrossIt) {
  workbench.trend_sample(true);  // the first: nothing before it to keep apart
  seconds += 1;
  workbench.trend_sample(false);
  seconds += 9;  // nobody watched
  const auto resumed = workbench.trend_sample(true);
  EXPECT_EQ(resumed.at("number"), 4) << "sample 3 is the time nobody watched";
  const auto samples = workbench.trend(60, 0).at("samples");
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples.at(2).at("time"), 105.5) << "halfway between the samples around it";
  for (const auto& value : samples.at(2).at("values")) EXPECT_TRUE(value.is_null()) << samples.dump();
  for (std::size_t i : {0u, 1u, 3u}) EXPECT_FALSE(samples.at(i).at("values").at(1).is_null()) << i;
  const auto svg = tolvis_test::XmlReader(workbench.trend_export("svg", 60, 0)).document();
  for (const auto* g : svg->all("g"))
    if (g->attribute("class") == "series") {
      EXPECT_EQ(g->all("polyline").size(), 2u) << g->attribute("data-variable");
    }
}

TEST_F(LiveTrend, ExportsOnlyTheSamplesShownAndRefusesOtherFormats) {
  for (int i = 0; i < 5; ++i, seconds += 1) workbench.trend_sample(false);
  const auto rows = [](const std::string& csv) { return std::count(csv.begin(), csv.end(), '\n') - 1; };
  EXPECT_EQ(rows(workbench.trend_export("csv", 60, 3)), 3) << "paused at sample 3";
  EXPECT_EQ(rows(workbench.trend_export("csv", 2, 0)), 3) << "the last two seconds";
  EXPECT_THROW(workbench.trend_export("pdf", 60, 0), tolvis::ui::RequestError);
}

}  // namespace
