// The interactive session on a terminal: the menus as numbered lists, with
// live values; choosing a sub-menu enters it, a variable offers to edit its
// value, a method runs with its dialogs in the terminal.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "tolvis/cli/dialogs.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// Runs until the user quits ("q") or the input ends. Refusals and device
// errors are shown and the session goes on. Each value is read from the
// device once in the run (an edit reads back what it changed); an empty line
// reads the values of the menu again. `wait` lets a method's delay wait for a
// line (see TerminalUi).
void run_interactive(tolvis::session::DeviceSession& session, std::string_view root_menu, std::istream& in,
                     std::ostream& out, InputWait wait = {});

}  // namespace tolvis::cli
