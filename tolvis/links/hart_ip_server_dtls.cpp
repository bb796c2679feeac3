// The HART-IP server's DTLS clients (with a key): over UDP version 2 is
// DTLS 1.2 from the first datagram. A client's ClientHello is answered with
// a cookie (DtlsListener) and leaves nothing behind; once the cookie comes
// back, its address and port has one association, and the HART-IP messages
// it carries are answered as plaintext datagrams are (udp_message), inside it.
#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

namespace {

constexpr std::uint8_t handshake_record = 22;

}  // namespace

void HartIpServer::Impl::take_dtls(std::span<const std::uint8_t> bytes) {
  const auto from = sender;
  const auto name = describe_endpoint(from);
  auto found = dtls_peers.find(from);
  if (found == dtls_peers.end()) return associate(bytes, from);
  auto& association = *found->second.association;
  const bool was_established = association.established();
  std::vector<protocol::Bytes> messages;
  try {
    messages = association.take(bytes);
  } catch (const LinkError& e) {
    log(was_established ? "DTLS association ended for " + name + ": " + e.what()
                        : "DTLS handshake failed for " + name + " (another key or identity?): " + e.what());
    send_dtls(from, association);  // its alert, if any
    dtls_peers.erase(found);
    if (const auto session = udp_sessions.find(from); session != udp_sessions.end()) {
      record_ending(session->second, hip::session_status::aborted);
      udp_sessions.erase(session);
      log("session closed for " + name + " (UDP, DTLS)");
    }
    count();
    return;
  }
  if (!was_established && association.established()) log("DTLS 1.2 established for " + name);
  bool closed = false;
  for (const auto& record : messages)
    for (const auto message : messages_of(record)) {
      if (closed) break;
      std::optional<hip::Message> answer;
      if (message.size() > options.max_message) {
        answer = answer_to({}, hip::message_type::error, hip::status::message_too_long);
        answer->header.version = hip::secure_version;
      } else {
        answer = udp_message(message, from, /*inside_dtls=*/true);
      }
      if (!answer) continue;
      association.seal(hip::encode_message(*answer));
      // A closed session ends its association, as it ends a TCP connection.
      closed = answer->header.id == hip::message_id::session_close &&
               answer->header.type == hip::message_type::response;
    }
  if (closed) association.close();
  send_dtls(from, association);
  if (closed) {
    dtls_peers.erase(from);
    count();
  }
}

void HartIpServer::Impl::associate(std::span<const std::uint8_t> bytes, const asio::ip::udp::endpoint& from) {
  if (bytes[0] != handshake_record) return;  // no association to read it with
  const auto name = describe_endpoint(from);
  DtlsListener::Heard heard;
  try {
    heard = dtls_listener->listen(bytes, from);
  } catch (const LinkError& e) {
    log("DTLS refused for " + name + ": " + e.what());
    return;
  }
  for (const auto& out : heard.datagrams) {
    asio::error_code ignored;
    udp.send_to(asio::buffer(out), from, 0, ignored);
  }
  if (!heard.association) return;
  // Associations without a session are bounded as idle TCP connections are.
  const auto full = [&] { return dtls_peers.size() >= options.max_sessions + options.max_idle_connections; };
  if (full()) sweep_dtls();
  if (full()) {
    log("DTLS association refused for " + name + ": too many at once");
    return;
  }
  auto& association = *dtls_peers.emplace(from, DtlsPeer{std::move(heard.association)}).first->second.association;
  count();
  try {
    association.start();  // the server's flight
  } catch (const LinkError& e) {
    log("DTLS handshake failed for " + name + ": " + e.what());
    send_dtls(from, association);  // its alert, if any
    dtls_peers.erase(from);
    count();
    return;
  }
  send_dtls(from, association);
}

void HartIpServer::Impl::send_dtls(const asio::ip::udp::endpoint& to, DtlsAssociation& association) {
  for (const auto& out : association.outgoing()) {
    asio::error_code ignored;
    udp.send_to(asio::buffer(out), to, 0, ignored);
  }
}

void HartIpServer::Impl::sweep_dtls() {
  const auto now = ServerClock::now();
  for (auto it = dtls_peers.begin(); it != dtls_peers.end();) {
    auto& association = *it->second.association;
    const auto session = udp_sessions.find(it->first);
    const bool held = session != udp_sessions.end() && session->second.inside_dtls;
    if (!held && now - it->second.began > options.initiate_timeout) {
      it = dtls_peers.erase(it);
      continue;
    }
    // A flight of the handshake that got no answer goes out again.
    if (const auto left = association.timer(); left && left->count() == 0) {
      association.timer_ran_off();
      send_dtls(it->first, association);
    }
    ++it;
  }
}

}  // namespace tolvis::links
