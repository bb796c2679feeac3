// Values as the program shows them, through the values module: the shortest
// float in JSON, the decimal comma for people in German and French only.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/transmitter.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/session/json.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

class ValueViews : public ::testing::Test {
 protected:
  Outcome tolvis(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    tolvis::cli::Environment environment;
    environment.device = device;
    Outcome run;
    run.code = tolvis::cli::run_tolvis(args, in, out, err, environment);
    run.out = out.str();
    run.err = err.str();
    return run;
  }
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
};

// The damping is the float 0.4f (0.4000000059604645 as a double).
TEST_F(ValueViews, ReadShowsTheDampingAs0Point4InJsonAndWithTheLanguagesMarkForPeople) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"read", "pressure_damping"}, "pressure_damping = 0.4 s\n"},
      {{"--lang", "de", "read", "pressure_damping"}, "pressure_damping = 0,4 s\n"},
      {{"--lang", "fr", "read", "pressure_damping"}, "pressure_damping = 0,4 s\n"},
      {{"--lang", "ja", "read", "pressure_damping"}, "pressure_damping = 0.4 s\n"},
  };
  for (const auto& c : cases) {
    const auto run = tolvis(c.args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
  }
  for (const char* language : {"en", "de", "fr"}) {
    const auto run = tolvis({"--lang", language, "read", "--json", "pressure_damping"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto json = tolvis::session::Json::parse(run.out);
    const auto& value = json.at("values").at(0);
    EXPECT_EQ(value.at("value").dump(), "0.4") << language << run.out;  // not 0.4000000059604645
    EXPECT_EQ(value.at("text"), "0.4") << language << ": JSON takes the point in every language";
    EXPECT_EQ(value.at("unit"), "s") << language;
  }
}

}  // namespace

namespace {

// The measured value's display format comes with a command of its own (142);
// the report reads it before showing the value.
TEST_F(ValueViews, TheReportShowsTheMeasuredValueInTheFormatTheDeviceGives) {
  struct Case {
    const char* language;
    const char* cell;
  };
  const Case cases[] = {
      {"en", "<td class=\"value\">1.2346</td><td class=\"unit\">bar</td>"},
      {"de", "<td class=\"value\">1,2346</td><td class=\"unit\">bar</td>"},
  };
  for (const auto& c : cases) {
    const auto run = tolvis({"--lang", c.language, "--sim", "pressure=1.23456 bar", "report"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto row = run.out.find("measured_parameter</span>");
    ASSERT_NE(row, std::string::npos) << run.out;
    const auto row_end = run.out.find("</tr>", row);
    EXPECT_NE(run.out.substr(row, row_end - row).find(c.cell), std::string::npos)
        << c.language << ": " << run.out.substr(row, row_end - row);
  }
}

}  // namespace

namespace {

// A float typed at its limit is within it: "3.6" gives the float 3.6f, which
// is not below the minimum 3.6 that the description gives as a double.
TEST_F(ValueViews, AFloatTypedAtItsLimitIsTaken) {
  struct Case {
    std::vector<std::string> args;
    int code;
    float held;
  };
  const Case cases[] = {
      {{"write", "simulation_current=3.6"}, 0, 3.6f},
      {{"--lang", "de", "write", "simulation_current=3,6"}, 0, 3.6f},
      {{"write", "simulation_current=22"}, 0, 22.0f},
      {{"write", "simulation_current=3.59"}, 1, 22.0f},  // refused: the device keeps what it had
  };
  for (const auto& c : cases) {
    const auto run = tolvis(c.args);
    EXPECT_EQ(run.code, c.code) << c.args.back() << run.err;
    EXPECT_FLOAT_EQ(device->state().simulation_current_ma, c.held) << c.args.back();
  }
}

}  // namespace
