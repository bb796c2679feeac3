#include "tolvis/links/hart_ip_server.h"

#include <asio.hpp>

#include <atomic>
#include <map>
#include <optional>
#include <set>

#include "protocol/frame.h"

namespace tolvis::links {

namespace hip = protocol::hart_ip;
using Clock = std::chrono::steady_clock;

namespace {

struct SessionState {
  bool open = false;
  std::chrono::milliseconds inactivity{0};
  Clock::time_point last = Clock::now();
};

hip::Message answer_to(const hip::Header& request, std::uint8_t type, std::uint8_t status, protocol::Bytes body = {}) {
  hip::Message m;
  m.header.type = type;
  m.header.id = request.id;
  m.header.status = status;
  m.header.sequence = request.sequence;
  m.body = std::move(body);
  return m;
}

}  // namespace

struct HartIpServer::Impl : std::enable_shared_from_this<HartIpServer::Impl> {
  Impl(std::shared_ptr<protocol::Transport> d, HartIpServerOptions o) : device(std::move(d)), options(std::move(o)) {}

  std::shared_ptr<protocol::Transport> device;
  HartIpServerOptions options;
  asio::io_context io;
  asio::ip::udp::socket udp{io};
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer sweeper{io};
  std::uint16_t bound_port = 0;
  std::atomic<std::size_t> open_sessions{0};
  bool stopped = false;

  // The device behind the server as its answers show it: a PDU for another
  // address that gets no answer is told so.
  std::optional<protocol::Address> device_unique;
  std::optional<std::uint8_t> device_polling;

  std::map<asio::ip::udp::endpoint, SessionState> udp_sessions;
  SessionState direct;  // of the messages given to answer()
  std::vector<std::uint8_t> datagram;
  asio::ip::udp::endpoint sender;

  struct Connection;
  std::set<std::shared_ptr<Connection>> connections;

  void log(const std::string& text) const {
    if (options.log) options.log(text);
  }

  std::size_t session_total() const {
    std::size_t n = udp_sessions.size();
    for (const auto& c : connections) n += c->state.open ? 1 : 0;
    return n;
  }
  void count() { open_sessions = session_total(); }

  void bind() {
    asio::error_code ec;
    const auto address = asio::ip::make_address(options.host, ec);
    if (ec) throw LinkError("cannot listen on '" + options.host + "': not an IP address");
    // A free port for UDP first, then the same number for TCP; another
    // program may hold that number for TCP, so a few tries.
    for (int attempt = 0;; ++attempt) {
      udp.open(address.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6(), ec);
      if (!ec) udp.bind({address, options.port}, ec);
      if (ec)
        throw LinkError("cannot listen on " + options.host + ":" + std::to_string(options.port) +
                        " (UDP): " + ec.message());
      bound_port = udp.local_endpoint().port();
      const asio::ip::tcp::endpoint endpoint{address, bound_port};
      acceptor.open(endpoint.protocol(), ec);
      if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
      if (!ec) acceptor.bind(endpoint, ec);
      if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
      if (!ec) return;
      asio::error_code ignored;
      acceptor.close(ignored);
      udp.close(ignored);
      if (options.port != 0 || attempt == 8)
        throw LinkError("cannot listen on " + options.host + ":" + std::to_string(bound_port) +
                        " (TCP): " + ec.message());
    }
  }

  // --- what every message gets

  std::optional<hip::Message> pdu(const hip::Header& h, const protocol::Bytes& body) {
    protocol::Frame frame;
    try {
      frame = protocol::decode_frame(body);
    } catch (const protocol::FrameError& e) {
      log(std::string("PDU refused: ") + e.what());
      return answer_to(h, hip::message_type::nak, hip::status::malformed_pdu);
    }
    if (frame.kind != protocol::FrameKind::request)
      return answer_to(h, hip::message_type::nak, hip::status::malformed_pdu);
    protocol::Bytes reply;
    try {
      reply = device->transact(body);
    } catch (const std::exception& e) {
      log(std::string("the device's link failed: ") + e.what());
      return answer_to(h, hip::message_type::nak, hip::status::device_silent);
    }
    if (reply.empty()) {
      const bool known = frame.address.unique ? device_unique && device_unique->same_device(frame.address)
                                              : device_polling && *device_polling == frame.address.polling_address;
      const bool other = frame.address.unique ? device_unique && !known : device_polling && !known;
      return answer_to(h, hip::message_type::nak, other ? hip::status::wrong_address : hip::status::device_silent);
    }
    try {
      const auto answer = protocol::decode_frame(reply);
      if (answer.address.unique) device_unique = answer.address;
      const auto& d = answer.data;
      if (frame.command == 0 && d.size() >= 14 && d[0] == 0 && d[2] == 254) {
        // The identity: manufacturer, device type and device id.
        device_unique =
            protocol::Address::of_device(d[3], d[4], static_cast<std::uint32_t>(d[11] << 16 | d[12] << 8 | d[13]));
        if (!frame.address.unique) device_polling = frame.address.polling_address;
      }
    } catch (const protocol::FrameError&) {
      // Passed on as it came: the client judges it.
    }
    return answer_to(h, hip::message_type::response, hip::status::success, std::move(reply));
  }

  // The answer to one message from a client whose session is `state`; none
  // for what needs none (a response or publish sent to the server).
  std::optional<hip::Message> handle(std::span<const std::uint8_t> bytes, SessionState& state, bool& close_after) {
    hip::Header h;
    try {
      h = hip::decode_header(bytes);
    } catch (const hip::MessageError& e) {
      log(std::string("malformed header: ") + e.what());
      hip::Header unknown;
      if (bytes.size() >= 6) unknown.sequence = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
      if (bytes.size() >= 3) unknown.id = bytes[2];
      close_after = true;
      return answer_to(unknown, hip::message_type::error, hip::status::too_few_bytes);
    }
    if (h.byte_count != bytes.size()) {
      log("byte count " + std::to_string(h.byte_count) + " of a message of " + std::to_string(bytes.size()));
      return answer_to(h, hip::message_type::error, hip::status::too_few_bytes);
    }
    if (h.type != hip::message_type::request) return std::nullopt;
    if (h.version != hip::version) return answer_to(h, hip::message_type::error, hip::status::version_unsupported);
    const protocol::Bytes body(bytes.begin() + hip::header_size, bytes.end());
    switch (h.id) {
      case hip::message_id::session_initiate: {
        hip::SessionInitiate asked;
        try {
          asked = hip::decode_session_initiate(body);
        } catch (const hip::MessageError&) {
          return answer_to(h, hip::message_type::error, hip::status::too_few_bytes);
        }
        if (asked.master_type > 1) return answer_to(h, hip::message_type::error, hip::status::invalid_selection);
        if (state.open) return answer_to(h, hip::message_type::error, hip::status::session_exists);
        if (session_total() >= options.max_sessions) {
          log("session refused: all " + std::to_string(options.max_sessions) + " in use");
          close_after = true;
          return answer_to(h, hip::message_type::error, hip::status::sessions_exhausted);
        }
        const auto requested = asked.inactivity;
        const auto granted = std::clamp(requested, options.min_inactivity, options.max_inactivity);
        state.open = true;
        state.inactivity = granted;
        state.last = Clock::now();
        asked.inactivity = granted;
        return answer_to(h, hip::message_type::response,
                         granted == requested ? hip::status::success : hip::status::nearest_value,
                         hip::encode_session_initiate(asked));
      }
      case hip::message_id::session_close:
        if (!state.open) return answer_to(h, hip::message_type::error, hip::status::no_session);
        state.open = false;
        close_after = true;
        return answer_to(h, hip::message_type::response, hip::status::success);
      case hip::message_id::keep_alive:
        if (!state.open) return answer_to(h, hip::message_type::error, hip::status::no_session);
        return answer_to(h, hip::message_type::response, hip::status::success);
      case hip::message_id::pdu:
        if (!state.open) return answer_to(h, hip::message_type::error, hip::status::no_session);
        return pdu(h, body);
      default:
        log("unknown message id " + std::to_string(h.id));
        return answer_to(h, hip::message_type::error, hip::status::unknown_message);
    }
  }

  // --- UDP

  void receive_datagram() {
    datagram.resize(options.max_message + 1);
    udp.async_receive_from(asio::buffer(datagram), sender,
                           [self = shared_from_this()](const asio::error_code& ec, std::size_t size) {
                             if (self->stopped) return;
                             if (!ec) self->take_datagram(size);
                             // Errors of one datagram (a client gone) end nothing.
                             self->receive_datagram();
                           });
  }

  void take_datagram(std::size_t size) {
    const std::span<const std::uint8_t> bytes(datagram.data(), size);
    auto found = udp_sessions.find(sender);
    SessionState scratch;
    SessionState& state = found != udp_sessions.end() ? found->second : scratch;
    std::optional<hip::Message> answer;
    bool close_after = false;
    if (size > options.max_message) {
      hip::Header h;
      try {
        h = hip::decode_header(bytes);
      } catch (const hip::MessageError&) {
      }
      answer = answer_to(h, hip::message_type::error, hip::status::message_too_long);
    } else {
      answer = handle(bytes, state, close_after);
    }
    if (state.open) {
      state.last = Clock::now();
      if (found == udp_sessions.end()) {
        udp_sessions.emplace(sender, state);
        log("session opened for " + describe(sender) + " (UDP)");
      }
    } else if (found != udp_sessions.end()) {
      udp_sessions.erase(found);
      log("session closed for " + describe(sender) + " (UDP)");
    }
    count();
    if (answer) {
      asio::error_code ignored;
      udp.send_to(asio::buffer(hip::encode_message(*answer)), sender, 0, ignored);
    }
  }

  template <class Endpoint>
  static std::string describe(const Endpoint& e) {
    return e.address().to_string() + ":" + std::to_string(e.port());
  }

  // --- TCP

  struct Connection : std::enable_shared_from_this<Connection> {
    Connection(Impl& server, asio::ip::tcp::socket s) : owner(server), socket(std::move(s)) {}
    Impl& owner;
    asio::ip::tcp::socket socket;
    SessionState state;
    Clock::time_point accepted = Clock::now();
    protocol::Bytes buffer;
    std::array<std::uint8_t, 1024> chunk{};
    std::string name;

    void read() {
      socket.async_read_some(asio::buffer(chunk),
                             [self = shared_from_this()](const asio::error_code& ec, std::size_t size) {
                               if (self->owner.stopped || !self->socket.is_open()) return;
                               if (ec)
                                 return self->drop(ec == asio::error::eof ? "closed by the client" : ec.message());
                               self->buffer.insert(self->buffer.end(), self->chunk.begin(),
                                                   self->chunk.begin() + static_cast<std::ptrdiff_t>(size));
                               self->take();
                             });
    }

    // Answers every whole message in the buffer, then reads on once the
    // answers are written.
    void take() {
      protocol::Bytes out;
      bool close_after = false;
      while (!close_after && buffer.size() >= hip::header_size) {
        std::size_t length = 0;
        try {
          length = hip::decode_header(buffer).byte_count;
        } catch (const hip::MessageError&) {
          length = 0;
        }
        std::optional<hip::Message> answer;
        if (length == 0) {
          // No byte count to follow: the stream cannot be read further.
          answer = owner.handle(std::span(buffer.data(), hip::header_size), state, close_after);
          close_after = true;
        } else if (length > owner.options.max_message) {
          answer = answer_to(hip::decode_header(buffer), hip::message_type::error, hip::status::message_too_long);
          close_after = true;
        } else if (buffer.size() >= length) {
          const bool was_open = state.open;
          answer = owner.handle(std::span(buffer.data(), length), state, close_after);
          buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
          if (state.open) state.last = Clock::now();
          if (state.open != was_open) {
            owner.log(std::string("session ") + (state.open ? "opened" : "closed") + " for " + name + " (TCP)");
            owner.count();
          }
        } else {
          break;
        }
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
      asio::async_write(socket, asio::buffer(*data),
                        [self = shared_from_this(), data, close_after](const asio::error_code& ec, std::size_t) {
                          if (self->owner.stopped) return;
                          if (ec) return self->drop(ec.message());
                          if (close_after) return self->drop("closed");
                          self->take();
                        });
    }

    void drop(const std::string& why) {
      if (state.open) owner.log("session closed for " + name + " (TCP): " + why);
      state.open = false;
      asio::error_code ignored;
      socket.shutdown(asio::socket_base::shutdown_both, ignored);
      socket.close(ignored);
      owner.connections.erase(shared_from_this());
      owner.count();
    }
  };

  void accept() {
    acceptor.async_accept([self = shared_from_this()](const asio::error_code& ec, asio::ip::tcp::socket socket) {
      if (self->stopped) return;
      if (!ec) {
        if (self->connections.size() >= 2 * self->options.max_sessions) {
          // Connections beyond twice the sessions: a session initiate on
          // them would find none anyway.
          self->log("connection refused: all sessions in use");
          asio::error_code ignored;
          socket.close(ignored);
        } else {
          auto connection = std::make_shared<Connection>(*self, std::move(socket));
          asio::error_code ignored;
          const auto peer = connection->socket.remote_endpoint(ignored);
          connection->name = describe(peer);
          self->connections.insert(connection);
          connection->read();
        }
      }
      self->accept();
    });
  }

  // --- timers and the end

  void sweep() {
    sweeper.expires_after(options.sweep_interval);
    sweeper.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (ec || self->stopped) return;
      const auto now = Clock::now();
      for (auto it = self->udp_sessions.begin(); it != self->udp_sessions.end();) {
        if (now - it->second.last > it->second.inactivity) {
          self->log("session timed out for " + describe(it->first) + " (UDP)");
          it = self->udp_sessions.erase(it);
        } else {
          ++it;
        }
      }
      const auto open = self->connections;  // drop() changes the set
      for (const auto& c : open) {
        if (c->state.open ? now - c->state.last > c->state.inactivity
                          : now - c->accepted > self->options.initiate_timeout)
          c->drop("inactivity timer ran off");
      }
      self->count();
      self->sweep();
    });
  }

  void shut_down() {
    if (stopped) return;
    stopped = true;
    asio::error_code ignored;
    acceptor.close(ignored);
    udp.close(ignored);
    sweeper.cancel();
    if (!udp_sessions.empty() || !connections.empty())
      log("closing " + std::to_string(session_total()) + " session(s)");
    udp_sessions.clear();
    for (const auto& c : connections) {
      c->state.open = false;
      c->socket.shutdown(asio::socket_base::shutdown_both, ignored);
      c->socket.close(ignored);
    }
    connections.clear();
    count();
  }
};

HartIpServer::HartIpServer(std::shared_ptr<protocol::Transport> device, HartIpServerOptions options)
    : impl_(std::make_shared<Impl>(std::move(device), std::move(options))) {
  if (!impl_->device) throw LinkError("a HART-IP server needs a device to serve");
  impl_->bind();
}

HartIpServer::~HartIpServer() {
  impl_->shut_down();
  impl_->io.restart();
  impl_->io.poll();
}

std::uint16_t HartIpServer::port() const { return impl_->bound_port; }

void HartIpServer::run() {
  auto& impl = *impl_;
  impl.receive_datagram();
  impl.accept();
  impl.sweep();
  impl.io.run();
}

void HartIpServer::stop() {
  asio::post(impl_->io, [self = impl_] { self->shut_down(); });
}

std::size_t HartIpServer::session_count() const { return impl_->open_sessions; }

protocol::Bytes HartIpServer::answer(std::span<const std::uint8_t> message) {
  bool close_after = false;
  const auto answer = impl_->handle(message, impl_->direct, close_after);
  if (close_after) impl_->direct = {};
  return answer ? hip::encode_message(*answer) : protocol::Bytes{};
}

}  // namespace tolvis::links
