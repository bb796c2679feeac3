// The HART-IP server's sockets: UDP datagrams, each a message, with a
// session per client address and port; TCP connections, each a stream of
// messages and one session.
#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

// --- UDP

void HartIpServer::Impl::receive_datagram() {
  datagram.resize(options.max_message + 1 + (dtls ? dtls_record_overhead : 0));
  udp.async_receive_from(asio::buffer(datagram), sender,
                         [self = shared_from_this()](const asio::error_code& ec, std::size_t size) {
                           if (self->stopped) return;
                           if (!ec) self->take_datagram(size);
                           // Errors of one datagram (a client gone) end nothing.
                           self->receive_datagram();
                         });
}

void HartIpServer::Impl::take_datagram(std::size_t size) {
  const std::span<const std::uint8_t> bytes(datagram.data(), size);
  if (dtls && size > 0 && dtls_record(bytes[0])) return take_dtls(bytes);
  std::optional<hip::Message> answer;
  if (size > options.max_message) {
    hip::Header h;
    try {
      h = hip::decode_header(bytes);
    } catch (const hip::MessageError&) {
    }
    answer = answer_to(h, hip::message_type::error, hip::status::message_too_long);
  } else {
    answer = udp_message(bytes, sender, /*inside_dtls=*/false);
  }
  if (answer) {
    asio::error_code ignored;
    udp.send_to(asio::buffer(hip::encode_message(*answer)), sender, 0, ignored);
  }
}

std::optional<hip::Message> HartIpServer::Impl::udp_message(std::span<const std::uint8_t> bytes,
                                                            const asio::ip::udp::endpoint& from, bool inside_dtls) {
  auto found = udp_sessions.find(from);
  // A plaintext datagram never speaks for a session inside DTLS.
  if (found != udp_sessions.end() && found->second.inside_dtls != inside_dtls) found = udp_sessions.end();
  SessionState scratch;
  scratch.peer = from.address();
  scratch.client = describe_endpoint(from);
  scratch.port = from.port();
  scratch.inside_dtls = inside_dtls;
  SessionState& state = found != udp_sessions.end() ? found->second : scratch;
  bool close_after = false;
  auto answer = handle(bytes, state, close_after);
  const auto kind = inside_dtls ? " (UDP, DTLS)" : " (UDP)";
  if (state.open) {
    state.last = ServerClock::now();
    if (found == udp_sessions.end()) {
      udp_sessions[from] = state;
      log("session opened for " + describe_endpoint(from) + kind);
    }
  } else if (found != udp_sessions.end()) {
    udp_sessions.erase(found);
    log("session closed for " + describe_endpoint(from) + kind);
  }
  count();
  record_ended();
  return answer;
}

// --- TCP

void HartIpServer::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (self->stopped) return;
    if (!ec) {
      asio::error_code failed;
      const auto remote = socket.remote_endpoint(failed);
      if (!failed) {  // else gone before it was taken
        // Connections without a session give way to the newest: silent
        // ones cannot lock the others out.
        self->make_room_for_connection(remote.address());
        auto connection = std::make_shared<Connection>(*self, std::move(socket));
        connection->name = describe_endpoint(remote);
        connection->state.peer = remote.address();
        connection->state.client = connection->name;
        connection->state.port = remote.port();
        connection->state.stream = true;
        self->connections.insert(connection);
        connection->read();
      }
    }
    self->accept();
  });
}

void HartIpServer::Impl::Connection::read() {
  wire.async_read_some(asio::buffer(chunk), [self = shared_from_this()](const asio::error_code& ec, std::size_t size) {
    if (self->owner.stopped || !self->socket.is_open()) return;
    if (ec) return self->drop(ec == asio::error::eof ? "closed by the client" : ec.message());
    self->buffer.insert(self->buffer.end(), self->chunk.begin(),
                        self->chunk.begin() + static_cast<std::ptrdiff_t>(size));
    self->take();
  });
}

// The answer to the next whole message in the buffer; `complete` false when
// the buffer holds none yet.
std::optional<hip::Message> HartIpServer::Impl::Connection::next(bool& close_after, bool& complete) {
  complete = true;
  std::size_t length = 0;
  try {
    length = hip::decode_header(buffer).byte_count;
  } catch (const hip::MessageError&) {
    // No byte count to follow: the stream cannot be read further.
    close_after = true;
    return owner.handle(std::span(buffer.data(), hip::header_size), state, close_after);
  }
  if (length > owner.options.max_message) {
    close_after = true;
    return answer_to(hip::decode_header(buffer), hip::message_type::error, hip::status::message_too_long);
  }
  if (buffer.size() < length) {
    complete = false;
    return std::nullopt;
  }
  const bool was_open = state.open;
  auto answer = owner.handle(std::span(buffer.data(), length), state, close_after);
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  if (state.open) state.last = ServerClock::now();
  if (state.open != was_open) {
    owner.log(std::string("session ") + (state.open ? "opened" : "closed") + " for " + name + " (TCP)");
    owner.count();
  }
  owner.record_ended();
  return answer;
}

// Answers every whole message in the buffer, then reads on once the answers
// are written.
void HartIpServer::Impl::Connection::take() {
  protocol::Bytes out;
  bool close_after = false;
  while (!close_after && !state.upgrade && buffer.size() >= hip::header_size) {
    bool complete = true;
    const auto answer = next(close_after, complete);
    if (!complete) break;
    if (answer) {
      const auto bytes = hip::encode_message(*answer);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
  }
  if (out.empty()) {
    if (close_after) return drop("closed");
    return read();
  }
  auto data = std::make_shared<protocol::Bytes>(std::move(out));
  wire.async_write(asio::buffer(*data),
                    [self = shared_from_this(), data, close_after](const asio::error_code& ec, std::size_t) {
                      if (self->owner.stopped) return;
                      if (ec) return self->drop(ec.message());
                      if (close_after) return self->drop("closed");
                      if (self->state.upgrade) return self->upgrade();
                      self->take();
                    });
}

// After the answer to a version-2 initiate: the connection goes on under
// TLS with the server's key. Bytes sent in plaintext after the initiate
// are nobody's: dropped.
void HartIpServer::Impl::Connection::upgrade() {
  state.upgrade = false;
  buffer.clear();
  wire.async_upgrade(owner.tls, [self = shared_from_this()](const asio::error_code& ec) {
    if (self->owner.stopped || !self->socket.is_open()) return;
    if (ec) return self->drop("TLS handshake failed (another key or identity?): " + ec.message());
    self->owner.log("TLS 1.2 established for " + self->name);
    self->read();
  });
}

void HartIpServer::Impl::Connection::drop(const std::string& why) {
  if (!socket.is_open()) return;  // dropped already (a write that failed on the closed socket)
  owner.log(std::string(state.open ? "session" : "connection") + " closed for " + name + " (TCP): " + why);
  if (state.open) owner.record_ending(state, hip::session_status::aborted);  // no session close came
  state.open = false;
  asio::error_code ignored;
  socket.shutdown(asio::socket_base::shutdown_both, ignored);
  socket.close(ignored);
  owner.connections.erase(shared_from_this());
  owner.count();
  owner.record_ended();
}

}  // namespace tolvis::links
