// What needs the server but no device: `tolvis info` (the server's own
// description of itself, KernelInformation) and `tolvis dump` (the whole
// model as JSON).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tolvis/session/server_connection.h"

namespace tolvis::cli {

int show_info(const tolvis::session::ServerConnection& server, std::ostream& out);
// Sets the host values first (VARIABLE=VALUE), then builds every item once.
int dump(const tolvis::session::ServerConnection& server, std::ostream& out, const std::vector<std::string>& assignments);

}  // namespace tolvis::cli
