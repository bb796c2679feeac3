// Which reads an action needs: a list of variables by the fewest commands
// (the session's upload), and what a write makes stale; written against the
// session's parts they use, not the session itself.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/hostlib/model.h"
#include "tolvis/session/command_routes.h"
#include "tolvis/session/device_line.h"
#include "tolvis/session/host_values.h"

namespace tolvis::session {

struct ReadParts {
  const platform::hostlib::Model& model;
  CommandRoutes& routes;
  HostValues& values;
  std::function<void()> connect;                        // identifies the device before the first read
  std::function<ExchangeResult(const Route&)> perform;  // one exchange of the route; SessionError on failure
  std::function<void(const std::string&)> read;         // a variable read once in the run
  std::function<std::string()> problems_note;           // why a route may be missing
};

// Reads the variables that this run has not read yet by the fewest
// commands: again and again the command (and element) whose reply carries
// most of those still missing. A variable that a reply did not bring (the
// device refused the command, or sent no data) is asked for by its other
// commands; one fails when none is left, or when its exchange failed on
// the line (a device that does not answer is not asked again and again).
std::map<std::string, std::string> upload_by_fewest_commands(ReadParts parts, const std::vector<std::string>& names,
                                                             const std::function<void(std::size_t, std::size_t)>& progress);

// What the device changed along with the written variable: the dependents
// of every refresh relation that the variable triggers, and values whose
// unit it is. Each distinct read goes once; what a reply since the write
// brought is not read again.
void read_back_after_writing(ReadParts parts, const std::string& written, std::vector<ExchangeResult>& results);

// Reads what the variable's display depends on and no reply of this run
// brought yet (a unit only when none of its unit variables is fresh);
// true when something was read.
bool read_display_dependencies(ReadParts parts, const std::string& name);

// What the device answered: the code's text and the code (once, where the
// command lists no text for it).
std::string said(const ExchangeResult& result);

}  // namespace tolvis::session
