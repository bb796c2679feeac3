/*
 * Formats the outcome of device exchanges for the command line. live_values returns a caching
 * reader, and write_and_report uses is_error_response to decide whether a write counts as
 * accepted. is_writable looks only at the variable's handling flags in the model.
 */
#include "app/cli/session_views.h"

#include <map>
#include <memory>

#include "app/cli/model_items.h"

namespace tolvis_cli {

namespace hart = platform::hart;

ValueText live_values(host_app::DeviceSession& session) {
  // The map is shared by copies of the returned function, so one reader and all its copies see the
  // same cache.
  auto shown = std::make_shared<std::map<std::string, std::string>>();
  // The session is captured by reference and must outlive the returned function.
  return [&session, shown](const std::string& variable) {
    if (const auto known = shown->find(variable); known != shown->end()) return known->second;
    std::string text;
    try {
      session.read(variable);
      text = session.show(variable);
    } catch (const host_app::SessionError& e) {
      text = std::string("(not read: ") + e.what() + ")";
    }
    // Failure texts are cached as well, so a variable that failed once is not read again by this
    // reader.
    return shown->emplace(variable, text).first->second;
  };
}

bool is_error_response(host_app::DeviceSession& session, const host_app::ExchangeResult& result) {
  // A response code of 0 is never an error. A non-zero code the command does not list, or a
  // command that cannot be described, counts as an error.
  if (result.response_code == 0) return false;
  auto* command = dynamic_cast<hart::Command*>(session.describe_command(result.command).get());
  const auto* codes = command ? dynamic_cast<const hart::ResponseCodeList*>(command->response_codes.get()) : nullptr;
  if (codes)
    for (const auto& code : codes->items)
      if (const auto* listed = dynamic_cast<const hart::ResponseCode*>(code.get());
          listed && listed->value == result.response_code)
        return listed->type != host::response_success && listed->type != host::response_misc_warning &&
               listed->type != host::response_data_entry_warning;
  return true;
}

bool write_and_report(std::ostream& out, host_app::DeviceSession& session, const std::string& variable,
                      const std::string& text) {
  const auto results = session.write(variable, text);
  bool accepted = true;
  out << variable << " <- " << text << '\n';
  for (const auto& result : results) {
    out << "  command " << result.command;
    if (result.response_code != 0) {
      const bool error = is_error_response(session, result);
      // Warnings are printed but keep the write accepted; one error among several exchanges makes
      // the whole write false.
      accepted = accepted && !error;
      out << (error ? ": refused by the device, response code " : ": warning, response code ")
          << static_cast<int>(result.response_code) << " \"" << result.response_text << "\"";
    }
    if (!result.stored.empty()) {
      out << ": read back";
      for (const auto& stored : result.stored) out << ' ' << stored;
    }
    out << '\n';
  }
  // Shows the host's value after all exchanges, so the last line reflects what was read back.
  out << variable << " = " << session.show(variable) << '\n';
  return accepted;
}

bool is_writable(const hart::Model& model, const std::string& variable) {
  const auto& found = variable_named(model, variable);
  // A variable with no handling set counts as writable.
  return !found.handling_set || found.handling->flags[host::handling_write];
}

}  // namespace tolvis_cli
