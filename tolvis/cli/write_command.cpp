// `tolvis write VARIABLE=VALUE...`: variables written to the device, then
// shown as the device holds them.
#include <CLI/CLI.hpp>

#include "tolvis/cli/config_commands.h"
#include "tolvis/cli/dialogs.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/cli/subcommands.h"

namespace tolvis::cli {

namespace {

// A device moved away from the polling address in use is out of reach of
// the next run unless the user is told where it went.
void tell_moved(HostContext& host, const host::Value& now) {
  if (!now.is_integer() || now.to_integer() == host.polling_address()) return;
  const auto moved = std::to_string(now.to_integer());
  host.err() << "tolvis: the device now answers at polling address " << moved << ", not "
             << static_cast<int>(host.polling_address()) << " which this run used: reach it again with --address "
             << moved << '\n';
}

int write(HostContext& host, const std::vector<std::string>& assignments) {
  auto& session = host.session();
  // Every assignment is checked before the first is written, so that a typing
  // error further on does not leave the device half changed.
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& assignment : assignments) {
    auto [name, text] = split_assignment(assignment);
    const auto& variable = variable_named(session.model(), name);
    if (!is_writable(variable)) throw UserError(name + " is read only");
    parse_value(variable, text,
                tolvis::session::uses_decimal_comma(host.language()) ? tolvis::values::DecimalMark::comma
                                                                     : tolvis::values::DecimalMark::point);
    values.emplace_back(std::move(name), std::move(text));
  }
  host.connect();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& [name, text] = values[i];
    try {
      if (!write_and_report(host.out(), session, name, text)) throw UserError(name + " was refused by the device");
      if (name == "polling_address") tell_moved(host, variable_named(session.model(), name).value);
    } catch (const std::exception& e) {
      if (i == 0) throw;
      std::string written;
      for (std::size_t j = 0; j < i; ++j) written += (j ? ", " : "") + values[j].first;
      throw UserError(failure_text(e) + " (written before: " + written + ")");
    }
  }
  return exit_ok;
}

}  // namespace

void add_write_subcommand(CLI::App& app, Subcommands& table) {
  auto assignments = std::make_shared<std::vector<std::string>>();
  auto* command = app.add_subcommand("write", "write variables to the device, then show what the device holds now");
  command->add_option("ASSIGNMENT", *assignments, "VARIABLE=VALUE")->required()->type_name("VARIABLE=VALUE");
  table.add(
      command, [assignments](HostContext& host) { return write(host, *assignments); },
      [assignments](const ConfigCommands& config, ConfigHost& host) { return config.write(host, *assignments); });
}

}  // namespace tolvis::cli
