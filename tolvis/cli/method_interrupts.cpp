#include "tolvis/cli/method_interrupts.h"

#include <cstdio>
#include <iostream>

#include "platform/system/interrupts.h"

namespace tolvis::cli {

namespace {

using platform::hostlib::Answer;
using platform::hostlib::Dialog;
using platform::system::InterruptCatcher;

// Written from the signal handler: a fixed text.
constexpr const char* held_message = "\ntolvis: ignored: the method's abort path runs to its end\n";

// The abort path's questions after a signal: the user's while the user is
// there (Ctrl-C), else answered 'abort' as a script that ran out would be.
class AfterInterruption final : public platform::hostlib::MethodUi {
 public:
  AfterInterruption(platform::hostlib::MethodUi& user, std::ostream& err) : user_(user), err_(err) {}
  Answer ask(const Dialog& dialog) override {
    if (!InterruptCatcher::requested() || InterruptCatcher::user_still_there()) return user_.ask(dialog);
    err_ << dialog.prompt << "\n> abort (nobody to answer after " << InterruptCatcher::signal_name() << ")\n"
         << std::flush;
    return Answer::abort();
  }

 private:
  platform::hostlib::MethodUi& user_;
  std::ostream& err_;
};

}  // namespace

tolvis::session::MethodOutcome run_interruptible(tolvis::session::DeviceSession& session, const std::string& method,
                                                 platform::hostlib::MethodUi& user, std::istream& in,
                                                 std::ostream& err) {
  const InterruptCatcher catcher(InterruptCatcher::Input::ended);
  AfterInterruption ui(user, err);
  tolvis::session::MethodRunOptions options;
  options.interrupted = [] { return InterruptCatcher::requested(); };
  options.abort_path_started = [&] {
    InterruptCatcher::hold_on(held_message);
    err << "\ntolvis: " << InterruptCatcher::signal_name() << ": method " << method
        << " is aborted; its abort path runs (a further Ctrl-C is ignored)\n"
        << std::flush;
    // The read that the signal cut short left the input at its "end".
    in.clear();
    if (&in == &std::cin) std::clearerr(stdin);
  };
  return session.run_method(method, ui, options);
}

std::optional<int> interrupted_exit(const tolvis::session::MethodOutcome& outcome, const std::string& method,
                                    std::ostream& err) {
  if (outcome.end != tolvis::session::MethodOutcome::End::interrupted) return std::nullopt;
  err << "tolvis: method " << method << " interrupted by " << InterruptCatcher::signal_name();
  if (outcome.abort_path_failure.empty())
    err << "; its abort path ran\n";
  else
    err << "; its abort path failed (" << outcome.abort_path_failure
        << "): the device may still be in the method's state (simulation, fixed current); check it with 'status'\n";
  return 128 + InterruptCatcher::signal();
}

}  // namespace tolvis::cli
