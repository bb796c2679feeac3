// `tolvis report`: the parameter report of the print menu as one HTML page.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/system/system.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/report.h"
#include "tolvis/cli/report_view.h"
#include "tolvis/cli/subcommands.h"
#include "tolvis/session/value_text.h"

namespace tolvis::cli {

namespace {

struct ReportOptions {
  std::string output;
  std::optional<std::string> offline;
};

int report(HostContext& host, const ReportOptions& options) {
  auto* info = host.server().kernel_information.get();
  if (options.offline)
    throw UserError("--offline " + *options.offline +
                    ": reports from a saved dataset are not available in this version; connect to the device "
                    "instead (without --offline)");
  const std::string menu = info ? info->StdMenuEntry(print_online_entry) : std::string();
  if (menu.empty()) throw UserError("the device description names no print menu");
  auto& session = host.session();
  menu_named(session.model(), menu);
  host.connect();
  DeviceReportSource source(session, host.uploaded());
  auto content = build_report(session.model(), info, menu, source, host.language());
  content.date = report_date();
  content.version = TOLVIS_VERSION;
  std::ostringstream page;
  write_html(page, content);
  std::size_t values = 0, not_read = 0;
  for (const auto& section : content.sections)
    for (const auto& row : section.rows) (row.value.read ? values : not_read) += 1;
  const auto status = values_status(content);
  const bool status_read = content.status && content.status->not_read.empty();
  // The page marks what is missing; the exit code says so as well.
  auto outcome = [&] {
    if (not_read) host.err() << "tolvis: " << not_read << " values could not be read; the report marks them\n";
    if (!status_read) host.err() << "tolvis: the device status could not be read in full; the report says why\n";
    const bool questioned = status_questions_values(status);
    if (questioned) host.err() << "tolvis: the values came with " << device_status_line(status) << '\n';
    if (not_read || !status_read) return exit_failure;
    return questioned ? exit_device_status : exit_ok;
  };
  // Written whole or not at all: a half page is worse than none.
  const bool to_standard_output = options.output.empty() || options.output == "-";
  platform::system::write_output(to_standard_output ? "-" : options.output, page.str(), host.out());
  if (to_standard_output) return outcome();
  host.out() << "report written to " << options.output << ": " << content.sections.size() << " menus, " << values
             << " values" << (not_read ? ", " + std::to_string(not_read) + " not read" : std::string()) << '\n';
  return outcome();
}

}  // namespace

std::string report_date() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm parts = platform::system::utc_time(now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

DeviceReportSource::DeviceReportSource(tolvis::session::DeviceSession& session, std::set<std::string> fresh)
    : session_(session), fresh_(std::move(fresh)) {}

ShownValue DeviceReportSource::value(const std::string& name) {
  if (const auto known = shown_.find(name); known != shown_.end()) return known->second;
  return shown_.emplace(name, look_up(name)).first->second;
}

ShownValue DeviceReportSource::look_up(const std::string& name) {
  const auto& variable = variable_named(session_.model(), name);
  if (!is_readable(variable)) return {"(write only: the device does not tell it)", "", false};
  if (!fresh_.count(name)) {
    try {
      // With what its display follows (the display format that command 142
      // gives the measured value, its unit): 1.2346 bar, not 1 bar.
      session_.read_for_display(name);
    } catch (const tolvis::session::SessionError& e) {
      return {std::string("(not read: ") + e.what() + ")", "", false};
    }
  }
  auto shown = split_unit(session_.show(name), variable.value.is_empty() || !variable.type_spec
                                                   ? std::string()
                                                   : tolvis::session::format_value(variable.value, *variable.type_spec,
                                                                                   session_.language()));
  shown.device_status = session_.freshness(name).device_status.value_or(0);
  return shown;
}

ShownValue DeviceReportSource::split_unit(const std::string& shown, const std::string& value_text) {
  if (!value_text.empty() && shown.size() > value_text.size() + 1 &&
      shown.compare(0, value_text.size(), value_text) == 0 && shown[value_text.size()] == ' ')
    return {value_text, shown.substr(value_text.size() + 1), true};
  // The session shows a number in the display format that its latest
  // attributes give, which may differ from `value_text`: a number is one
  // word, its unit the rest.
  const auto space = shown.find(' ');
  if (!value_text.empty() && space != std::string::npos && space > 0 &&
      shown.find_first_not_of("0123456789+-.,eE", 0) == space)
    return {shown.substr(0, space), shown.substr(space + 1), true};
  return {shown, "", true};
}

std::optional<DeviceStatus> DeviceReportSource::status() {
  try {
    return read_device_status(session_);
  } catch (const tolvis::session::SessionError& e) {
    DeviceStatus failed;
    failed.not_read.push_back(std::string("command 48: ") + e.what());
    return failed;
  }
}

void add_report_subcommand(CLI::App& app, Subcommands& table) {
  auto options = std::make_shared<ReportOptions>();
  auto* command = app.add_subcommand(
      "report", "the parameter report: identity, every menu of the print menu with values, the device status, as HTML");
  command->add_option("-o,--output", options->output, "the HTML file to write; standard output when none")
      ->type_name("FILE.html");
  command->add_option("--offline", options->offline, "from a saved dataset instead of the device")
      ->type_name("DATASET");
  table.add(command, [options](HostContext& host) { return report(host, *options); });
}

}  // namespace tolvis::cli
