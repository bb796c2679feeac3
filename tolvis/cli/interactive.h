// The interactive session on a terminal: the menus as numbered lists, with
// live values; choosing a sub-menu enters it, a variable offers to edit its
// value, a method runs with its dialogs in the terminal.
#pragma once

#include <istream>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "tolvis/cli/dialogs.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// Runs until the user quits ("q") or the input ends. Refusals and device
// errors are shown and the session goes on. The first menu shows the values
// `fresh` as they are; every later one reads its values again.
// `wait` lets a method's delay wait for a line (see TerminalUi).
void run_interactive(tolvis::session::DeviceSession& session, std::string_view root_menu, std::set<std::string> fresh,
                     std::istream& in, std::ostream& out, InputWait wait = {});

}  // namespace tolvis::cli
