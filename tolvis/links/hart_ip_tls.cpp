#include "tolvis/links/hart_ip_tls.h"

#include "tolvis/links/link_error.h"

#ifdef TOLVIS_HART_IPS
#include <asio/ssl.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#endif

namespace tolvis::links {

std::string no_security_text() {
  return "this build of tolvis has no HART-IP security (built without OpenSSL): hart-ips and --psk-file are not "
         "available";
}

#ifndef TOLVIS_HART_IPS

bool hart_ip_security_built() { return false; }
struct TlsContext {};
std::shared_ptr<TlsContext> make_tls_context(const PreSharedKey&, bool) { throw LinkError(no_security_text()); }
struct ByteStream::Tls {};
ByteStream::ByteStream(asio::ip::tcp::socket& socket) : socket_(socket) {}
ByteStream::~ByteStream() = default;
void ByteStream::async_read_some(asio::mutable_buffer buffer, Handler done) {
  socket_.async_read_some(buffer, std::move(done));
}
void ByteStream::async_write(asio::const_buffer bytes, Handler done) {
  asio::async_write(socket_, bytes, std::move(done));
}
void ByteStream::write(asio::const_buffer bytes, asio::error_code& ec) { asio::write(socket_, bytes, ec); }
void ByteStream::async_upgrade(std::shared_ptr<TlsContext>, std::function<void(const asio::error_code&)> done) {
  done(asio::error::operation_not_supported);
}
void ByteStream::reset() {}
bool ByteStream::secure() const { return false; }

#else

namespace {

// The cipher suites of HART-IP version 2 over TLS 1.2, and no others.
constexpr const char* psk_ciphers = "PSK-AES128-GCM-SHA256:PSK-AES128-CBC-SHA256:PSK-AES128-CCM";

// Where a context keeps its key for the callbacks: an index of our own,
// since asio keeps its verify callback in the context's app data.
int key_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

const PreSharedKey& key_of(SSL* ssl) {
  return *static_cast<const PreSharedKey*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), key_index()));
}

unsigned copy_key(const PreSharedKey& psk, unsigned char* out, unsigned room) {
  if (psk.key.size() > room) return 0;
  std::copy(psk.key.begin(), psk.key.end(), out);
  return static_cast<unsigned>(psk.key.size());
}

unsigned client_key(SSL* ssl, const char*, char* identity, unsigned identity_room, unsigned char* key,
                    unsigned key_room) {
  const auto& psk = key_of(ssl);
  if (psk.identity.size() + 1 > identity_room) return 0;
  std::memcpy(identity, psk.identity.c_str(), psk.identity.size() + 1);
  return copy_key(psk, key, key_room);
}

// A client of another identity gets no key: the handshake fails.
unsigned server_key(SSL* ssl, const char* identity, unsigned char* key, unsigned key_room) {
  const auto& psk = key_of(ssl);
  if (identity == nullptr || psk.identity != identity) return 0;
  return copy_key(psk, key, key_room);
}

}  // namespace

bool hart_ip_security_built() { return true; }

struct TlsContext {
  TlsContext(const PreSharedKey& k, bool s)
      : psk(k), server(s), ssl(s ? asio::ssl::context::tls_server : asio::ssl::context::tls_client) {}
  PreSharedKey psk;
  bool server;
  asio::ssl::context ssl;
};

std::shared_ptr<TlsContext> make_tls_context(const PreSharedKey& psk, bool server) {
  auto context = std::make_shared<TlsContext>(psk, server);
  SSL_CTX* ctx = context->ssl.native_handle();
  // TLS 1.2 only: OpenSSL would offer TLS 1.3 by default.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_set_cipher_list(ctx, psk_ciphers) != 1)
    throw LinkError("OpenSSL does not offer the HART-IP version 2 cipher suites (" + std::string(psk_ciphers) + ")");
  SSL_CTX_set_ex_data(ctx, key_index(), &context->psk);
  if (server)
    SSL_CTX_set_psk_server_callback(ctx, server_key);
  else
    SSL_CTX_set_psk_client_callback(ctx, client_key);
  return context;
}

struct ByteStream::Tls {
  Tls(asio::ip::tcp::socket& socket, std::shared_ptr<TlsContext> c) : context(std::move(c)), stream(socket, context->ssl) {}
  std::shared_ptr<TlsContext> context;  // outlives the stream
  asio::ssl::stream<asio::ip::tcp::socket&> stream;
  bool established = false;
};

ByteStream::ByteStream(asio::ip::tcp::socket& socket) : socket_(socket) {}
ByteStream::~ByteStream() = default;

void ByteStream::async_read_some(asio::mutable_buffer buffer, Handler done) {
  if (tls_)
    tls_->stream.async_read_some(buffer, std::move(done));
  else
    socket_.async_read_some(buffer, std::move(done));
}

void ByteStream::async_write(asio::const_buffer bytes, Handler done) {
  if (tls_)
    asio::async_write(tls_->stream, bytes, std::move(done));
  else
    asio::async_write(socket_, bytes, std::move(done));
}

void ByteStream::write(asio::const_buffer bytes, asio::error_code& ec) {
  if (tls_)
    asio::write(tls_->stream, bytes, ec);
  else
    asio::write(socket_, bytes, ec);
}

void ByteStream::async_upgrade(std::shared_ptr<TlsContext> context, std::function<void(const asio::error_code&)> done) {
  const bool server = context->server;
  tls_ = std::make_unique<Tls>(socket_, std::move(context));
  tls_->stream.async_handshake(server ? asio::ssl::stream_base::server : asio::ssl::stream_base::client,
                               [this, done = std::move(done)](const asio::error_code& ec) {
                                 if (!ec && tls_) tls_->established = true;
                                 done(ec);
                               });
}

void ByteStream::reset() { tls_.reset(); }

bool ByteStream::secure() const { return tls_ && tls_->established; }

#endif

}  // namespace tolvis::links
