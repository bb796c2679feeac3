// The signals that would end the program while it changes a device: Ctrl-C
// (SIGINT), a request to terminate (SIGTERM), a closed terminal (SIGHUP) and
// a closed output pipe (SIGPIPE). While an InterruptCatcher lives they are
// noted instead, so that the program can take its way back (a method's abort
// path, the device's lock put back) before it ends.
#pragma once

#include <atomic>
#include <string>

namespace platform::system {

class InterruptCatcher {
 public:
  // What the first signal does to the standard input.
  enum class Input {
    left,  // nothing: a read of it that has not started yet waits on
    // ended: the input reads as ended from the first signal on (until
    // hold_on), also for a read that was about to start when it came, so
    // that a program waiting for the user hears of the signal at once.
    ended,
  };
  // Notes the signals above from now on. A read waiting for input is cut
  // short by the first one (it fails as at the end of input).
  explicit InterruptCatcher(Input input = Input::left);
  // The previous handling comes back.
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Whether one of the signals came. Stays set after the catcher goes,
  // until the next one is made.
  static bool requested() { return requested_.load(); }
  static const std::atomic<bool>& flag() { return requested_; }
  // The first signal that came, 0 before any.
  static int signal() { return first_signal_.load(); }
  // Its name ("SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE"); empty before any.
  static std::string signal_name();
  // Whether someone is still there to answer a question: the user pressed
  // Ctrl-C (false for a terminate request, a closed terminal or pipe).
  static bool user_still_there();

  // The program is on its way back and must not be cut short: from now on
  // (until the catcher goes) a further Ctrl-C, SIGTERM or SIGHUP is ignored
  // and `message` written to the standard error for it; a read waiting for
  // input goes on waiting. `message` must live as long as the catcher. The
  // standard input that Input::ended took away is back.
  static void hold_on(const char* message);

 private:
  static void note(int signal);
  static void install(bool restart_reads);
  static void give_input_back();
  static inline std::atomic<bool> requested_{false};
  static inline std::atomic<int> first_signal_{0};
  static inline std::atomic<const char*> holding_message_{nullptr};
  // Input::ended: the standard input as it was, and an empty input put in
  // its place by the first signal; -1 otherwise.
  static inline int kept_input_ = -1;
  static inline int empty_input_ = -1;
};

}  // namespace platform::system
