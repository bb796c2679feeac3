// What a run sends on the line: the device identified once, each value read
// once, only the commands an action needs. Exchange counts are facts of the
// description and the device, so they are asserted exactly.
#include <gtest/gtest.h>

#include <set>

#include "sim/in_process_transport.h"
#include "tests/session/fixture.h"

namespace {

using host_engine_test::OnSimulatedDevice;

class Economy : public OnSimulatedDevice {
 protected:
  // No request frame went out twice.
  void expect_no_repeats() {
    std::set<protocol::Bytes> seen;
    for (const auto& frame : line->sent) EXPECT_TRUE(seen.insert(frame).second) << protocol::to_hex(frame);
  }
};

TEST_F(Economy, ReadSendsTheCommandsOfTheValueAndOfWhatItsDisplayFollows) {
  struct Case {
    const char* variable;
    std::vector<int> commands;
    const char* shown;
  };
  const Case cases[] = {
      // The unit comes in the same reply; the display format follows `format` (142).
      {"measured_parameter", {0, 1, 142}, "1.0000 bar"},
      {"tag", {0, 13}, "PT-101"},
      {"pressure_damping", {0, 15}, "0.4 s"},
      {"bias_pressure", {0, 144}, "0.0000 bar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    tolvis::session::DeviceSession fresh(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                         sim::in_process_transport(device), options());
    line->clear();
    fresh.read_for_display(c.variable);
    EXPECT_EQ(line->commands(), c.commands);
    EXPECT_EQ(fresh.show(c.variable), c.shown);
    EXPECT_EQ(fresh.freshness(c.variable).source, tolvis::session::Freshness::Source::device);
  }
}

TEST_F(Economy, AValueReadInThisRunIsNotAskedForAgainUnlessTheUserAsks) {
  session.read("tag");
  session.read("descriptor");  // the same reply brought it
  session.read("tag");
  session.connect();
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 13}));
  const auto first = session.freshness("tag");
  EXPECT_EQ(first.command, 13);

  state().tag = "PT-7    ";
  EXPECT_EQ(session.read("tag"), host::Value("PT-101")) << "the run's value";
  EXPECT_EQ(session.read_again("tag"), host::Value("PT-7"));
  session.forget_reads();
  session.read("descriptor");
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 13, 13, 13}));
  EXPECT_GT(session.freshness("tag").exchange, first.exchange);
}

TEST_F(Economy, AnUploadSendsEachCommandAndElementOnceAndSkipsWhatAReplyBroughtAlready) {
  const std::vector<std::string> names{
      "measured_parameter", "pressure_unit",    "tag",           "descriptor",     "date",     "lower_range_value",
      "upper_range_value",  "pressure_damping", "bias_pressure", "low_sensor_cal", "user_text"};
  std::vector<std::pair<std::size_t, std::size_t>> steps;
  const auto failed =
      session.upload(names, [&](std::size_t done, std::size_t total) { steps.emplace_back(done, total); });
  EXPECT_TRUE(failed.empty());
  // The command bringing most first: 15 both range values and the damping,
  // 13 tag, descriptor and date, 1 the value and its unit; then the elements.
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 15, 13, 1, 144, 144, 144}));
  expect_no_repeats();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), (std::pair<std::size_t, std::size_t>{names.size(), names.size()}));
  // A second upload in the same run has nothing to send.
  line->clear();
  session.upload(names);
  EXPECT_TRUE(line->sent.empty());
}

TEST_F(Economy, AWriteSendsTheWriteThenEachDistinctReadBackOnce) {
  for (const char* name : {"measured_parameter", "upper_range_value", "bias_pressure", "sensor_pressure"})
    session.read(name);
  line->clear();
  const auto results = session.write("pressure_unit_edit", "mbar");
  std::vector<int> commands;
  for (const auto& r : results) commands.push_back(r.command);
  // 144 at element 9 first: 145 carries the element's unit (nul_unit) too.
  EXPECT_EQ(line->commands(), (std::vector<int>{144, 145, 1, 142, 15, 144, 144}));
  EXPECT_EQ(commands, (std::vector<int>{145, 1, 142, 15, 144, 144}));
  expect_no_repeats();
}

// The preambles: as many as the device asks for in its reply to command 0.
TEST_F(Economy, RequestsCarryThePreamblesTheDeviceAsksFor) {
  state().request_preambles = 8;
  session.read("tag");
  ASSERT_EQ(line->sent.size(), 2u);
  EXPECT_EQ(protocol::to_hex(line->sent[0]).substr(0, 15), "FF FF FF FF FF ") << "5 for the identification";
  EXPECT_EQ(protocol::to_hex(line->sent[0]).substr(15, 2), "02");
  EXPECT_EQ(protocol::to_hex(line->sent[1]).substr(0, 27), "FF FF FF FF FF FF FF FF 82 ");
  EXPECT_EQ(session.preambles(), 8u);
  EXPECT_EQ(protocol::to_hex(session.request_frame(13, 0)).substr(0, 27), "FF FF FF FF FF FF FF FF 82 ");
}

}  // namespace
