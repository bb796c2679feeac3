// `tolvis --device hart-ip://HOST audit`: the sessions a HART-IP server
// keeps in its audit log (message id 5), asked in a session of its own. It
// needs no description: any HART-IP server answers it or refuses.
#include <nlohmann/json.hpp>

#include <iomanip>

#include "tolvis/cli/link_commands.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/links/hart_ip_client.h"

namespace tolvis::cli {

namespace {

namespace hip = protocol::hart_ip;

// Prints IPv4 when any IPv4 byte is set, or when the IPv6 bytes are all zero as well, so a record
// with no address gives 0.0.0.0. Otherwise it prints the IPv6 bytes as bracketed hex groups. The
// client port follows either way.
std::string client_text(const hip::SessionRecord& s) {
  const bool v4 = std::any_of(s.ipv4.begin(), s.ipv4.end(), [](auto b) { return b != 0; }) ||
                  std::all_of(s.ipv6.begin(), s.ipv6.end(), [](auto b) { return b == 0; });
  std::ostringstream text;
  if (v4) {
    text << int(s.ipv4[0]) << '.' << int(s.ipv4[1]) << '.' << int(s.ipv4[2]) << '.' << int(s.ipv4[3]);
  } else {
    text << '[' << std::hex;
    // Each pair of bytes is one group, high byte first, in hex with no leading zeros and no "::"
    // shortening: bytes 0x0d, 0xb8 print as db8.
    for (std::size_t i = 0; i < s.ipv6.size(); i += 2) text << (i ? ":" : "") << (s.ipv6[i] << 8 | s.ipv6[i + 1]);
    // Back to decimal before the port, which would otherwise print in hex.
    text << std::dec << ']';
  }
  text << ':' << s.client_port;
  return text.str();
}

std::string security_text(const hip::SessionRecord& s) {
  const bool udp = s.status & hip::session_status::udp;
  // The insecure bit clear means an encrypted session, TLS or DTLS by the UDP bit; set, it means
  // plain TCP or UDP.
  if (!(s.status & hip::session_status::insecure)) return udp ? "DTLS" : "TLS";
  return udp ? "UDP" : "TCP";
}

nlohmann::ordered_json as_json(const hip::AuditLog& log) {
  nlohmann::ordered_json out;
  out["powered_up"] = hip::format_wall_time(log.powered_up);
  out["security_changed"] = hip::format_wall_time(log.security_changed);
  out["server_status"] = log.server_status;
  // An empty array first, so a log with no sessions still gives "sessions": [] rather than null.
  out["sessions"] = nlohmann::ordered_json::array();
  for (const auto& s : log.sessions) {
    nlohmann::ordered_json j;
    j["client"] = client_text(s);
    j["server_port"] = s.server_port;
    j["security"] = security_text(s);
    j["began"] = hip::format_wall_time(s.began);
    // A session still open has no end time and gets null; a closed one gets its formatted time.
    j["ended"] = s.open() ? nullptr : nlohmann::ordered_json(hip::format_wall_time(s.ended));
    j["timed_out"] = (s.status & hip::session_status::timed_out) != 0;
    j["aborted"] = (s.status & hip::session_status::aborted) != 0;
    j["requests"] = s.request_pdus;
    j["responses"] = s.response_pdus;
    j["publish"] = s.publish_pdus;
    out["sessions"].push_back(j);
  }
  return out;
}

void print_table(std::ostream& out, const hip::AuditLog& log) {
  out << "Server powered up " << hip::format_wall_time(log.powered_up) << ", status " << log.server_status << '\n';
  // setw applies only to the next item while std::left stays set, so each header and row cell pads
  // to the same width; Responses is last and unpadded.
  out << std::left << std::setw(24) << "Client" << std::setw(10) << "Transport" << std::setw(26) << "Began"
      << std::setw(26) << "Ended" << std::setw(10) << "Requests" << "Responses\n";
  for (const auto& s : log.sessions) {
    const bool open = s.open();
    // An open session shows (open) in the Ended column; the response count is the last column and
    // is written without padding.
    out << std::setw(24) << client_text(s) << std::setw(10) << security_text(s) << std::setw(26)
        << hip::format_wall_time(s.began) << std::setw(26) << (open ? "(open)" : hip::format_wall_time(s.ended))
        << std::setw(10) << s.request_pdus << s.response_pdus << '\n';
  }
}

}  // namespace

int print_audit_log(const LinkRun& context, const std::shared_ptr<protocol::Transport>& link, bool json) {
  const auto client = std::dynamic_pointer_cast<links::HartIpClient>(link);
  // Only a HART-IP client link can ask for the audit log; any other transport is refused before
  // anything is sent.
  if (!client) throw UserError("audit: --device must be a HART-IP server (hart-ip://HOST or hart-ips://HOST)");
  const auto log = client->read_audit_log();
  if (json)
    context.out << as_json(log).dump(2) << '\n';
  else
    print_table(context.out, log);
  return exit_ok;
}

}  // namespace tolvis::cli
