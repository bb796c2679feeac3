// HART-IP messages: the HART PDU carried over UDP or TCP (port 5094), each
// message an 8-byte header and a body.
//
//   01 | 00 | 03 | 00 | 00 2A | 00 0D | 02 80 00 00 82
//   version, message type, message id, status, sequence number, byte count of
//   the whole message (header included), body (here a token-passing PDU:
//   the HART frame from its delimiter to its check byte, no preambles)
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "protocol/value_table.h"
#include "protocol/wire.h"

namespace protocol::hart_ip {

class MessageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint8_t version = 1;
// Version 2: the same messages under TLS 1.2 (TCP: the session initiate in
// plaintext, then the connection upgraded) or DTLS 1.2 (UDP), keyed by a
// pre-shared key.
inline constexpr std::uint8_t secure_version = 2;
inline constexpr std::uint16_t default_port = 5094;
inline constexpr std::size_t header_size = 8;

namespace message_type {
inline constexpr std::uint8_t request = 0;
inline constexpr std::uint8_t response = 1;
inline constexpr std::uint8_t publish = 2;  // burst messages and notifications, unasked
inline constexpr std::uint8_t error = 3;
inline constexpr std::uint8_t nak = 15;
}  // namespace message_type

namespace message_id {
inline constexpr std::uint8_t session_initiate = 0;
inline constexpr std::uint8_t session_close = 1;
inline constexpr std::uint8_t keep_alive = 2;
inline constexpr std::uint8_t pdu = 3;  // token-passing PDU: a HART frame
}  // namespace message_id

// Status codes of a response, an error or a NAK message, with their texts
// (protocol/hart_ip_status.def).
namespace status {
#define HART_IP_STATUS(Name, Code, Text) inline constexpr std::uint8_t Name = Code;
#include "protocol/hart_ip_status.def"
}  // namespace status
inline constexpr ValueText status_table[] = {
#define HART_IP_STATUS(Name, Code, Text) {status::Name, #Name, Text},
#include "protocol/hart_ip_status.def"
};
static_assert(values_unique(status_table), "a HART-IP status code or name listed twice");
// What a status code means, for messages to the user; "status N" for a code
// the table does not know.
std::string status_text(std::uint8_t code);

struct Header {
  std::uint8_t version = hart_ip::version;
  std::uint8_t type = message_type::request;
  std::uint8_t id = message_id::pdu;
  std::uint8_t status = 0;
  std::uint16_t sequence = 0;
  std::uint16_t byte_count = header_size;  // of the whole message
};

struct Message {
  Header header;
  Bytes body;
};

// The header's fields; throws MessageError for fewer than 8 bytes or a byte
// count smaller than the header. The version is not checked: a server
// answers another version in its own.
Header decode_header(std::span<const std::uint8_t> bytes);
// One whole message: the byte count must match the bytes exactly.
Message decode_message(std::span<const std::uint8_t> bytes);
// Sets the byte count from the body; throws MessageError for a body that
// does not fit 16 bits.
Bytes encode_message(const Message& message);

// The body of a session-initiate request and of its response.
struct SessionInitiate {
  std::uint8_t master_type = 1;  // 1: primary master, 0: secondary
  std::chrono::milliseconds inactivity{60'000};
};
Bytes encode_session_initiate(const SessionInitiate& body);
// Throws MessageError for fewer than 5 bytes.
SessionInitiate decode_session_initiate(std::span<const std::uint8_t> body);

// Whole messages out of a byte stream (TCP): bytes go in as they come,
// messages come out once complete. A header that cannot be followed (a
// byte count below 8 or above `max_message`) throws MessageError; the
// stream is lost then.
class MessageStream {
 public:
  explicit MessageStream(std::size_t max_message) : max_message_(max_message) {}
  void feed(std::span<const std::uint8_t> bytes);
  std::optional<Message> next();
  std::size_t pending() const { return buffer_.size(); }
  // What is pending, for a message when no more comes: "12 bytes of a
  // message whose byte count says 40".
  std::string incomplete() const;
  void clear() { buffer_.clear(); }

 private:
  std::size_t max_message_;
  Bytes buffer_;
};

std::string describe(const Header& header);  // "response to PDU, status 0, sequence 42, 26 bytes"

}  // namespace protocol::hart_ip
