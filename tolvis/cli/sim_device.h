// The simulated transmitter as the command line names it: `--device sim`
// (a factory-new device for this run) or `--device sim:FILE` (the device whose
// state FILE keeps from run to run), with `--sim NAME=VALUE` settings.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/settings.h"
#include "sim/transmitter.h"
#include "protocol/transport.h"
#include "tolvis/cli/device_option.h"

namespace CLI {
class App;
}

namespace tolvis::cli {

inline constexpr std::string_view sim_device_name = "sim";

// The help text of --sim: every setting, one a line.
std::string sim_settings_help();

// Adds the repeatable option `--sim NAME=VALUE` to `app`, each setting
// checked as the command line is read (a wrong one is a usage error), and
// the list of settings to the help's footer.
void add_sim_option(CLI::App& app, std::vector<std::string>& settings);

class SimDevice {
 public:
  // Opens the device that `device` names: `given` when set (tests),
  // else a new transmitter; with sim:FILE its state is read from FILE (when
  // it exists), `settings` applied and kept in FILE at once; with sim alone
  // `settings` are applied for this run. Each exchange with sim:FILE waits
  // up to `timeout` for another program that uses FILE (the default: the
  // state file's own). Throws UserError for a setting that does not fit, a
  // damaged or busy state file, or settings without a simulated device.
  SimDevice(const DeviceSpec& device, const std::vector<std::string>& settings,
            std::shared_ptr<sim::Transmitter> given = nullptr,
            std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  const std::shared_ptr<sim::Transmitter>& device() const { return device_; }
  // The link to the device. With sim:FILE every exchange goes through the
  // file under its lock (sim::StateFile): what the device acknowledges is
  // in FILE before its answer comes back, so nothing is left to save at the
  // end, and an interrupted run loses nothing it was told was done.
  std::shared_ptr<protocol::Transport> transport() const;

 private:
  std::shared_ptr<sim::Transmitter> device_;
  std::shared_ptr<const sim::StateFile> file_;
};

}  // namespace tolvis::cli
