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
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "protocol/hart_ip.h"
#include "protocol/transport.h"
#include "tolvis/links/link_error.h"

namespace tolvis::links {

struct HartIpServerOptions {
  std::string host = "127.0.0.1";                        // the address to listen on
  std::uint16_t port = protocol::hart_ip::default_port;  // 0: a free port, see HartIpServer::port()
  std::size_t max_sessions = 8;
  // The inactivity timer a session may ask for; other requests get the
  // nearest of these with the status "set to the nearest possible value".
  std::chrono::milliseconds min_inactivity{100};
  std::chrono::milliseconds max_inactivity{std::chrono::minutes(10)};
  // How long a TCP connection may stay without initiating a session.
  std::chrono::milliseconds initiate_timeout{std::chrono::seconds(10)};
  std::size_t max_message = 1024;
  // How often the timers of the sessions are looked at.
  std::chrono::milliseconds sweep_interval{100};
  // Told of sessions opened and closed and of refused messages.
  std::function<void(const std::string&)> log;
};

class HartIpServer {
 public:
  // Binds UDP and TCP; throws LinkError when the address cannot be taken.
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
  // The answer to one message as a client of its own would get it, on the
  // caller's thread; empty for none. Not while run() serves: for tests and
  // fuzzing of the message handling without sockets.
  protocol::Bytes answer(std::span<const std::uint8_t> message);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tolvis::links
