// A method run from the command line that a signal may interrupt: Ctrl-C,
// SIGTERM, SIGHUP or a closed output pipe run the method's abort path
// (simulation switched off, loop current released, a value reset when the
// user wants it) before the program ends, and the user is told so.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/hostlib/method_runtime.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// Runs `method` with the signals caught. On the first one the dialog being
// answered counts as aborted, `err` hears that the abort path runs, and a
// further Ctrl-C is ignored (with a word) until it has run. Questions of the
// abort path go to `user` after a Ctrl-C (the user is there; `in`, cut
// short by the signal, is made readable again); after SIGTERM, SIGHUP or a
// closed pipe nobody can answer, and they are answered 'abort'. The abort
// path's exchanges are bounded by the link's own timeouts and retries.
tolvis::session::MethodOutcome run_interruptible(tolvis::session::DeviceSession& session, const std::string& method,
                                                 platform::hostlib::MethodUi& user, std::istream& in,
                                                 std::ostream& err);

// For an interrupted run: says on `err` which signal ended `method` and what
// its abort path met, and returns the exit code (128 and the signal's
// number, as a shell reports a program that a signal ended). Nothing for a
// run that was not interrupted.
std::optional<int> interrupted_exit(const tolvis::session::MethodOutcome& outcome, const std::string& method,
                                    std::ostream& err);

}  // namespace tolvis::cli
