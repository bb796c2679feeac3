// HART-IP version 2 security inside the links: a TCP connection's bytes in
// plaintext until it is upgraded to TLS 1.2 keyed by a pre-shared key, and
// DTLS 1.2 associations over UDP from the first datagram (a server's only
// after the client has returned its cookie), with only the PSK
// cipher suites PSK-AES128-GCM-SHA256, PSK-AES128-CBC-SHA256 and
// PSK-AES128-CCM (no TLS 1.3). Built with OpenSSL where it is found
// (TOLVIS_HART_IPS); without it, asking for a key says that this build has
// no HART-IP security. Not for use outside tolvis/links.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/wire.h"

#include "tolvis/links/psk_file.h"

namespace tolvis::links {

// The TLS settings of one side with its key.
struct TlsContext;
std::shared_ptr<TlsContext> make_tls_context(const PreSharedKey& psk, bool server);

// A TCP connection's byte stream, plaintext until upgrade() succeeds.
class ByteStream {
 public:
  using Handler = std::function<void(const asio::error_code&, std::size_t)>;
  explicit ByteStream(asio::ip::tcp::socket& socket);
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  void async_read_some(asio::mutable_buffer buffer, Handler done);
  void async_write(asio::const_buffer bytes, Handler done);    // all of them
  void write(asio::const_buffer bytes, asio::error_code& ec);  // all of them, blocking
  // The TLS handshake on the connection, as client or server of `context`.
  void async_upgrade(std::shared_ptr<TlsContext> context, std::function<void(const asio::error_code&)> done);
  // Back to plaintext for a new connection on the socket.
  void reset();
  bool secure() const;

 private:
  struct Tls;
  asio::ip::tcp::socket& socket_;
  std::unique_ptr<Tls> tls_;
};

// Whether a datagram is a DTLS record (its first byte a TLS content type,
// 20 to 23: ChangeCipherSpec, alert, handshake, application data); a HART-IP
// message starts with its version, 1 or 2.
inline bool dtls_record(std::uint8_t first) { return first >= 20 && first <= 23; }
// What DTLS adds to a message sealed in one record, at most: the record's
// header (13), an explicit IV or nonce (16), a MAC or tag (32) and padding
// (16); a receive buffer this much longer than the longest message holds it.
inline constexpr std::size_t dtls_record_overhead = 128;

// The DTLS 1.2 settings of one side with its key.
struct DtlsContext;
std::shared_ptr<DtlsContext> make_dtls_context(const PreSharedKey& psk, bool server);

// One DTLS association whose datagrams the caller carries: datagrams from
// the peer in, the plaintext they complete out; plaintext to the peer in,
// the datagrams to send out.
class DtlsAssociation {
 public:
  friend class DtlsListener;
  explicit DtlsAssociation(std::shared_ptr<DtlsContext> context);
  ~DtlsAssociation();
  DtlsAssociation(const DtlsAssociation&) = delete;
  DtlsAssociation& operator=(const DtlsAssociation&) = delete;

  void start();  // a client's first flight
  // The plaintext of every record that the datagram completes, in order;
  // throws LinkError when the handshake fails or the peer ends the
  // association (after the records before the end have been taken).
  std::vector<protocol::Bytes> take(std::span<const std::uint8_t> datagram);
  void seal(const protocol::Bytes& plaintext);
  std::vector<protocol::Bytes> outgoing();  // to send now
  bool established() const;
  // When the handshake's retransmission timer runs off; none while none runs.
  std::optional<std::chrono::milliseconds> timer() const;
  void timer_ran_off();  // the last flight goes out again
  void close();          // close_notify to the peer (see outgoing())

 private:
  struct Ssl;
  std::unique_ptr<Ssl> ssl_;
};

// A server's door for new DTLS clients (RFC 6347 4.2.1): a ClientHello
// without a cookie, or with one that is not ours for its address and port,
// is answered with a HelloVerifyRequest carrying the cookie and leaves
// nothing behind, so that a spoofed source address costs the server no
// state and gets no flight; only a ClientHello that returns the cookie (its
// sender receives at the address it gives) gets an association. The cookie
// is an HMAC-SHA256 of the address and port under a secret drawn at random
// once per process.
class DtlsListener {
 public:
  explicit DtlsListener(std::shared_ptr<DtlsContext> server_context);
  ~DtlsListener();
  DtlsListener(const DtlsListener&) = delete;
  DtlsListener& operator=(const DtlsListener&) = delete;

  struct Heard {
    std::vector<protocol::Bytes> datagrams;        // to send back now: a HelloVerifyRequest
    // The cookie came back: the handshake goes on in it, start() makes the
    // server's next flight.
    std::unique_ptr<DtlsAssociation> association;
  };
  // A datagram from `from`, which has no association yet. Throws LinkError
  // when OpenSSL cannot listen (no cookie can be made).
  Heard listen(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& from);

 private:
  std::shared_ptr<DtlsContext> context_;
  std::unique_ptr<DtlsAssociation> waiting_;  // the next association, until a cookie comes back
};

// The HART-IP messages of a record's plaintext, one after the other by their
// byte counts (a peer may seal several in one record); what does not fit
// goes as it is, to be answered as such.
std::vector<std::span<const std::uint8_t>> messages_of(const protocol::Bytes& plaintext);

}  // namespace tolvis::links
