#include "tolvis/cli/serve_access.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

#include "protocol/universal_commands.h"
#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/session/server_connection.h"

namespace tolvis::cli {

namespace {

// The four bytes of a dotted IPv4 address; none for other text.
std::optional<std::array<unsigned, 4>> ipv4(const std::string& host) {
  std::array<unsigned, 4> parts{};
  std::istringstream in(host);
  char dot = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && (!(in >> dot) || dot != '.')) return std::nullopt;
    if (!std::isdigit(static_cast<unsigned char>(in.peek())) || !(in >> parts[i]) || parts[i] > 255)
      return std::nullopt;
  }
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return parts;
}

}  // namespace

bool loopback(const std::string& host) {
  if (const auto parts = ipv4(host)) return (*parts)[0] == 127;
  // ::1 and its longer spellings, and nothing else of IPv6.
  const auto last = host.rfind(':');
  if (last == std::string::npos || host.substr(last + 1) != "1") return false;
  const auto head = host.substr(0, last);  // zeros only, in eight groups or shortened by "::"
  const auto colons = std::count(host.begin(), host.end(), ':');
  return std::all_of(head.begin(), head.end(), [](char c) { return c == '0' || c == ':'; }) &&
         (host.find("::") != std::string::npos ? colons <= 7 : colons == 7);
}

std::optional<std::string> listen_warning(const std::string& host, std::uint16_t port, bool insecure, bool keyed) {
  if (loopback(host) || keyed) return std::nullopt;
  const bool v6 = host.find(':') != std::string::npos;
  const auto where = (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  if (!insecure)
    throw UserError("serve: " + where +
                    " is not a loopback address: HART-IP without keys would let anyone on that network write to "
                    "the device. Listening there needs a key file (--psk-file FILE: HART-IP version 2, TLS with a "
                    "pre-shared key); --insecure starts it anyway");
  return "WARNING: no security: anyone who can reach " + where + " can change the device";
}

std::set<std::uint16_t> readable_commands(const std::string& server_file) {
  std::set<std::uint16_t> readable(std::begin(protocol::universal_read_commands),
                                   std::end(protocol::universal_read_commands));
  const auto server = tolvis::session::connect_server(server_file);
  const auto model = tolvis::session::registered_model(server);
  for (const auto& command : list_commands(model))
    if (command.operation == "read" && command.number >= 0 && command.number <= 0xFFFF)
      readable.insert(static_cast<std::uint16_t>(command.number));
  return readable;
}

}  // namespace tolvis::cli
