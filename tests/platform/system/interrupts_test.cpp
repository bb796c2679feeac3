// The signals that would end the program are noted while a catcher lives:
// the first one is kept by name, a read waiting on a pipe is cut short by
// it, and once the program holds on (its way back running) further ones are
// ignored with a word on the standard error and a read goes on waiting.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/system/interrupts.h"

namespace {

using platform::system::InterruptCatcher;

struct Signal {
  int number;
  const char* name;
  bool user_still_there;
};

class CaughtSignal : public ::testing::TestWithParam<Signal> {};

TEST_P(CaughtSignal, IsNotedByNameAndTheProgramGoesOn) {
  const auto& signal = GetParam();
  {
    const InterruptCatcher catcher;
    EXPECT_FALSE(InterruptCatcher::requested());
    EXPECT_EQ(InterruptCatcher::signal_name(), "");
    ASSERT_EQ(::raise(signal.number), 0);
    EXPECT_TRUE(InterruptCatcher::requested());
    EXPECT_EQ(InterruptCatcher::signal_name(), signal.name);
    EXPECT_EQ(InterruptCatcher::user_still_there(), signal.user_still_there);
    // A second, other signal leaves the first one named.
    ::raise(signal.number == SIGTERM ? SIGINT : SIGTERM);
    EXPECT_EQ(InterruptCatcher::signal_name(), signal.name);
  }
  // The previous handling is back: the default for SIGPIPE would end the
  // test program, so it is only looked at.
  struct sigaction now {};
  ::sigaction(signal.number, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Each, CaughtSignal,
                         ::testing::Values(Signal{SIGINT, "SIGINT", true}, Signal{SIGTERM, "SIGTERM", false},
                                           Signal{SIGHUP, "SIGHUP", false}, Signal{SIGPIPE, "SIGPIPE", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A write into a pipe nobody reads any more fails (EPIPE) instead of ending
// the program, and is noted as SIGPIPE.
TEST(InterruptCatcherTest, AClosedPipeIsAFailedWriteAndNoted) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const InterruptCatcher catcher;
  EXPECT_EQ(::write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(InterruptCatcher::signal_name(), "SIGPIPE");
  ::close(ends[1]);
}

// A read waiting for the user is cut short by the first signal (no
// SA_RESTART); once the program holds on, a further Ctrl-C is ignored with
// a word on the standard error, and a read goes on waiting (SA_RESTART).
TEST(InterruptCatcherTest, HoldingOnAFurtherCtrlCIsIgnoredAndReadsGoOnWaiting) {
  const InterruptCatcher catcher;
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_flags & SA_RESTART, 0);
  ::raise(SIGTERM);
  static const char message[] = "(ignored)\n";
  InterruptCatcher::hold_on(message);
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_flags & SA_RESTART, 0);
  testing::internal::CaptureStderr();
  ::raise(SIGINT);
  ::raise(SIGPIPE);
  const auto said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(InterruptCatcher::signal_name(), "SIGTERM") << "the Ctrl-C was not noted";
  EXPECT_EQ(said, "(ignored)\n") << "once, for the Ctrl-C, none for the pipe";
}

}  // namespace

#endif
