// What a subcommand of tolvis works with, and how one joins the command line.
//
// A subcommand lives in a file of its own: its registration function adds it
// to the command line (its options bound to its own state) and returns what
// runs it when the user chose it.
#pragma once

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
  // The values that connect() read.
  virtual const std::set<std::string>& uploaded() const = 0;
};

// Runs a subcommand; returns the program's exit code.
using SubcommandRun = std::function<int(HostContext&)>;

// The subcommands that registration functions added, in the order added.
struct Subcommands {
  std::vector<std::pair<CLI::App*, SubcommandRun>> added;
  void add(CLI::App* command, SubcommandRun run) { added.emplace_back(command, std::move(run)); }
};

}  // namespace tolvis::cli
