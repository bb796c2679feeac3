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
  // Notes the signals above from now on. A read waiting for input is cut
  // short by the first one (it fails as at the end of input), so that a
  // program waiting for the user hears of it at once.
  InterruptCatcher();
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
  // input goes on waiting. `message` must live as long as the catcher.
  static void hold_on(const char* message);

 private:
  static void note(int signal);
  static void install(bool restart_reads);
  static inline std::atomic<bool> requested_{false};
  static inline std::atomic<int> first_signal_{0};
  static inline std::atomic<const char*> holding_message_{nullptr};
};

}  // namespace platform::system
