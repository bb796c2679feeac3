// The configuration commands: `upload`, `download`, `compare`, and the global
// option `--offline FILE` that makes `menu`, `read`, `write` and `dump` work on
// a dataset instead of the device.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tolvis/session/device_session.h"
#include "tolvis/session/language.h"
#include "tolvis/session/server_connection.h"

namespace CLI {
class App;
}

namespace tolvis::cli {

// What the configuration commands need of the program around them.
struct ConfigHost {
  const tolvis::session::ServerConnection& server;
  tolvis::session::Language language;
  std::ostream& out;
  std::ostream& err;
  // The device session, its model built; connecting is left to the command.
  std::function<tolvis::session::DeviceSession&()> session;
  // Hears of the reads of an upload (done, total); empty for none.
  std::function<void(std::size_t done, std::size_t total)> progress = {};
};

class ConfigCommands {
 public:
  // Adds the subcommands and the global option to the program's command line.
  explicit ConfigCommands(CLI::App& app);

  // The dataset given with --offline.
  const std::optional<std::string>& offline() const { return offline_; }

  // Runs upload, download or compare when one of them was chosen; nullopt
  // otherwise.
  std::optional<int> run(ConfigHost& host);

  // The offline forms of menu (offline_root_menu unless a menu is named),
  // read, write and dump.
  int menu(ConfigHost& host, const std::optional<std::string>& menu) const;
  int read(ConfigHost& host, const std::vector<std::string>& names) const;
  int write(ConfigHost& host, const std::vector<std::string>& assignments) const;
  int dump(ConfigHost& host, const std::vector<std::string>& assignments) const;

 private:
  int upload(ConfigHost& host) const;
  int download(ConfigHost& host) const;
  int compare(ConfigHost& host) const;

  std::optional<std::string> offline_;
  CLI::App* upload_ = nullptr;
  CLI::App* download_ = nullptr;
  CLI::App* compare_ = nullptr;
  std::optional<std::string> output_;
  std::string download_file_;
  bool all_ = false;
  std::string compare_file_;
};

}  // namespace tolvis::cli
