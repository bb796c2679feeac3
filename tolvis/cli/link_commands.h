// The program's links to a device: the options of the links, the link that
// the --device description (device_option.h) opens with them, and the
// subcommands that work on a link itself: `scan` finds
// the devices on it, `audit` lists a HART-IP server's sessions, `serve` makes a device reachable over HART-IP or as a
// slave on a serial line.
#pragma once

#include <CLI/CLI.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tolvis/cli/device_option.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/links/hart_ip_server.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

struct LinkRun {
  std::string server_file;
  DeviceSpec device;  // as --device gives it
  bool trace = false;
  std::ostream& out;
  std::ostream& err;
  const Environment& environment;
  // The link to use instead of opening `device` (the simulated device of
  // this run, with its state file); null: opened from `device`.
  std::shared_ptr<protocol::Transport> device_link;
};

// `audit`: the audit log of the HART-IP server that `link` reaches, as a
// table or as JSON; UserError for a link that is no HART-IP.
int print_audit_log(const LinkRun& context, const std::shared_ptr<protocol::Transport>& link, bool json);

class LinkCommands {
 public:
  // Adds the links' global options and the scan and serve subcommands.
  explicit LinkCommands(CLI::App& app);

  // The link that --device names, with the links' options (`simulated`: the
  // run's simulated transmitter, taken as it is), its messages written to
  // --trace-file when given (a failure to write is told on `err`). A
  // HART-IP session is initiated here, before any frame goes out.
  std::shared_ptr<protocol::Transport> open_device(const DeviceSpec& device, const Environment& environment,
                                                   std::ostream& err,
                                                   std::shared_ptr<protocol::Transport> simulated = nullptr) const;
  // The polling address that --address gives (0 without it).
  std::uint8_t polling_address() const;
  // How long a link waits for the device's answer, when --timeout (or the
  // environment) says.
  std::optional<std::chrono::milliseconds> reply_timeout(const Environment& environment) const;
  // The exit code of scan or serve when one of them was chosen.
  std::optional<int> run(const LinkRun& context) const;

 private:
  // `serve`: until Ctrl-C, a request to terminate or the environment ends it.
  // With --fleet, no device link: the simulated gateways stand for it.
  int serve(const LinkRun& context, std::shared_ptr<protocol::Transport> device_link) const;
  // The HART-IP server's options from serve's: UserError for an address it
  // must not listen on.
  links::HartIpServerOptions hart_ip_options(const LinkRun& context, std::function<void(const std::string&)> log) const;
  // The HART-IP servers of `serve`, told on the output: one in front of the
  // device, or one for each gateway of --fleet; none with only --serial.
  std::vector<std::unique_ptr<links::HartIpServer>> serve_over_ip(
      const LinkRun& context, const std::shared_ptr<protocol::Transport>& device,
      const std::function<void(const std::string&)>& log) const;
  struct Options;
  std::shared_ptr<Options> options_;
};

}  // namespace tolvis::cli
