#include "tolvis/cli/config_commands.h"

#include <CLI/CLI.hpp>

#include <csignal>

#include "platform/system/system.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/config/compare.h"
#include "tolvis/config/download.h"
#include "tolvis/config/model_check.h"
#include "tolvis/config/offline.h"
#include "tolvis/config/upload.h"
#include "tolvis/session/model_dump.h"

namespace tolvis::cli {

namespace {

namespace config = tolvis::config;
namespace hostlib = platform::hostlib;

using tolvis::session::registered_model;

std::optional<std::int64_t> model_variable_value(tolvis::session::DeviceSession& session, const char* name) {
  const auto variable = config::model_variable(session.model(), name);
  const auto value = variable ? variable->Value() : host::Value();
  if (!value.is_numeric()) return std::nullopt;
  return static_cast<std::int64_t>(value.to_number());
}

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ConfigCommands::ConfigCommands(CLI::App& app) {
  app.add_option("--offline", offline_,
                 "work on this dataset instead of the device: menu, read, write and dump; compare takes it as "
                 "the other side")
      ->type_name("FILE");

  upload_ = app.add_subcommand("upload", "read the device's configuration (the upload menu) into a dataset");
  upload_
      ->add_option("-o,--output", output_,
                   "write the dataset to this file (a regular file is replaced whole; '-': standard output); "
                   "standard output without")
      ->type_name("FILE");

  download_ = app.add_subcommand(
      "download", "write a dataset to the device inside its download hooks, then read back what was written");
  download_->add_option("FILE", download_file_, "the dataset")->required();
  download_->add_flag("--all", all_, "write every configuration value, not only those that differ");

  compare_ =
      app.add_subcommand("compare",
                         "the configuration values that differ between the device (or the --offline dataset) and FILE; "
                         "exit 0 equal, 1 different, 2 trouble");
  compare_->add_option("FILE", compare_file_, "the dataset")->required();
}

std::optional<int> ConfigCommands::run(ConfigHost& host) {
  if ((*upload_ || *download_) && offline_) {
    host.err << "tolvis: --offline works with menu, read, write, dump and compare\n";
    return exit_usage;
  }
  if (*upload_) return upload(host);
  if (*download_) return download(host);
  if (*compare_) {
    // Like diff: trouble is 2, so that it is never taken for "different".
    try {
      return compare(host);
    } catch (const std::exception& e) {
      host.err << "tolvis: " << e.what() << '\n';
      return exit_usage;
    }
  }
  return std::nullopt;
}

int ConfigCommands::upload(ConfigHost& host) const {
  auto& session = host.session();
  session.connect();
  const auto dataset = config::upload(session, config::utc_now(), host.progress);
  const auto text = config::dataset_text(dataset);
  const std::string output = output_.value_or("-");
  platform::system::write_output(output, text, host.out);
  if (output == "-") return exit_ok;
  host.out << "uploaded " << count(dataset.variables.size(), "value", "values") << " of " << dataset.device.tag
           << " (device id " << dataset.device.device_id << ") to " << output << '\n';
  return exit_ok;
}

int ConfigCommands::download(ConfigHost& host) const {
  const auto dataset = config::read_dataset(download_file_);
  auto& session = host.session();
  // Checked against the model before the device is even identified.
  try {
    config::check_dataset(dataset, session.model());
  } catch (const config::DatasetError& e) {
    throw config::DatasetError(download_file_ + ": " + e.what());
  }
  config::DownloadOptions options;
  options.all = all_;
  // Ctrl-C, SIGTERM, SIGHUP or a closed output pipe (`| head`) during a
  // download stop the writes; the lock is put back all the same.
  platform::system::InterruptCatcher interrupt;
  options.interrupted = [] { return platform::system::InterruptCatcher::requested(); };
  const auto report = config::download(session, dataset, options);
  if (report.aborted) {
    host.err << "tolvis: " << *report.aborted << '\n';
    return exit_failure;
  }
  // A replacement device is fine; the user is told all the same.
  if (const auto id = model_variable_value(session, "device_id"); id && *id != dataset.device.device_id)
    host.out << "note: " << download_file_ << " was taken from device id " << dataset.device.device_id
             << "; this device's id is " << *id << '\n';
  std::size_t written = 0;
  for (const auto& write : report.writes) {
    host.out << write.name << ": ";
    switch (write.kind) {
      case config::WriteOutcome::Kind::written:
        ++written;
        host.out << "written, " << session.show(write.name) << '\n';
        break;
      case config::WriteOutcome::Kind::refused: host.out << "refused by the device: " << write.detail << '\n'; break;
      case config::WriteOutcome::Kind::failed: host.out << "failed: " << write.detail << '\n'; break;
      case config::WriteOutcome::Kind::differs:
        host.out << "differs after writing: the device holds " << write.detail << '\n';
        break;
      case config::WriteOutcome::Kind::not_written: host.out << "not written\n"; break;
      case config::WriteOutcome::Kind::unknown: host.out << "outcome unknown: " << write.detail << '\n'; break;
    }
  }
  host.out << count(written, "value", "values") << " written, " << report.unchanged << " unchanged\n";
  if (report.interrupted)
    host.err << "tolvis: the download was interrupted by " << platform::system::InterruptCatcher::signal_name()
             << (report.post_download_ran ? "; the device's lock was put back\n"
                                          : " before anything was written\n");
  for (const auto& failure : report.failures) host.err << "tolvis: " << failure << '\n';
  if (!report.ok() && !report.interrupted && report.failures.empty())
    host.err << "tolvis: the device does not hold all of " << download_file_ << '\n';
  // As a shell reports a program that the signal ended, once the way back ran.
  if (report.interrupted && platform::system::InterruptCatcher::signal() != 0)
    return 128 + platform::system::InterruptCatcher::signal();
  return report.ok() ? exit_ok : exit_failure;
}

int ConfigCommands::compare(ConfigHost& host) const {
  const auto file = config::read_dataset(compare_file_);
  config::Dataset other;
  std::string other_name;
  std::optional<hostlib::Model> offline_model;
  const hostlib::Model* model = nullptr;
  if (offline_) {
    offline_model = registered_model(host.server);
    model = &*offline_model;
    other = config::read_dataset(*offline_);
    other_name = *offline_;
  } else {
    auto& session = host.session();
    model = &session.model();
    other_name = "device";
  }
  const auto checked = [&](const config::Dataset& dataset, const std::string& name) {
    try {
      config::check_dataset(dataset, *model);
    } catch (const config::DatasetError& e) {
      throw config::DatasetError(name + ": " + e.what());
    }
  };
  checked(file, compare_file_);
  if (offline_) {
    checked(other, other_name);
  } else {
    auto& session = host.session();
    session.connect();
    other = config::upload(session, config::utc_now(), host.progress);
  }
  const auto differences = config::compare(*model, file, other, host.language);
  // The file is "file", the other side "device" or "other" (the --offline
  // dataset); the summary names both.
  const std::string other_word = offline_ ? "other:  " : "device: ";
  for (const auto& d : differences)
    host.out << d.name << "  " << d.label << "\n  file:   " << d.file_text << "\n  " << other_word << d.other_text
             << '\n';
  const std::string sides = compare_file_ + (offline_ ? " and " + *offline_ : " and the device");
  if (differences.empty()) {
    host.out << "the configuration is the same in " << sides << '\n';
    return exit_ok;
  }
  host.out << count(differences.size(), "value differs", "values differ") << " between " << sides << '\n';
  return exit_failure;
}

int ConfigCommands::menu(ConfigHost& host, const std::optional<std::string>& name) const {
  const auto model = registered_model(host.server);
  const std::string shown = name.value_or(std::string(config::offline_root_menu));
  menu_named(model, shown);
  const config::OfflineConfiguration offline(*offline_, model, host.language);
  print_menu_tree(host.out, model, shown, host.language,
                  [&](const std::string& variable) { return offline.show(variable); });
  return exit_ok;
}

int ConfigCommands::read(ConfigHost& host, const std::vector<std::string>& names) const {
  const auto model = registered_model(host.server);
  for (const auto& name : names) variable_named(model, name);
  const config::OfflineConfiguration offline(*offline_, model, host.language);
  for (const auto& name : names) host.out << name << " = " << offline.show(name) << '\n';
  return exit_ok;
}

int ConfigCommands::write(ConfigHost& host, const std::vector<std::string>& assignments) const {
  const auto model = registered_model(host.server);
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& assignment : assignments) {
    auto [name, text] = split_assignment(assignment);
    variable_named(model, name);
    values.emplace_back(std::move(name), std::move(text));
  }
  config::OfflineConfiguration offline(*offline_, model, host.language);
  offline.write(values);
  for (const auto& [name, text] : values) host.out << name << " = " << offline.show(name) << '\n';
  host.out << "written to " << *offline_ << '\n';
  return exit_ok;
}

int ConfigCommands::dump(ConfigHost& host, const std::vector<std::string>& assignments) const {
  const auto model = registered_model(host.server);
  const config::OfflineConfiguration offline(*offline_, model, host.language);
  for (const auto& assignment : assignments) {
    const auto [name, text] = split_assignment(assignment);
    auto& variable = variable_named(model, name);
    variable.SetValue(parse_value(variable, text));
  }
  tolvis::session::build_every_item(model);
  host.out << tolvis::session::json_text(tolvis::session::dump_model(model, host.server.kernel_information.get()))
           << '\n';
  return exit_ok;
}

}  // namespace tolvis::cli
