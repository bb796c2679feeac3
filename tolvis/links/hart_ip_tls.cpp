#include "tolvis/links/hart_ip_tls.h"

#include "tolvis/links/link_error.h"

#ifdef TOLVIS_HART_IPS
#include <openssl/ssl.h>
#include <asio/ssl.hpp>

#include <openssl/err.h>

#include "tolvis/links/hart_ip_dtls_cookie.h"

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
struct DtlsContext {};
std::shared_ptr<DtlsContext> make_dtls_context(const PreSharedKey&, bool) { throw LinkError(no_security_text()); }
struct DtlsAssociation::Ssl {};
DtlsAssociation::DtlsAssociation(std::shared_ptr<DtlsContext>) { throw LinkError(no_security_text()); }
DtlsAssociation::~DtlsAssociation() = default;
void DtlsAssociation::start() {}
std::vector<protocol::Bytes> DtlsAssociation::take(std::span<const std::uint8_t>) { return {}; }
void DtlsAssociation::seal(const protocol::Bytes&) {}
std::vector<protocol::Bytes> DtlsAssociation::outgoing() { return {}; }
bool DtlsAssociation::established() const { return false; }
std::optional<std::chrono::milliseconds> DtlsAssociation::timer() const { return std::nullopt; }
void DtlsAssociation::timer_ran_off() {}
void DtlsAssociation::close() {}
DtlsListener::DtlsListener(std::shared_ptr<DtlsContext>) { throw LinkError(no_security_text()); }
DtlsListener::~DtlsListener() = default;
DtlsListener::Heard DtlsListener::listen(std::span<const std::uint8_t>, const asio::ip::udp::endpoint&) { return {}; }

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

// One protocol version (TLS 1.2 or DTLS 1.2: OpenSSL would offer 1.3 by
// default), the PSK suites and the key.
void set_up(SSL_CTX* ctx, int version, const PreSharedKey* psk, bool server) {
  if (SSL_CTX_set_min_proto_version(ctx, version) != 1 || SSL_CTX_set_max_proto_version(ctx, version) != 1 ||
      SSL_CTX_set_cipher_list(ctx, psk_ciphers) != 1)
    throw LinkError("OpenSSL does not offer the HART-IP version 2 cipher suites (" + std::string(psk_ciphers) + ")");
  SSL_CTX_set_ex_data(ctx, key_index(), const_cast<PreSharedKey*>(psk));
  if (server)
    SSL_CTX_set_psk_server_callback(ctx, server_key);
  else
    SSL_CTX_set_psk_client_callback(ctx, client_key);
}

std::shared_ptr<TlsContext> make_tls_context(const PreSharedKey& psk, bool server) {
  auto context = std::make_shared<TlsContext>(psk, server);
  set_up(context->ssl.native_handle(), TLS1_2_VERSION, &context->psk, server);
  return context;
}

struct ByteStream::Tls {
  Tls(asio::ip::tcp::socket& socket, std::shared_ptr<TlsContext> c)
      : context(std::move(c)), stream(socket, context->ssl) {}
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

struct DtlsContext {
  DtlsContext(const PreSharedKey& k, bool s) : psk(k), server(s), ctx(SSL_CTX_new(DTLS_method())) {}
  ~DtlsContext() { SSL_CTX_free(ctx); }
  DtlsContext(const DtlsContext&) = delete;
  DtlsContext& operator=(const DtlsContext&) = delete;
  PreSharedKey psk;
  bool server;
  SSL_CTX* ctx;
};

std::shared_ptr<DtlsContext> make_dtls_context(const PreSharedKey& psk, bool server) {
  auto context = std::make_shared<DtlsContext>(psk, server);
  if (!context->ctx) throw LinkError("OpenSSL offers no DTLS");
  set_up(context->ctx, DTLS1_2_VERSION, &context->psk, server);
  if (server) use_cookies(context->ctx);
  return context;
}

// Datagrams through memory: what the peer sent is written into `in`, what
// goes to it is read out of `out`, one flight or record at a time.
struct DtlsAssociation::Ssl {
  explicit Ssl(std::shared_ptr<DtlsContext> c) : context(std::move(c)), ssl(SSL_new(context->ctx)) {
    if (!ssl) throw LinkError("OpenSSL cannot start a DTLS association");
    in = BIO_new(BIO_s_mem());
    out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);  // no datagram yet: try again, not the end
    SSL_set_bio(ssl, in, out);
    // No path MTU to ask of memory: a size that fits any IP path.
    SSL_set_options(ssl, SSL_OP_NO_QUERY_MTU);
    DTLS_set_link_mtu(ssl, 1280);
    set_cookie_peer(ssl, &peer);
    if (context->server)
      SSL_set_accept_state(ssl);
    else
      SSL_set_connect_state(ssl);
  }
  ~Ssl() { SSL_free(ssl); }
  // What failed, from OpenSSL's queue (names of errors and alerts, never a key).
  std::string failure(int result) {
    const int kind = SSL_get_error(ssl, result);
    std::string why;
    while (const auto code = ERR_get_error()) {
      char text[256];
      ERR_error_string_n(code, text, sizeof text);
      why = text;
    }
    if (kind == SSL_ERROR_ZERO_RETURN) return "the peer closed the association";
    return why.empty() ? "DTLS error " + std::to_string(kind) : why;
  }
  // Returns when more datagrams are needed; throws for a failure.
  void check(int result) {
    const int kind = SSL_get_error(ssl, result);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return;
    throw LinkError(failure(result));
  }
  std::shared_ptr<DtlsContext> context;  // outlives the SSL object
  SSL* ssl;
  BIO* in = nullptr;
  BIO* out = nullptr;
  protocol::Bytes peer;        // a server's: the client's address and port, for its cookie
  std::optional<std::string> ended;  // why, once the association has ended
};

DtlsAssociation::DtlsAssociation(std::shared_ptr<DtlsContext> context)
    : ssl_(std::make_unique<Ssl>(std::move(context))) {}
DtlsAssociation::~DtlsAssociation() = default;

void DtlsAssociation::start() {
  ERR_clear_error();
  const int result = SSL_do_handshake(ssl_->ssl);
  if (result <= 0) ssl_->check(result);
}

std::vector<protocol::Bytes> DtlsAssociation::take(std::span<const std::uint8_t> datagram) {
  if (ssl_->ended) throw LinkError(*ssl_->ended);
  ERR_clear_error();
  // The whole datagram at once: OpenSSL reads every record of it, and
  // every handshake message of a record.
  BIO_write(ssl_->in, datagram.data(), static_cast<int>(datagram.size()));
  std::vector<protocol::Bytes> plain;
  if (!SSL_is_init_finished(ssl_->ssl)) {
    const int result = SSL_do_handshake(ssl_->ssl);
    if (result <= 0) {
      ssl_->check(result);
      return plain;
    }
  }
  for (;;) {
    protocol::Bytes record(16384);
    const int n = SSL_read(ssl_->ssl, record.data(), static_cast<int>(record.size()));
    if (n <= 0) {
      const int kind = SSL_get_error(ssl_->ssl, n);
      if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return plain;
      // The records before the end (a close_notify after the last answer)
      // are the peer's all the same; the end is told next time.
      ssl_->ended = ssl_->failure(n);
      if (plain.empty()) throw LinkError(*ssl_->ended);
      return plain;
    }
    record.resize(static_cast<std::size_t>(n));
    plain.push_back(std::move(record));
  }
}

void DtlsAssociation::seal(const protocol::Bytes& plaintext) {
  if (ssl_->ended) throw LinkError(*ssl_->ended);
  ERR_clear_error();
  const int n = SSL_write(ssl_->ssl, plaintext.data(), static_cast<int>(plaintext.size()));
  if (n <= 0) throw LinkError(ssl_->failure(n));
}

std::vector<protocol::Bytes> DtlsAssociation::outgoing() {
  std::vector<protocol::Bytes> datagrams;
  const auto pending = BIO_ctrl_pending(ssl_->out);
  if (pending == 0) return datagrams;
  protocol::Bytes bytes(pending);
  const int n = BIO_read(ssl_->out, bytes.data(), static_cast<int>(bytes.size()));
  if (n <= 0) return datagrams;
  bytes.resize(static_cast<std::size_t>(n));
  datagrams.push_back(std::move(bytes));
  return datagrams;
}

bool DtlsAssociation::established() const { return SSL_is_init_finished(ssl_->ssl) == 1; }

std::optional<std::chrono::milliseconds> DtlsAssociation::timer() const {
  timeval left{};
  if (DTLSv1_get_timeout(ssl_->ssl, &left) != 1) return std::nullopt;
  return std::chrono::milliseconds(left.tv_sec * 1000 + left.tv_usec / 1000);
}

void DtlsAssociation::timer_ran_off() { DTLSv1_handle_timeout(ssl_->ssl); }

void DtlsAssociation::close() {
  ERR_clear_error();
  if (SSL_is_init_finished(ssl_->ssl)) SSL_shutdown(ssl_->ssl);
}

DtlsListener::DtlsListener(std::shared_ptr<DtlsContext> server_context)
    : context_(std::move(server_context)), waiting_(std::make_unique<DtlsAssociation>(context_)) {}
DtlsListener::~DtlsListener() = default;

DtlsListener::Heard DtlsListener::listen(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& from) {
  auto& waiting = *waiting_->ssl_;
  waiting.peer = address_and_port(from);
  ERR_clear_error();
  BIO_write(waiting.in, datagram.data(), static_cast<int>(datagram.size()));
  // A memory BIO has no peer address to give: the cookie's comes from `peer`.
  const std::unique_ptr<BIO_ADDR, void (*)(BIO_ADDR*)> unused(BIO_ADDR_new(), BIO_ADDR_free);
  const int result = DTLSv1_listen(waiting.ssl, unused.get());
  (void)BIO_reset(waiting.in);  // what it did not read (a second record) is not kept either
  Heard heard;
  heard.datagrams = waiting_->outgoing();
  if (result < 0) throw LinkError("DTLS cannot listen: " + waiting.failure(result));
  ERR_clear_error();  // a datagram dropped leaves its reason behind
  if (result == 1) {
    heard.association = std::move(waiting_);
    waiting_ = std::make_unique<DtlsAssociation>(context_);
  }
  return heard;
}

#endif

std::vector<std::span<const std::uint8_t>> messages_of(const protocol::Bytes& plaintext) {
  constexpr std::size_t header_size = 8;  // a HART-IP header, its byte count at 6 and 7
  std::vector<std::span<const std::uint8_t>> out;
  std::span<const std::uint8_t> rest(plaintext);
  while (!rest.empty()) {
    std::size_t length = rest.size();
    if (rest.size() >= header_size) {
      const std::size_t count = static_cast<std::size_t>(rest[6] << 8 | rest[7]);
      if (count >= header_size && count <= rest.size()) length = count;
    }
    out.push_back(rest.first(length));
    rest = rest.subspan(length);
  }
  return out;
}

}  // namespace tolvis::links
