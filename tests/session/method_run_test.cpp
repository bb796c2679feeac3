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
