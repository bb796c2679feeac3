// The tolvis program: a command-line host of the transmitter's device
// description server. `main` hands its arguments and standard streams to
// run_tolvis; tests call it in-process with streams of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/transmitter.h"

namespace tolvis::cli {

// What the program finds around it, beyond its arguments.
struct Environment {
  // Standard input is a terminal: without a subcommand the interactive
  // session starts; otherwise the root menu is shown once.
  bool terminal = false;
  // Standard error is a terminal: uploads show a progress line there
  // (unless --quiet).
  bool progress = false;
  // The simulated transmitter that `--device sim` talks to; a fresh one when
  // null. Tests pass their own, e.g. with faults injected.
  std::shared_ptr<sim::Transmitter> device;
  // Waits until standard input has a line, at most the time given; true when
  // it has. Set on a terminal, so that the user can abort while a method
  // waits; unset, a method's wait takes a line like any dialog.
  std::function<bool(std::chrono::milliseconds)> input_ready;
  // How long a link waits for an answer and for its server; zero: the
  // links' own times. Tests shorten it.
  std::chrono::milliseconds link_timeout{0};
  // How long a serial line must be quiet before the program sends; unset:
  // the data link's own time. Tests on pseudo-terminals shorten it.
  std::optional<std::chrono::milliseconds> line_quiet_time;
  // Told when `serve` is up: the HART-IP port it listens on (0 when only
  // serial) and how to end it (as Ctrl-C does).
  std::function<void(std::uint16_t port, std::function<void()> stop)> serving;
  // Seconds since some fixed start, for what samples over time (the trend);
  // a steady clock when null.
  std::function<double()> clock;
  // Waits so many seconds; the thread sleeps when null. Tests pass one that
  // advances their clock instead.
  std::function<void(double seconds)> sleep;
};

// Exit codes.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;  // a refused value, an unknown item, a device that does not answer
inline constexpr int exit_usage = 2;    // the command line itself is wrong
// Values were shown, but the device says they are in question: PV out of
// limits, loop current fixed or saturated, a malfunction.
inline constexpr int exit_device_status = 3;

// Runs the program with `args` (without the program's name); returns its exit
// code.
int run_tolvis(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const Environment& environment = {});

}  // namespace tolvis::cli
