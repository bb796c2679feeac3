// A signal during a method runs the method's abort path: interrupted after
// each exchange of the run in turn (a line that raises the flag after its
// k-th exchange: no timing), the device ends as the abort path leaves it:
// simulation off, loop current free, lock as it was, and last_diag_meth
// still asks its reset question.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "sim/in_process_transport.h"
#include "sim/transmitter.h"
#include "tolvis/session/device_session.h"

namespace {

using platform::hostlib::Answer;
using platform::hostlib::Dialog;
using End = tolvis::session::MethodOutcome::End;

// The simulated transmitter behind a line that raises `interrupted` once
// its k-th exchange has its answer (0: never).
class InterruptingLine final : public protocol::Transport {
 public:
  InterruptingLine(std::shared_ptr<protocol::Transport> line, int after) : line_(std::move(line)), after_(after) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    last_command = protocol::decode_frame(request).command;
    auto answer = line_->transact(request);
    if (++exchanges == after_) interrupted = true;
    return answer;
  }
  int exchanges = 0;
  int last_command = -1;
  bool interrupted = false;

 private:
  std::shared_ptr<protocol::Transport> line_;
  int after_;
};

// DelayFor passes at once: no test waits on the clock.
class NoSleep final : public platform::hostlib::Sleeper {
 public:
  void sleep_for(std::chrono::seconds) override {}
};

// A user who would keep the method going for ever (each dialog answered
// with `answer`), who says yes to the reset question, and who aborts after
// many dialogs so that a run that is never interrupted still ends.
class PatientUser final : public platform::hostlib::MethodUi {
 public:
  explicit PatientUser(Answer answer) : answer_(std::move(answer)) {}
  Answer ask(const Dialog& dialog) override {
    shown.push_back(dialog.prompt);
    if (dialog.prompt == "Reset value?") return Answer::choose(0);
    if (shown.size() > 40) return Answer::abort();
    return answer_;
  }
  std::vector<std::string> shown;

 private:
  Answer answer_;
};

struct MethodCase {
  const char* method;
  Answer answer;          // what keeps it going
  bool asks_to_reset;     // its abort path asks whether to reset
};

class InterruptedMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(InterruptedMethod, EndsAsItsAbortPathLeavesTheDevice) {
  const auto& method = GetParam();
  // The exchanges of a run that is never interrupted (the user gives up
  // after 40 dialogs); each of them in turn is then the one a signal follows.
  int exchanges_of_a_whole_run = 0;
  for (int after = 0; after == 0 || after <= exchanges_of_a_whole_run; ++after) {
    SCOPED_TRACE("interrupted after exchange " + std::to_string(after));
    double now = 0;
    const auto device = std::make_shared<sim::Transmitter>([&now] { return now; });
    device->state().lock_value = 1234;
    device->state().last_diagnostic = 17;
    const auto line = std::make_shared<InterruptingLine>(sim::in_process_transport(device), after);
    tolvis::session::SessionOptions session_options;
    session_options.sleeper = std::make_shared<NoSleep>();
    tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT), line,
                                           session_options);
    session.connect();
    const int before = line->exchanges;
    PatientUser user(method.answer);
    int started = 0;
    tolvis::session::MethodRunOptions options;
    options.interrupted = [&] { return line->interrupted; };
    options.abort_path_started = [&] { ++started; };
    const auto outcome = session.run_method(method.method, user, options);
    if (after == 0) {
      exchanges_of_a_whole_run = line->exchanges;
      EXPECT_EQ(outcome.end, End::aborted);
      continue;
    }
    const auto& state = device->state();
    EXPECT_EQ(state.simulation_on, 0) << "simulation off";
    EXPECT_FALSE(state.fixed_current_ma) << "loop current free";
    EXPECT_EQ(state.lock_value, 1234) << "lock as it was";
    if (after <= before) {
      // The signal came while the device was identified: the method itself
      // then starts aborted.
      EXPECT_EQ(outcome.end, End::interrupted);
      continue;
    }
    EXPECT_EQ(outcome.end, End::interrupted) << outcome.reason;
    EXPECT_EQ(started, 1);
    EXPECT_LE(line->exchanges - after, 2) << "at once: the abort path's own exchanges only";
    EXPECT_EQ(outcome.abort_path_failure, "");
    const bool asked = !user.shown.empty() && user.shown.back() == "Reset value?";
    EXPECT_EQ(asked, method.asks_to_reset);
    if (method.asks_to_reset) {
      EXPECT_EQ(line->last_command, 145) << "the reset written, as the user chose";
    }
  }
  EXPECT_GT(exchanges_of_a_whole_run, 5);
}

INSTANTIATE_TEST_SUITE_P(Each, InterruptedMethod,
                         ::testing::Values(MethodCase{"sim_current", Answer::enter("15"), false},
                                           MethodCase{"automatic_4mA", Answer::choose(1), false},
                                           MethodCase{"last_diag_meth", Answer::ok(), true}),
                         [](const auto& param_info) { return std::string(param_info.param.method); });

}  // namespace
