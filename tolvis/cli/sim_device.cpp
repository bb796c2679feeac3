#include "tolvis/cli/sim_device.h"

#include <CLI/CLI.hpp>

#include "sim/settings.h"
#include "tolvis/cli/model_items.h"

namespace tolvis::cli {

std::string sim_settings_help() { return sim::settings_help(); }

void add_sim_option(CLI::App& app, std::vector<std::string>& settings) {
  app.add_option("--sim", settings,
                 "a setting of the simulated transmitter (repeatable), e.g. --sim write_protect=on "
                 "--sim 'pressure=1.5 bar'; the settings are listed below")
      ->type_name("NAME=VALUE")
      ->check(CLI::Validator(
          [](const std::string& setting) {
            sim::Transmitter scratch;
            try {
              sim::apply_setting(scratch, setting);
            } catch (const sim::SettingError& e) {
              return std::string(e.what()).substr(std::string("--sim ").size());
            }
            return std::string();
          },
          ""));
  std::string footer =
      "Settings of the simulated transmitter (--sim NAME=VALUE; with --device sim:FILE they are kept "
      "in FILE):\n";
  std::string lines = sim::settings_help();
  for (std::size_t start = 0; start < lines.size();) {
    const auto end = lines.find('\n', start);
    footer += "  " + lines.substr(start, end - start + 1);
    start = end + 1;
  }
  app.footer(footer);
}

SimDevice::SimDevice(const DeviceSpec& device, const std::vector<std::string>& settings,
                     std::shared_ptr<sim::Transmitter> given)
    : device_(given ? std::move(given) : std::make_shared<sim::Transmitter>()) {
  if (device.kind != DeviceSpec::Kind::sim && !settings.empty())
    throw UserError("--sim settings need the simulated transmitter: --device sim or --device sim:FILE");
  if (!device.sim_file.empty()) {
    file_ = std::filesystem::path(device.sim_file);
    try {
      sim::load_state(*device_, *file_);
    } catch (const sim::StateFileError& e) {
      throw UserError(e.what());
    }
  }
  try {
    sim::apply_settings(*device_, settings);
  } catch (const sim::SettingError& e) {
    throw UserError(e.what());
  }
}

void SimDevice::save() const {
  if (!file_) return;
  try {
    sim::save_state(*device_, *file_);
  } catch (const sim::StateFileError& e) {
    throw UserError(e.what());
  }
}

}  // namespace tolvis::cli
