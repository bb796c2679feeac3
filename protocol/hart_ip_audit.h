// HART-IP message id 5, "Read Audit Log": a server's record of its client
// sessions, asked for by index. The layout is the one a public protocol
// dissector reads (CISA's ICSNPP HART-IP parser for Zeek).
//
// Request body: first record (1 byte), number of records (1 byte).
// Response body: first record (1), number of records that follow (1), the
// server's power-up time (8), the time its security was last changed (8),
// server status (2: syslog bits, none of which this server sets), the size
// of one session record (2), then the records, each of
// `session_record_size` bytes:
//   client IPv4 address (4; zero for IPv6), client IPv6 address (16; zero
//   for IPv4), client port (2), server port (2), time the session began (8)
//   and ended (8; zero while open), session status (2, session_status),
//   configuration change counter at its start (2) and end (2), number of
//   publish (4), request (4) and response (4) PDUs.
// A time is 4 bytes of seconds since 1970-01-01 UTC, then 4 bytes of
// microseconds. Every number most significant byte first.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/hart_ip.h"
#include "protocol/wire.h"

namespace protocol::hart_ip {

inline constexpr std::uint8_t read_audit_log = 5;  // the message id
inline constexpr std::size_t session_record_size = 58;

using WallTime = std::chrono::system_clock::time_point;

// The session status bits. This server sets `insecure`, `timed_out` and
// `aborted`; a session that initiated badly gets no record here, and
// whether writes went through is not known at this layer (0 says nothing
// of it). `udp` is this server's own, in a bit the layout leaves undefined.
namespace session_status {
inline constexpr std::uint16_t writes = 0x0001;          // writes occurred
inline constexpr std::uint16_t bad_initiation = 0x0002;  // bad session initialization
inline constexpr std::uint16_t aborted = 0x0004;         // ended without a session close
inline constexpr std::uint16_t timed_out = 0x0008;       // closed by its inactivity timer
inline constexpr std::uint16_t insecure = 0x0010;        // version 1: no TLS or DTLS
inline constexpr std::uint16_t udp = 0x0020;             // else TCP
}  // namespace session_status

struct AuditRequest {
  std::uint8_t first = 0;
  std::uint8_t count = 255;
};

struct SessionRecord {
  std::array<std::uint8_t, 4> ipv4{};
  std::array<std::uint8_t, 16> ipv6{};
  std::uint16_t client_port = 0;
  std::uint16_t server_port = 0;
  WallTime began{};
  WallTime ended{};  // the epoch while open
  bool open() const { return ended == WallTime{}; }
  std::uint16_t status = 0;
  std::uint16_t start_changes = 0;
  std::uint16_t end_changes = 0;
  std::uint32_t publish_pdus = 0;
  std::uint32_t request_pdus = 0;
  std::uint32_t response_pdus = 0;
  friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

struct AuditLog {
  std::uint8_t first = 0;
  WallTime powered_up{};
  WallTime security_changed{};
  std::uint16_t server_status = 0;
  std::vector<SessionRecord> sessions;  // at most 255
};

Bytes encode_audit_request(const AuditRequest& request);
// Throws MessageError for fewer than 2 bytes.
AuditRequest decode_audit_request(std::span<const std::uint8_t> body);
Bytes encode_audit_log(const AuditLog& log);
// Throws MessageError for a body shorter than its header says, or a record
// size smaller than this layout's (a larger one: the rest of each record
// skipped).
AuditLog decode_audit_log(std::span<const std::uint8_t> body);

// "2026-12-13T16:50:02.250Z"; "" for the epoch.
std::string format_wall_time(WallTime time);

}  // namespace protocol::hart_ip
