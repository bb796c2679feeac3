#include "tolvis/cli/interactive.h"

#include <cctype>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "platform/format/text.h"
#include "tolvis/cli/dialogs.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"

namespace tolvis::cli {

namespace {

using platform::format::trimmed;

bool read_line(std::istream& in, std::ostream& out, const char* prompt, std::string& line) {
  out << prompt << std::flush;
  if (!std::getline(in, line)) return false;
  line = std::string(trimmed(line));
  return true;
}

void show_menu(std::ostream& out, const MenuView& view, const std::vector<std::string>& path, const ValueText& values) {
  out << '\n';
  for (std::size_t i = 0; i < path.size(); ++i) out << (i ? " > " : "") << path[i];
  out << "\n" << view.label << '\n';
  for (std::size_t i = 0; i < view.entries.size(); ++i) {
    const auto number = std::to_string(i + 1);
    out << std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') << number << "  "
        << entry_line(view.entries[i], values) << '\n';
  }
}

void edit(tolvis::session::DeviceSession& session, const MenuEntryView& entry, const ValueText& values,
          std::istream& in, std::ostream& out) {
  if (entry.read_only || !is_writable(variable_named(session.model(), entry.name))) {
    out << entry.label << " is read only: " << values(entry.name) << '\n';
    return;
  }
  out << entry.label << " [" << entry.name << "] is " << values(entry.name) << '\n';
  std::string text;
  if (!read_line(in, out, "new value (empty keeps it)> ", text) || text.empty()) return;
  const auto language = session.language();
  if (is_floating(variable_named(session.model(), entry.name)))
    text = with_decimal_point(text, language == tolvis::session::Language::de ||
                                        language == tolvis::session::Language::fr);
  try {
    write_and_report(out, session, entry.name, text);
  } catch (const std::exception& e) {
    out << "not written: " << e.what() << '\n';
  }
}

void run(tolvis::session::DeviceSession& session, const MenuEntryView& entry, std::istream& in, std::ostream& out,
         const InputWait& wait) {
  out << "running " << entry.label << " [" << entry.name << "]\n";
  const auto language = session.language();
  TerminalUi ui(in, out, wait, language == tolvis::session::Language::de || language == tolvis::session::Language::fr);
  try {
    using End = tolvis::session::MethodOutcome::End;
    const auto outcome = session.run_method(entry.name, ui);
    out << "method " << entry.name
        << (outcome.end == End::completed ? " completed"
            : outcome.end == End::aborted ? " aborted by the user"
                                          : " refused: " + outcome.reason)
        << '\n';
  } catch (const std::exception& e) {
    out << "method " << entry.name << " failed: " << e.what() << '\n';
  }
}

}  // namespace

void run_interactive(tolvis::session::DeviceSession& session, std::string_view root_menu, std::istream& in,
                     std::ostream& out, InputWait wait) {
  std::vector<std::string> path{std::string(root_menu)};
  out << "Enter an entry's number; '..' goes up, 'q' quits, an empty line reads the values again.\n";
  for (;;) {
    const auto view = view_of_menu(session.model(), path.back(), session.language());
    const auto values = live_values(session);
    show_menu(out, view, path, values);
    std::string line;
    if (!read_line(in, out, "> ", line) || line == "q") break;
    if (line.empty()) {
      session.forget_reads();  // the user asks for the device's values again
      continue;
    }
    if (line == "..") {
      if (path.size() > 1)
        path.pop_back();
      else
        out << "this is the top menu ('q' quits)\n";
      continue;
    }
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    if (error != std::errc() || end != line.data() + line.size() || number < 1 || number > view.entries.size()) {
      out << "no entry '" << line << "': enter 1 to " << view.entries.size() << ", '..' or 'q'\n";
      continue;
    }
    const auto& entry = view.entries[number - 1];
    switch (entry.kind) {
      case MenuEntryView::Kind::menu: path.push_back(entry.name); break;
      case MenuEntryView::Kind::variable: edit(session, entry, values, in, out); break;
      case MenuEntryView::Kind::method: run(session, entry, in, out, wait); break;
      default: out << "this entry has nothing to open\n"; break;
    }
    // A method or an edit may have met the end of the input.
    if (!in) break;
  }
  out << '\n';
}

}  // namespace tolvis::cli
