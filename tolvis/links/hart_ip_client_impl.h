// Inside the HART-IP client (hart_ip_client.h): its connection, the
// exchange of one message and the session's initiation, shared by
// hart_ip_client.cpp. Not for use outside it.
#pragma once

#include <asio.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "tolvis/links/hart_ip_client.h"
#include "tolvis/links/hart_ip_tls.h"

namespace tolvis::links {

namespace hip = protocol::hart_ip;
using Clock = std::chrono::steady_clock;

// The server no longer knows the session: a new one is opened once.
class SessionLost : public LinkError {
 public:
  using LinkError::LinkError;
};

// Pause between tries to reach a server that is not there yet.
inline constexpr std::chrono::milliseconds retry_pause{50};

struct HartIpClient::Impl {
  explicit Impl(HartIpClientOptions o) : options(std::move(o)) {
    if (options.psk && options.tcp) tls = make_tls_context(*options.psk, /*server=*/false);
    if (options.psk && !options.tcp) dtls_context = make_dtls_context(*options.psk, /*server=*/false);
  }

  HartIpClientOptions options;
  asio::io_context io;
  asio::ip::udp::socket udp{io};
  // UDP: where the session's messages go. Until the session initiate is
  // answered the socket takes datagrams from any port of the server's
  // address (a server may answer from a port it selects); then it is
  // connected to the port that answered, and the session goes on there.
  asio::ip::udp::endpoint peer;
  asio::ip::udp::endpoint answered_from;
  bool udp_connected = false;
  asio::ip::tcp::socket tcp{io};
  ByteStream wire{tcp};              // plaintext, or TLS once upgraded
  std::shared_ptr<TlsContext> tls;  // with a key over TCP: version 2
  std::shared_ptr<DtlsContext> dtls_context;  // with a key over UDP
  std::unique_ptr<DtlsAssociation> dtls;      // its association, from the first datagram
  std::deque<protocol::Bytes> unread;         // messages of its last datagram not yet taken
  hip::MessageStream stream{options.max_message};  // TCP bytes not yet taken as messages
  std::uint16_t sequence = 0;
  bool opened = false;
  std::chrono::milliseconds granted{0};
  Clock::time_point last_traffic = Clock::now();

  std::mutex mutex;  // one exchange at a time: the keep-alive runs beside the session
  std::condition_variable wake;
  bool stopping = false;
  std::thread keeper;

  std::uint8_t version() const { return options.psk ? hip::secure_version : hip::version; }
  std::string where() const {
    const bool v6 = options.host.find(':') != std::string::npos;
    const char* scheme = options.psk ? (options.tcp ? "hart-ips://" : "hart-ips+udp://")
                             : (options.tcp ? "hart-ip+tcp://" : "hart-ip://");
    return std::string(scheme) +
           (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(options.port);
  }

  // Runs the I/O until `done` or the deadline; what is still pending then is
  // cancelled. True when done in time.
  bool run_until(const bool& done, Clock::time_point deadline) {
    io.restart();
    while (!done)
      if (io.run_one_until(deadline) == 0) break;
    if (done) return true;
    asio::error_code ignored;
    if (options.tcp)
      tcp.cancel(ignored);
    else
      udp.cancel(ignored);
    io.restart();
    io.run();
    return false;
  }

  void drop_connection() {
    asio::error_code ignored;
    wire.reset();
    dtls.reset();
    unread.clear();
    udp.close(ignored);
    tcp.close(ignored);
    stream.clear();
    opened = false;
    udp_connected = false;
  }

  [[noreturn]] void fail(const std::string& what) {
    drop_connection();
    throw LinkError(where() + ": " + what);
  }

  // Opens the socket; for TCP connects, trying again until the deadline
  // while nothing listens yet. Empty when it worked, else why not.
  std::string connect(Clock::time_point deadline) {
    asio::error_code ec;
    const auto address = asio::ip::make_address(options.host, ec);
    std::vector<asio::ip::address> addresses;
    if (!ec) {
      addresses.push_back(address);
    } else {
      asio::ip::tcp::resolver resolver(io);
      const auto results = resolver.resolve(options.host, std::to_string(options.port), ec);
      if (ec) return "cannot resolve " + options.host + ": " + ec.message();
      for (const auto& r : results) addresses.push_back(r.endpoint().address());
      if (addresses.empty()) return "cannot resolve " + options.host;
    }
    const auto& target = addresses.front();
    if (!options.tcp) {
      udp.open(target.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6(), ec);
      peer = {target, options.port};
      return ec ? "cannot open a UDP socket to it: " + ec.message() : std::string();
    }
    for (;;) {
      bool done = false;
      asio::error_code result;
      tcp.async_connect({target, options.port}, [&](const asio::error_code& e) {
        result = e;
        done = true;
      });
      if (!run_until(done, deadline)) return "no connection in time";
      if (!result) return {};
      tcp.close(ec);
      if (result != asio::error::connection_refused || Clock::now() + retry_pause >= deadline)
        return "cannot connect: " + result.message();
      std::this_thread::sleep_for(retry_pause);
    }
  }

  void send(const protocol::Bytes& bytes) {
    asio::error_code ec;
    if (dtls) {
      try {
        dtls->seal(bytes);
      } catch (const LinkError& e) {
        fail(std::string("the DTLS association has ended: ") + e.what());
      }
      for (const auto& datagram : dtls->outgoing()) udp.send(asio::buffer(datagram), 0, ec);
    } else if (options.tcp)
      wire.write(asio::buffer(bytes), ec);
    else if (udp_connected)
      udp.send(asio::buffer(bytes), 0, ec);
    else
      udp.send_to(asio::buffer(bytes), peer, 0, ec);
    if (ec == asio::error::connection_refused && udp_connected) {
      // An earlier datagram found no server; this one goes out all the same.
      udp.send(asio::buffer(bytes), 0, ec);
    }
    if (ec) fail("cannot send: " + ec.message());
    if (options.on_message) options.on_message(true, bytes);
    last_traffic = Clock::now();
  }

  // The next whole message from the server, or none by the deadline. A
  // datagram that is no HART-IP message comes back as its error text.
  struct Received {
    std::optional<hip::Message> message;
    std::string damage;  // why the bytes that came are no message
  };
  std::optional<Received> receive(Clock::time_point deadline, bool refused_is_silence) {
    if (options.tcp) return receive_stream(deadline);
    if (!unread.empty()) {
      auto bytes = std::move(unread.front());
      unread.pop_front();
      return decoded(std::move(bytes));
    }
    std::vector<std::uint8_t> buffer(options.max_message + 1 + (dtls ? dtls_record_overhead : 0));
    bool done = false;
    asio::error_code result;
    std::size_t size = 0;
    const auto received = [&](const asio::error_code& e, std::size_t n) {
      result = e;
      size = n;
      done = true;
    };
    for (;;) {
      done = false;
      if (udp_connected)
        udp.async_receive(asio::buffer(buffer), received);
      else
        udp.async_receive_from(asio::buffer(buffer), answered_from, received);
      if (!run_until(done, deadline)) return std::nullopt;
      // Before the session is set up: only the server's address counts.
      if (udp_connected || result || answered_from.address() == peer.address()) break;
    }
    if (result == asio::error::connection_refused) {
      if (refused_is_silence) return Received{};
      fail("the server is gone: nothing answers at this port (" + result.message() + ")");
    }
    if (result) fail("cannot receive: " + result.message());
    last_traffic = Clock::now();
    protocol::Bytes bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
    // Inside DTLS: the messages that the datagram carries; a datagram that
    // completes none is waited past.
    if (dtls && !open_datagram(bytes)) return receive(deadline, refused_is_silence);
    return decoded(std::move(bytes));
  }

  // One datagram's message, or why it is none.
  Received decoded(protocol::Bytes bytes) {
    if (options.on_message)
      options.on_message(false, protocol::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                                    bytes.size(), options.max_message))));
    if (bytes.size() > options.max_message)
      return Received{std::nullopt, "a datagram longer than " + std::to_string(options.max_message) + " bytes"};
    try {
      return Received{hip::decode_message(bytes), {}};
    } catch (const hip::MessageError& e) {
      return Received{std::nullopt, e.what()};
    }
  }

  std::optional<Received> receive_stream(Clock::time_point deadline) {
    for (;;) {
      try {
        if (auto message = stream.next()) {
          if (options.on_message) options.on_message(false, hip::encode_message(*message));
          return Received{std::move(*message), {}};
        }
      } catch (const hip::MessageError& e) {
        // The stream cannot be followed any further.
        fail(std::string("the server sent what is no HART-IP message: ") + e.what() +
             "; the connection is closed (opened again for the next request)");
      }
      std::array<std::uint8_t, 1024> chunk{};
      bool done = false;
      asio::error_code result;
      std::size_t size = 0;
      wire.async_read_some(asio::buffer(chunk), [&](const asio::error_code& e, std::size_t n) {
        result = e;
        size = n;
        done = true;
      });
      if (!run_until(done, deadline)) {
        // Part of a message and no more of it: its byte count cannot be
        // right, and the stream cannot be followed any further.
        if (stream.pending() > 0)
          fail("the server's message cannot be right: " + stream.incomplete() +
               "; the connection is closed (opened again for the next request)");
        return std::nullopt;
      }
      if (result == asio::error::eof) fail("the server closed the connection");
      if (result) fail("the connection failed: " + result.message());
      last_traffic = Clock::now();
      stream.feed(std::span(chunk.data(), size));
    }
  }

  // Sends one request message and waits for its response. None when none
  // came by the deadline; throws LinkError for an error or NAK answer and
  // for an answer that does not fit.
  std::optional<hip::Message> exchange(std::uint8_t id, const protocol::Bytes& body, std::chrono::milliseconds timeout,
                                       bool refused_is_silence = false) {
    const std::uint16_t number = ++sequence;
    hip::Message request;
    request.header.version = version();
    request.header.type = hip::message_type::request;
    request.header.id = id;
    request.header.sequence = number;
    request.body = body;
    send(hip::encode_message(request));
    const auto deadline = Clock::now() + timeout;
    std::string damage;
    for (;;) {
      auto received = receive(deadline, refused_is_silence);
      if (!received) break;
      if (!received->message) {
        if (received->damage.empty()) break;  // refused: nobody there yet
        damage = received->damage;
        continue;
      }
      const auto verdict = judge(received->message->header, number, id, version());
      switch (verdict.kind) {
        case Verdict::Kind::answer: return std::move(received->message);
        case Verdict::Kind::skip: continue;
        case Verdict::Kind::no_answer: return std::nullopt;
        case Verdict::Kind::no_session: throw SessionLost(where() + ": " + verdict.why);
        case Verdict::Kind::refuse: {
          // Over TCP an answer that does not fit leaves the stream in doubt.
          const auto type = received->message->header.type;
          if (options.tcp && type != hip::message_type::error && type != hip::message_type::nak) drop_connection();
          throw LinkError(where() + ": " + verdict.why);
        }
      }
    }
    if (!damage.empty()) throw LinkError(where() + ": the server's answer is no HART-IP message: " + damage);
    return std::nullopt;
  }

  void open() {
    if (opened) return;
    drop_connection();
    const auto deadline = Clock::now() + options.connect_timeout;
    if (const auto why = connect(deadline); !why.empty()) fail(why);
    if (dtls_context) dtls_handshake(deadline);
    const auto body = hip::encode_session_initiate({1, options.inactivity});
    // A UDP server may not be up yet: the initiate goes out again until
    // the deadline.
    const auto pause = std::min<std::chrono::milliseconds>(options.reply_timeout, std::chrono::milliseconds(250));
    std::optional<hip::Message> answer;
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      answer = exchange(hip::message_id::session_initiate, body, options.tcp ? left : std::min(left, pause),
                        /*refused_is_silence=*/true);
      if (answer || options.tcp) break;
      std::this_thread::sleep_for(std::min(retry_pause, left));
    }
    if (!answer) fail("no answer to the session initiate: is a HART-IP server there?");
    const auto status = answer->header.status;
    if (status == hip::status::security_not_ready) fail("the server has no key for HART-IP version 2 (security not initialized)");
    if (status != hip::status::success && status != hip::status::nearest_value)
      fail("the server refuses the session: " + hip::status_text(status));
    if (tls) upgrade(deadline);
    try {
      granted = hip::decode_session_initiate(answer->body).inactivity;
    } catch (const hip::MessageError& e) {
      fail(std::string("the session initiate's answer does not fit: ") + e.what());
    }
    if (granted.count() <= 0) granted = options.inactivity;
    if (!options.tcp && !dtls) {
      asio::error_code ec;
      udp.connect(answered_from, ec);
      if (ec) fail("cannot go on with the session at " + answered_from.address().to_string() + ":" +
                   std::to_string(answered_from.port()) + ": " + ec.message());
      udp_connected = true;
    }
    opened = true;
  }

  // hart_ip_client.cpp: the DTLS association with the server, before any
  // HART-IP message; the first message in a datagram from it, the others
  // kept in `unread` (false for none).
  void dtls_handshake(Clock::time_point deadline);
  bool open_datagram(protocol::Bytes& bytes);

  // The same connection under TLS with our key, before anything else goes out.
  void upgrade(Clock::time_point deadline) {
    bool done = false;
    asio::error_code result;
    wire.async_upgrade(tls, [&](const asio::error_code& e) {
      result = e;
      done = true;
    });
    const auto identity = " (identity " + options.psk->identity + ")";
    if (!run_until(done, deadline)) fail("no TLS handshake in time" + identity);
    if (result) fail("the server refused the key" + identity + ": the TLS handshake failed (" + result.message() + ")");
  }

  void close_session() {
    if (!opened) return;
    try {
      exchange(hip::message_id::session_close, {},
               std::min<std::chrono::milliseconds>(options.reply_timeout, std::chrono::milliseconds(500)));
    } catch (const LinkError&) {
      // Closing anyway.
    }
    drop_connection();
  }

  void start_keeper() {
    keeper = std::thread([this] {
      std::unique_lock lock(mutex);
      while (!stopping) {
        const auto interval = opened ? std::max(granted / 3, std::chrono::milliseconds(1)) : std::chrono::hours(1);
        wake.wait_until(lock, last_traffic + interval);
        if (stopping || !opened) continue;
        if (Clock::now() - last_traffic < interval) continue;
        try {
          if (!exchange(hip::message_id::keep_alive, {}, options.reply_timeout)) last_traffic = Clock::now();
        } catch (const LinkError&) {
          // Found again by the next exchange of the session.
        }
      }
    });
  }
};

}  // namespace tolvis::links
