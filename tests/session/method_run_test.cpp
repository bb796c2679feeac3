// Methods run through the session: their exchanges go over the line to the
// simulated transmitter, their dialogs to a scripted user.
#include <gtest/gtest.h>

#include <deque>

#include "tests/session/fixture.h"

namespace {

using host_engine_test::OnSimulatedDevice;
using platform::hostlib::Answer;
using platform::hostlib::Dialog;

// Answers the dialogs from a script; aborts once the script has run out.
class ScriptedUser final : public platform::hostlib::MethodUi {
 public:
  explicit ScriptedUser(std::deque<Answer> script) : script_(std::move(script)) {}
  Answer ask(const Dialog& dialog) override {
    shown.push_back(dialog);
    if (script_.empty()) return Answer::abort();
    auto answer = script_.front();
    script_.pop_front();
    return answer;
  }
  std::vector<Dialog> shown;

 private:
  std::deque<Answer> script_;
};

class MethodRun : public OnSimulatedDevice {};

TEST_F(MethodRun, TakingTheAppliedPressureAsTheFourMilliampPoint) {
  ScriptedUser user({Answer::choose(0)});
  session.run_method("automatic_4mA", user);

  // Identify, read the process value (and, once, the `format` that its
  // display format follows), set the lower range value from it, read both
  // range values back (144 with index 1, then 2), read again; the user
  // aborts the second selection.
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 1, 142, 37, 144, 144, 1}));
  EXPECT_EQ(protocol::decode_frame(line->sent[4]).data, protocol::Bytes{1});
  EXPECT_EQ(protocol::decode_frame(line->sent[5]).data, protocol::Bytes{2});
  EXPECT_EQ(state().lower_range_pa, 1.0e5);
  EXPECT_EQ(value("lower_range_value"), host::Value(1.0f));
  EXPECT_EQ(value("upper_range_value"), host::Value(3.5f));
  ASSERT_EQ(user.shown.size(), 2u);
  EXPECT_EQ(user.shown[0].kind, Dialog::Kind::select);
  EXPECT_EQ(user.shown[0].prompt, "Current applied process value:       > 1.0000 bar");
  EXPECT_EQ(user.shown[0].options, (std::vector<std::string>{"Set as 4 mA value", "Read new value"}));
}

TEST_F(MethodRun, ARefusalIsShownAndTheMethodGoesOn) {
  state().lock_value = sim::lock::write_protected;
  ScriptedUser user({Answer::choose(0), Answer::ok()});
  session.run_method("automatic_4mA", user);
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 1, 142, 37, 144, 144, 1}));
  ASSERT_EQ(user.shown.size(), 3u);
  EXPECT_EQ(user.shown[1].kind, Dialog::Kind::message);
  EXPECT_EQ(user.shown[1].prompt, "In write protect mode");
  EXPECT_EQ(state().lower_range_pa, 0.0);
  EXPECT_EQ(value("lower_range_value"), host::Value(0.0f));
}

TEST_F(MethodRun, ASilentDeviceEndsTheMethod) {
  session.connect();
  device->faults().no_answer = true;
  ScriptedUser user({});
  session.run_method("automatic_4mA", user);
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 1, 1, 1})) << "command 1, asked three times, then the abort";
  EXPECT_TRUE(user.shown.empty());
}

TEST_F(MethodRun, AnUnknownMethodIsRefused) {
  ScriptedUser user({});
  try {
    session.run_method("automatic_4ma", user);
    ADD_FAILURE() << "ran";
  } catch (const tolvis::session::SessionError& e) {
    EXPECT_STREQ(e.what(), "unknown method 'automatic_4ma'");
  }
  EXPECT_TRUE(line->sent.empty());
}

}  // namespace

namespace {

std::string data_of(const protocol::Bytes& frame) { return protocol::to_hex(protocol::decode_frame(frame).data); }

class MethodValues : public OnSimulatedDevice {};

// A method starts from the device's value, not from an empty one taken as 0;
// an empty entry keeps the value.
TEST_F(MethodValues, AWorkingValueNotReadYetComesFromTheDeviceAndAnEmptyEntryKeepsIt) {
  ScriptedUser user({Answer::ok(), Answer::enter("")});
  session.run_method("automatic_high_sensor_cal", user);
  // 144 at 117 reads the present calibration value (1.0 bar), 144 at 151
  // the damped pressure; 145 at 117 writes back what the user kept.
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 144, 144, 145}));
  EXPECT_EQ(data_of(line->sent[1]), "75");
  EXPECT_EQ(data_of(line->sent[3]), "75 07 3F 80 00 00");
  ASSERT_EQ(user.shown.size(), 2u);
  EXPECT_EQ(user.shown[1].value, "1");
  EXPECT_EQ(state().cal_high_true_pa, 1.0e5);
}

// The entry dialog shows the present value in its display format with its
// unit; what the user enters meets the same checks as a written value; what
// the method needs on the way is read through the element it selects, once.
TEST_F(MethodValues, AnEntryShowsThePresentValueAndMeetsTheVariablesLimits) {
  ScriptedUser user({Answer::enter("25"), Answer::ok(), Answer::enter(""), Answer::abort()});
  session.run_method("sim_current", user);
  ASSERT_GE(user.shown.size(), 4u);
  EXPECT_EQ(user.shown[0].kind, Dialog::Kind::entry);
  EXPECT_EQ(user.shown[0].value, "12.00 mA");
  EXPECT_EQ(user.shown[1].kind, Dialog::Kind::message);
  EXPECT_EQ(user.shown[1].prompt, "simulation_current: 25 is above the maximum 22");
  // Switch on (145 at 113, its unit read by 144 at 113 first), read the
  // present current (144 at 114), send the kept 12 mA, switch off.
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 144, 145, 144, 145, 145}));
  EXPECT_EQ(data_of(line->sent[1]), "71");
  EXPECT_EQ(data_of(line->sent[3]), "72");
  EXPECT_EQ(data_of(line->sent[4]), "72 27 41 40 00 00");
  for (const auto& frame : line->sent) EXPECT_EQ(data_of(frame).find("41 C8 00 00"), std::string::npos) << "25 mA";
}

}  // namespace
