#include "tolvis/cli/interactive.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/format/text.h"
#include "platform/system/interrupts.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/dialogs.h"
#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/method_interrupts.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/cli/status_view.h"

namespace tolvis::cli {

namespace {

using platform::format::trimmed;

// The number of an entry of a list of `count`, 1 to `count`; nullopt for
// anything else.
std::optional<std::size_t> entry_number(std::string_view text, std::size_t count) {
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > count) return std::nullopt;
  return number;
}

// The help of a menu entry: its label, its help text, and for a variable its
// type and access.
void show_help(tolvis::session::DeviceSession& session, const MenuEntryView& entry, std::ostream& out) {
  const auto& model = session.model();
  const auto language = session.language();
  std::string help;
  out << entry.label << "  [" << entry.name << "]\n";
  switch (entry.kind) {
    case MenuEntryView::Kind::variable: {
      const auto& variable = variable_named(model, entry.name);
      help = shown_text(variable.help.value_or(""), language);
      if (variable.type_spec) out << "  " << type_name(variable.type_spec->TypeCode());
      const auto access = access_of(variable);
      out << (access == "r" ? ", read only" : access == "w" ? ", write only" : "") << '\n';
      break;
    }
    case MenuEntryView::Kind::method:
      help = shown_text(method_named(model, entry.name).help.value_or(""), language);
      out << "  method\n";
      break;
    case MenuEntryView::Kind::menu: out << "  menu\n"; break;
    default: break;
  }
  out << "  " << (help.empty() ? "(the device description gives no help for it)" : help) << '\n';
}

bool read_line(std::istream& in, std::ostream& out, const std::string& prompt, std::string& line) {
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
  // An enumeration offers its values as a numbered list to pick from.
  const auto& variable = variable_named(session.model(), entry.name);
  const auto choices = variable.type_spec && variable.type_spec->TypeCode() == host::type_enumerated
                           ? enum_entries(*variable.type_spec, session.language())
                           : std::vector<EnumEntry>{};
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto number = std::to_string(i + 1);
    out << std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') << number << "  "
        << (choices[i].text.empty() ? std::to_string(choices[i].value) : choices[i].text)
        << (variable.value.is_numeric() && variable.value.to_number() == choices[i].value ? "  (now)" : "") << '\n';
  }
  std::string text;
  if (!read_line(in, out,
                 choices.empty()
                     ? "new value (empty keeps it)> "
                     : "pick 1 to " + std::to_string(choices.size()) + " or type a value (empty keeps it)> ",
                 text) ||
      text.empty())
    return;
  if (const auto picked = entry_number(text, choices.size())) text = std::to_string(choices[*picked - 1].value);
  // The session takes the language's decimal mark.
  try {
    write_and_report(out, session, entry.name, text);
  } catch (const std::exception& e) {
    out << "not written: " << e.what() << '\n';
  }
}

// The device status: one line in the session's header, the whole block on
// request.
void show_status(tolvis::session::DeviceSession& session, std::ostream& out, bool whole) {
  try {
    const auto status = read_device_status(session);
    if (whole)
      print_status(out, status);
    else
      out << "Device status: " << status_summary(status) << '\n';
  } catch (const std::exception& e) {
    out << "Device status: not read: " << e.what() << '\n';
  }
}

// Runs a method; false when a signal other than Ctrl-C ended it (the
// session ends too, its abort path done).
bool run(tolvis::session::DeviceSession& session, const MenuEntryView& entry, std::istream& in, std::ostream& out,
         const InputWait& wait) {
  out << "running " << entry.label << " [" << entry.name << "]\n";
  const auto language = session.language();
  TerminalUi ui(in, out, wait, tolvis::session::uses_decimal_comma(language));
  try {
    using End = tolvis::session::MethodOutcome::End;
    const auto outcome = run_interruptible(session, entry.name, ui, in, out);
    if (interrupted_exit(outcome, entry.name, out)) return platform::system::InterruptCatcher::user_still_there();
    out << "method " << entry.name
        << (outcome.end == End::completed ? " completed"
            : outcome.end == End::aborted ? " aborted by the user"
                                          : " did not complete: " + outcome.reason)
        << '\n';
  } catch (const std::exception& e) {
    out << "method " << entry.name << " failed: " << e.what() << '\n';
  }
  // A method may change anything on the device (a trim moves the range, and
  // with it the loop current): the menu reads its values again.
  session.forget_reads();
  return true;
}

}  // namespace

void run_interactive(tolvis::session::DeviceSession& session, std::string_view root_menu, std::istream& in,
                     std::ostream& out, InputWait wait) {
  std::vector<std::string> path{std::string(root_menu)};
  out << "Enter an entry's number; '?' and a number shows its help; '..' goes up, 's' shows the device status, "
         "'q' quits, an empty line reads the values again.\n";
  show_status(session, out, false);
  for (;;) {
    const auto view = view_of_menu(session.model(), path.back(), session.language());
    const auto values = live_values(session);
    show_menu(out, view, path, values);
    std::vector<std::string> shown;
    for (const auto& entry : view.entries)
      if (entry.kind == MenuEntryView::Kind::variable) shown.push_back(entry.name);
    if (const auto status = status_of_values(session, shown)) out << "     " << device_status_line(status) << '\n';
    std::string line;
    if (!read_line(in, out, "> ", line) || line == "q") break;
    if (line.empty()) {
      session.forget_reads();  // the user asks for the device's values again
      continue;
    }
    if (line == "s") {
      show_status(session, out, true);
      continue;
    }
    if (line[0] == '?') {
      if (const auto asked = entry_number(platform::format::trimmed(std::string_view(line).substr(1)), view.entries.size()))
        show_help(session, view.entries[*asked - 1], out);
      else
        out << "'?' and an entry's number (1 to " << view.entries.size() << ") shows its help\n";
      continue;
    }
    if (line == "..") {
      if (path.size() > 1)
        path.pop_back();
      else
        out << "this is the top menu ('q' quits)\n";
      continue;
    }
    const auto number = entry_number(line, view.entries.size());
    if (!number) {
      out << "no entry '" << line << "': enter 1 to " << view.entries.size() << ", '..' or 'q'\n";
      continue;
    }
    const auto& entry = view.entries[*number - 1];
    switch (entry.kind) {
      case MenuEntryView::Kind::menu: path.push_back(entry.name); break;
      case MenuEntryView::Kind::variable: edit(session, entry, values, in, out); break;
      case MenuEntryView::Kind::method:
        if (!run(session, entry, in, out, wait)) return;
        break;
      default: out << "this entry has nothing to open\n"; break;
    }
    // A method or an edit may have met the end of the input.
    if (!in) break;
  }
  out << '\n';
}

}  // namespace tolvis::cli
