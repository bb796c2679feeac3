// A HART-IP server in front of one device: the simulated transmitter, or a
// device behind another link (a HART modem makes this a gateway).
//
// UDP and TCP on the same port. Each client initiates a session (UDP: per
// address and port; TCP: per connection) before its PDUs are put through,
// one at a time, to the device. Bounded: at most `max_sessions` sessions,
// each closed after its inactivity timer runs off without a message, and no
// message longer than `max_message`. A malformed header, an unknown message
// or a PDU the device cannot take gets an error or NAK answer and the
// server goes on with the others.
//
// Shared fairly, so that a few clients cannot lock the others out: at most
// `max_sessions_per_address` sessions per client address, an inactivity
// timer of at most `max_inactivity`, a session closed when it sends no PDU
// within `first_pdu_timeout` of its initiate; when the table is full, a
// session that has sent no PDU gives its place first (the oldest), then one
// idle for `evictable_idle` (the longest idle). TCP connections without a
// session are counted apart: at most `max_idle_connections` (and
// `max_sessions_per_address` per address), the oldest closed first, each
// closed after `initiate_timeout`.
//
// Message id 5 "Read Audit Log" is answered with a record of each open
// session and of the last `ended_sessions_kept` ended ones
// (protocol/hart_ip_audit.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "protocol/hart_ip.h"
#include "protocol/transport.h"
#include "tolvis/links/link_error.h"
#include "tolvis/links/psk_file.h"

namespace tolvis::links {

// One PDU a client sent and what came of it, for an audit trail.
struct PduRecord {
  std::string client;       // "127.0.0.1:50123"
  std::uint64_t session = 0;  // the server's number for the session, from 1
  std::uint16_t command = 0;  // command 31's expanded command by its number
  // The reply's first status byte (the response code, or communication
  // error bits); none when the device gave no answer.
  std::optional<std::uint8_t> response_code;
  std::uint8_t frame_command = 0;  // the frame's command byte (31 for an expanded command)
  protocol::Bytes request_data;    // the request frame's data field
  protocol::Bytes reply_data;      // the reply frame's data field, status bytes first; empty for none
};

struct HartIpServerOptions {
  std::string host = "127.0.0.1";                        // the address to listen on
  std::uint16_t port = protocol::hart_ip::default_port;  // 0: a free port, see HartIpServer::port()
  std::size_t max_sessions = 8;
  std::size_t max_sessions_per_address = 2;
  // The inactivity timer a session may ask for; other requests get the
  // nearest of these with the status "set to the nearest possible value".
  std::chrono::milliseconds min_inactivity{100};
  std::chrono::milliseconds max_inactivity{std::chrono::seconds(60)};
  // How long a session may go without a PDU after its initiate.
  std::chrono::milliseconds first_pdu_timeout{std::chrono::seconds(5)};
  // How long a session that has sent PDUs must be idle before a newcomer
  // may take its place in a full table.
  std::chrono::milliseconds evictable_idle{std::chrono::seconds(10)};
  // TCP connections without a session, and how long one may stay so.
  std::size_t max_idle_connections = 16;
  std::chrono::milliseconds initiate_timeout{std::chrono::seconds(5)};
  // Set: the server is read-only and puts through only these commands (the
  // device's reads, by the expanded number of command 31); any other is
  // answered with response code 16 "access restricted" and the device's
  // last status byte. Unset: every command.
  std::optional<std::set<std::uint16_t>> readable_commands;
  std::size_t max_message = 1024;
  // Set: HART-IP version 2 with this key, and nothing else. A version-2
  // session initiate over TCP is answered in plaintext, then the connection
  // is upgraded to TLS 1.2; over UDP, DTLS 1.2 from the first datagram; a
  // version-1 (plaintext) initiate is refused with "protocol version not
  // supported". Unset: version 1, and a version-2 initiate is answered
  // "security not initialized".
  std::optional<PreSharedKey> psk;
  // How often the timers of the sessions are looked at.
  std::chrono::milliseconds sweep_interval{100};
  // Told of sessions opened and closed and of refused messages.
  std::function<void(const std::string&)> log;
  // Told of every PDU of a request frame, answered by the device or by the
  // server; on the server's thread.
  std::function<void(const PduRecord&)> on_pdu;
  // The clock of the audit log's times (HART-IP message id 5); unset: the
  // system's. A test sets its own, for exact bytes.
  std::function<std::chrono::system_clock::time_point()> wall_clock;
};

// How many ended sessions the audit log keeps (the oldest give way); the
// open sessions are in it besides.
inline constexpr std::size_t ended_sessions_kept = 64;

class HartIpServer {
 public:
  // Binds UDP and TCP; throws LinkError when the address cannot be taken,
  // or for a key in a build without HART-IP security.
  HartIpServer(std::shared_ptr<protocol::Transport> device, HartIpServerOptions options);
  ~HartIpServer();
  HartIpServer(const HartIpServer&) = delete;
  HartIpServer& operator=(const HartIpServer&) = delete;

  std::uint16_t port() const;  // the bound port, UDP and TCP alike
  // Serves until stop(); closes every session then.
  void run();
  // Ends run() from any thread.
  void stop();
  std::size_t session_count() const;
  // With a key: the DTLS associations kept, one per client whose cookie
  // came back (a ClientHello without it leaves none).
  std::size_t dtls_association_count() const;
  // The answer to one message as a client of its own would get it, on the
  // caller's thread; empty for none. Not while run() serves: for tests and
  // fuzzing of the message handling without sockets.
  protocol::Bytes answer(std::span<const std::uint8_t> message);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tolvis::links
