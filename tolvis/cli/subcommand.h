// What a subcommand of tolvis works with, and how one joins the command line.
//
// A subcommand lives in a file of its own: its registration function adds it
// to the command line (its options bound to its own state) and adds to the
// table what runs it when the user chose it. The one list of registration
// functions is in subcommands.cpp.
#pragma once

#include <exception>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tolvis/cli/tolvis.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/language.h"
#include "tolvis/session/server_connection.h"

namespace CLI {
class App;
}

namespace tolvis::cli {

class ConfigCommands;
struct ConfigHost;
class LinkCommands;

// The program's state while a subcommand runs: the server, the session with
// the device (made on first use, nothing sent), the streams.
class HostContext {
 public:
  virtual ~HostContext() = default;
  virtual std::istream& in() = 0;
  virtual std::ostream& out() = 0;
  virtual std::ostream& err() = 0;
  virtual tolvis::session::Language language() const = 0;
  virtual const tolvis::session::ServerConnection& server() const = 0;
  virtual const Environment& environment() const = 0;
  // The session with its model built; nothing is sent until connect().
  virtual tolvis::session::DeviceSession& session() = 0;
  // Identifies the device and uploads what a frame application uploads on
  // connecting.
  virtual void connect() = 0;
  // Identifies the device and reads the configuration (the upload menu).
  virtual void upload_configuration() = 0;
  // The values that connect() read.
  virtual const std::set<std::string>& uploaded() const = 0;
  // The polling address the device is reached at (--address; 0 without it).
  virtual std::uint8_t polling_address() const = 0;
  // How --device named the device ("sim", "hart-ip://..."); empty when unknown.
  virtual std::string device_shown() const { return {}; }
};

// Runs a subcommand; returns the program's exit code.
using SubcommandRun = std::function<int(HostContext&)>;
// Runs a subcommand on the dataset of --offline instead of the device.
using OfflineRun = std::function<int(const ConfigCommands&, ConfigHost&)>;

struct Subcommand {
  CLI::App* command;
  SubcommandRun run;
  // Empty: the subcommand needs the device and refuses --offline.
  OfflineRun offline;
  // Needs neither device nor dataset: runs before either is looked at.
  bool server_only = false;
};

// The subcommands that registration functions added, in the order added,
// and the two families whose runs come before any other's: the
// configuration commands (and --offline), the link commands.
struct Subcommands {
  Subcommands();
  ~Subcommands();
  std::vector<Subcommand> added;
  std::unique_ptr<ConfigCommands> config;
  std::unique_ptr<LinkCommands> links;
  void add(CLI::App* command, SubcommandRun run, OfflineRun offline = {}) {
    added.push_back(Subcommand{command, std::move(run), std::move(offline)});
  }
  // The subcommand chosen on the command line; null when none or one of
  // the two families.
  const Subcommand* chosen() const;
};

// The text of a failure for the user.
std::string failure_text(const std::exception& e);

}  // namespace tolvis::cli
