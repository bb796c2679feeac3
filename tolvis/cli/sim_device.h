// The simulated transmitter as the command line names it: `--device sim`
// (a factory-new device for this run) or `--device sim:FILE` (the device whose
// state FILE keeps from run to run), with `--sim NAME=VALUE` settings.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/transmitter.h"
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
  // Opens the device that `device` names: `given` when set (tests), else a
  // new transmitter, its state read from FILE when it exists; then applies
  // `settings`. Throws UserError for a setting that does not fit, a damaged
  // state file, or settings without a simulated device.
  SimDevice(const DeviceSpec& device, const std::vector<std::string>& settings,
            std::shared_ptr<sim::Transmitter> given = nullptr);

  const std::shared_ptr<sim::Transmitter>& device() const { return device_; }
  // Writes the device's state back to its FILE, when it has one; UserError
  // when that fails.
  void save() const;

 private:
  std::shared_ptr<sim::Transmitter> device_;
  std::optional<std::filesystem::path> file_;
};

}  // namespace tolvis::cli
