// HART-IP version 2 security inside the links: a TCP connection's bytes in
// plaintext until it is upgraded to TLS 1.2 keyed by a pre-shared key, with
// only the PSK cipher suites PSK-AES128-GCM-SHA256, PSK-AES128-CBC-SHA256
// and PSK-AES128-CCM (no TLS 1.3). Built with OpenSSL where it is found
// (TOLVIS_HART_IPS); without it, asking for a key says that this build has
// no HART-IP security. Not for use outside tolvis/links.
#pragma once

#include <asio.hpp>

#include <functional>
#include <memory>
#include <string>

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
  void async_write(asio::const_buffer bytes, Handler done);  // all of them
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

}  // namespace tolvis::links
