#include "tolvis/cli/sim_device.h"

#include <CLI/CLI.hpp>

#include "sim/in_process_transport.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/links/link_error.h"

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

namespace {

// The simulated device behind its state file: each request is answered
// under the file's lock, the state read before and kept after.
class StoredDevice final : public protocol::Transport {
 public:
  StoredDevice(std::shared_ptr<sim::Transmitter> device, std::shared_ptr<const sim::StateFile> file)
      : device_(std::move(device)), file_(std::move(file)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    protocol::Bytes reply;
    try {
      file_->exchange(*device_, [&] { reply = device_->answer(request); });
    } catch (const sim::StateFileError& e) {
      // As a device that cannot answer now: a running method takes its
      // reactions to a missing answer (its abort path among them).
      throw links::NoAnswer(e.what());
    }
    return reply;
  }

 private:
  std::shared_ptr<sim::Transmitter> device_;
  std::shared_ptr<const sim::StateFile> file_;
};

}  // namespace

SimDevice::SimDevice(const DeviceSpec& device, const std::vector<std::string>& settings,
                     std::shared_ptr<sim::Transmitter> given, std::optional<std::chrono::milliseconds> timeout)
    : device_(given ? std::move(given) : std::make_shared<sim::Transmitter>()) {
  if (device.kind != DeviceSpec::Kind::sim && !settings.empty())
    throw UserError("--sim settings need the simulated transmitter: --device sim or --device sim:FILE");
  const auto apply = [&] {
    try {
      sim::apply_settings(*device_, settings);
    } catch (const sim::SettingError& e) {
      throw UserError(e.what());
    }
  };
  if (device.sim_file.empty()) {
    apply();
    return;
  }
  sim::StateFile::Options options;
  if (timeout) options.timeout = *timeout;
  file_ = std::make_shared<const sim::StateFile>(device.sim_file, options);
  try {
    file_->exchange(*device_, apply);
  } catch (const sim::StateFileError& e) {
    throw UserError(e.what());
  }
}

std::shared_ptr<protocol::Transport> SimDevice::transport() const {
  if (file_) return std::make_shared<StoredDevice>(device_, file_);
  return sim::in_process_transport(device_);
}

}  // namespace tolvis::cli
