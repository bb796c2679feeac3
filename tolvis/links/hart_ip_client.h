// The host's side of HART-IP: a session with a HART-IP server (a device, a
// gateway, or `tolvis serve`) over UDP or TCP, carrying the session's frames
// as token-passing PDUs.
//
// open() initiates the session as a primary master with an inactivity timer;
// while the session idles a keep-alive goes out before the server's timer
// runs off; the destructor closes the session. Each request carries the next
// sequence number and only a response with that number is its answer: a
// publish (burst) message in between is skipped, a late response to an
// earlier try is dropped, and a response whose number never fits is refused
// with a message naming both numbers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/hart_ip.h"
#include "protocol/hart_ip_audit.h"
#include "protocol/transport.h"
#include "tolvis/links/link_error.h"
#include "tolvis/links/psk_file.h"

namespace tolvis::links {

// What a message from the server is to a client waiting for the response
// to its request `id` with sequence number `sequence`.
struct Verdict {
  enum class Kind {
    answer,      // the response
    skip,        // a publish (burst) message, or a late response to an earlier try
    no_answer,   // the server's NAK that the device behind it did not answer
    no_session,  // the server has no session for the client (its timer ran off)
    refuse,      // an error or NAK, or a response that does not fit: `why`
  };
  Kind kind = Kind::skip;
  std::string why;
};
// `version`: the session's.
Verdict judge(const protocol::hart_ip::Header& header, std::uint16_t sequence, std::uint8_t id,
              std::uint8_t version = protocol::hart_ip::version);

// How long to wait for the answer to a message by default.
inline constexpr std::chrono::milliseconds default_hart_ip_reply_timeout{2000};

struct HartIpClientOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = protocol::hart_ip::default_port;
  bool tcp = false;
  // Set: HART-IP version 2 with this key. Over TCP the session initiate
  // goes out in plaintext, then the connection is upgraded to TLS 1.2
  // before anything else is sent; over UDP DTLS 1.2 from the first datagram.
  std::optional<PreSharedKey> psk;
  // How long to wait for the answer to a message; a PDU that gets none
  // returns an empty reply (the session asks again).
  std::chrono::milliseconds reply_timeout = default_hart_ip_reply_timeout;
  // How long to wait for the connection and the session's initiation.
  std::chrono::milliseconds connect_timeout{3000};
  // Asked of the server in the session initiate; keep-alives go out after a
  // third of it without traffic.
  std::chrono::milliseconds inactivity{60'000};
  // The largest message taken from the server.
  std::size_t max_message = 8192;
  // Told of every message sent (true) and received (false), whole, from
  // whichever thread sends it (the keep-alives have their own).
  std::function<void(bool sent, const protocol::Bytes& message)> on_message;
};

class HartIpClient final : public protocol::Transport {
 public:
  explicit HartIpClient(HartIpClientOptions options);
  ~HartIpClient() override;  // closes the session
  HartIpClient(const HartIpClient&) = delete;
  HartIpClient& operator=(const HartIpClient&) = delete;

  // Connects and initiates the session; throws LinkError when the server
  // cannot be reached, refuses (its key too), or answers what is no HART-IP.
  void open();
  // Sends the frame as a PDU and returns the frame of the response; empty
  // when no response came in time. Throws LinkError when the server closed
  // the connection or the session, refuses the PDU (an error or NAK
  // message), or answers with a sequence number that does not fit.
  // Leading preambles (FF) of `request` are left out: the token-passing PDU
  // is the frame from its delimiter on. The reply may start with some.
  protocol::Bytes transact(const protocol::Bytes& request) override;
  protocol::Framing framing() const override { return protocol::Framing::from_delimiter; }
  // Sends a keep-alive now and waits for its response.
  void keep_alive();
  // Closes the session (session close, then the socket). Idempotent.
  void close();
  // Asks the server for its audit log (message id 5) from record `first`;
  // throws LinkError when it refuses, gives no answer in time, or answers
  // what is no audit log.
  protocol::hart_ip::AuditLog read_audit_log(std::uint8_t first = 0, std::uint8_t count = 255);

  // The inactivity timer that the server granted.
  std::chrono::milliseconds inactivity() const;
  std::string where() const;  // "hart-ip://127.0.0.1:5094", "hart-ips://[::1]:5094"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvis::links
