// Inside the HART-IP server (hart_ip_server.h), shared by its files:
// hart_ip_server.cpp (binding, the end), hart_ip_server_messages.cpp (what
// each message gets), hart_ip_server_access.cpp (what a read-only server
// puts through), hart_ip_server_sessions.cpp (timers, the fair share of the
// session table) and hart_ip_server_sockets.cpp (UDP datagrams and TCP
// connections). Not for use outside them.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/hart_ip_audit.h"
#include "tolvis/links/hart_ip_server.h"
#include "tolvis/links/hart_ip_tls.h"

namespace tolvis::links {

namespace hip = protocol::hart_ip;
using ServerClock = std::chrono::steady_clock;

// One client's session: per UDP address and port, per TCP connection.
struct SessionState {
  asio::ip::address peer;  // the client's address
  std::string client;      // its address and port, as logs show it
  std::uint16_t port = 0;  // the client's port
  std::uint64_t number = 0;  // from 1, in the order the sessions opened
  bool open = false;
  bool used = false;  // a PDU came since the initiate
  bool stream = false;  // over TCP
  bool inside_dtls = false;  // over UDP, inside a DTLS association
  std::uint8_t version = hip::version;  // of the session's messages
  bool upgrade = false;  // TLS is due once the initiate's answer is out
  std::chrono::milliseconds inactivity{0};
  ServerClock::time_point opened = ServerClock::now();
  ServerClock::time_point last = ServerClock::now();
};

// The answer of `type` and `status` to the request with header `request`:
// same message id and sequence number, in our version.
hip::Message answer_to(const hip::Header& request, std::uint8_t type, std::uint8_t status, protocol::Bytes body = {});

template <class Endpoint>
std::string describe_endpoint(const Endpoint& e) {
  const auto address = e.address();
  const auto host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(e.port());
}

struct HartIpServer::Impl : std::enable_shared_from_this<HartIpServer::Impl> {
  Impl(std::shared_ptr<protocol::Transport> d, HartIpServerOptions o) : device(std::move(d)), options(std::move(o)) {}

  std::shared_ptr<protocol::Transport> device;
  HartIpServerOptions options;
  std::shared_ptr<TlsContext> tls;    // with a key
  std::shared_ptr<DtlsContext> dtls;  // with a key
  std::unique_ptr<DtlsListener> dtls_listener;  // with a key: cookies before associations
  asio::io_context io;
  asio::ip::udp::socket udp{io};
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer sweeper{io};
  std::uint16_t bound_port = 0;
  std::atomic<std::size_t> open_sessions{0};
  std::atomic<std::size_t> open_associations{0};
  bool stopped = false;

  // The device behind the server as its answers show it: a PDU for another
  // address that gets no answer is told so.
  std::optional<protocol::Address> device_unique;
  std::optional<std::uint8_t> device_polling;
  // The device status byte of the device's last reply through this server.
  std::uint8_t device_status = 0;
  // The configuration change counter of the device's last command 0 reply
  // through this server (HART 6 and later), for the audit log.
  std::uint16_t config_changes = 0;
  std::uint64_t sessions_opened = 0;

  // The audit log: a record of each open session by its number, and of the
  // last ended ones, oldest first.
  std::map<std::uint64_t, hip::SessionRecord> open_records;
  std::deque<std::pair<std::uint64_t, hip::SessionRecord>> ended_records;
  hip::WallTime started{};

  std::map<asio::ip::udp::endpoint, SessionState> udp_sessions;
  // With a key: the DTLS association of each UDP client, and when it began.
  struct DtlsPeer {
    std::unique_ptr<DtlsAssociation> association;
    ServerClock::time_point began = ServerClock::now();
  };
  std::map<asio::ip::udp::endpoint, DtlsPeer> dtls_peers;
  SessionState direct;  // of the messages given to answer()
  std::vector<std::uint8_t> datagram;
  asio::ip::udp::endpoint sender;

  struct Connection;
  std::set<std::shared_ptr<Connection>> connections;

  void log(const std::string& text) const {
    if (options.log) options.log(text);
  }
  void count() {
    open_sessions = session_total();
    open_associations = dtls_peers.size();
  }

  // hart_ip_server.cpp
  void bind();
  void shut_down();

  // hart_ip_server_sessions.cpp
  // An open session, UDP or TCP, and how to close it.
  struct SessionRef {
    SessionState* state = nullptr;
    std::string name;
    std::function<void(const std::string& why)> close;
  };
  std::vector<SessionRef> sessions();
  // The session that gives its place: one that has sent no PDU since its
  // initiate (the oldest), else the one idle longest if idle long enough.
  static const SessionRef* yielding(const std::vector<SessionRef>& among, std::chrono::milliseconds evictable_idle);
  std::size_t session_total() const;
  // Room for a new session of `peer`, a session given up for it if need be;
  // why there is none otherwise.
  std::optional<std::string> make_room(const asio::ip::address& peer);
  // Room for a new TCP connection of `peer`: idle connections closed.
  void make_room_for_connection(const asio::ip::address& peer);
  void sweep();

  // hart_ip_server_messages.cpp: the answer to one message from a client
  // whose session is `state`; none for what needs none (a response or
  // publish sent to the server). `close_after`: the connection ends after
  // the answer.
  std::optional<hip::Message> handle(std::span<const std::uint8_t> bytes, SessionState& state, bool& close_after);
  hip::Message session_initiate(const hip::Header& h, const protocol::Bytes& body, SessionState& state,
                                bool& close_after);
  // The version-2 initiate's answer: without a key, or outside TLS, "security
  // not initialized"; none when the session may open.
  std::optional<hip::Message> secure_refusal(const hip::Header& h, const protocol::Bytes& body,
                                             const SessionState& state, bool& close_after) const;
  hip::Message pdu(const hip::Header& h, const protocol::Bytes& body);
  void learn_device(const protocol::Frame& request, const protocol::Bytes& reply);

  // hart_ip_server_audit_log.cpp: the audit log's records kept as sessions
  // open, carry PDUs and end; the answer to a Read Audit Log request.
  hip::WallTime wall_now() const;
  void record_opened(const SessionState& state);
  void record_pdu(const SessionState& state, bool responded);
  // Why the session is about to end, when not by its session close:
  // session_status::timed_out or aborted.
  void record_ending(const SessionState& state, std::uint16_t why);
  // Ends the records of the sessions no longer open.
  void record_ended();
  hip::Message read_audit_log(const hip::Header& h, const protocol::Bytes& body);

  // hart_ip_server_access.cpp: the reply a read-only server gives itself to
  // a request it does not put through; none for one it puts through.
  std::optional<protocol::Bytes> refusal(const protocol::Frame& request) const;
  // Tells on_pdu of a PDU (`body`) and its answer.
  void audit(const SessionState& state, const protocol::Bytes& body, const hip::Message& answer) const;

  // hart_ip_server_sockets.cpp
  void receive_datagram();
  void take_datagram(std::size_t size);
  // The answer to one UDP message from `from`, plaintext or inside DTLS
  // (a session of the one is not the other's), its session kept.
  std::optional<hip::Message> udp_message(std::span<const std::uint8_t> bytes, const asio::ip::udp::endpoint& from,
                                          bool inside_dtls);

  // hart_ip_server_dtls.cpp: a datagram of a DTLS client, and the
  // associations that no session holds dropped after initiate_timeout.
  void take_dtls(std::span<const std::uint8_t> bytes);
  // A datagram from a client without an association: a HelloVerifyRequest
  // back, or (its cookie returned) its new association and its first flight.
  void associate(std::span<const std::uint8_t> bytes, const asio::ip::udp::endpoint& from);
  void send_dtls(const asio::ip::udp::endpoint& to, DtlsAssociation& association);
  void sweep_dtls();
  void accept();
};

// One TCP connection: its bytes in, whole messages answered in order.
struct HartIpServer::Impl::Connection : std::enable_shared_from_this<Connection> {
  Connection(Impl& server, asio::ip::tcp::socket s) : owner(server), socket(std::move(s)) {}
  Impl& owner;
  asio::ip::tcp::socket socket;
  ByteStream wire{socket};  // plaintext, or TLS after a version-2 initiate
  SessionState state;
  ServerClock::time_point accepted = ServerClock::now();
  protocol::Bytes buffer;
  std::array<std::uint8_t, 1024> chunk{};
  std::string name;

  void read();
  void take();
  void upgrade();
  std::optional<hip::Message> next(bool& close_after, bool& complete);
  void drop(const std::string& why);
};

}  // namespace tolvis::links
