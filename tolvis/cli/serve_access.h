// Who may reach and change a device that `serve` makes reachable: the
// address it listens on (only loopback without a key file or --insecure,
// since HART-IP version 1 has no keys) and, with --read-only, the commands
// it puts through.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tolvis::cli {

// Whether `host` is a loopback address (127.0.0.0/8 or ::1); a host that is
// no IP address is not.
bool loopback(const std::string& host);

// UserError for an address other than loopback without `keyed` (HART-IP
// version 2 with a key file) or `insecure`; the warning to show at every
// start when only `insecure` lets it listen; none for loopback or a key.
std::optional<std::string> listen_warning(const std::string& host, std::uint16_t port, bool insecure, bool keyed);

// The commands a read-only server puts through: the universal reads and the
// commands that the description in `server_file` marks as reads.
std::set<std::uint16_t> readable_commands(const std::string& server_file);

}  // namespace tolvis::cli
