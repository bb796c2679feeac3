#ifdef TOLVIS_HART_IPS

#include "tolvis/links/hart_ip_dtls_cookie.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>

#include "tolvis/links/link_error.h"

namespace tolvis::links {

namespace {

int peer_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Drawn when the first server context is made, so that a failure is told
// there and not inside a callback.
const std::array<unsigned char, 32>& cookie_secret() {
  static const auto secret = [] {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
      throw LinkError("OpenSSL has no random bytes for the DTLS cookie secret");
    return bytes;
  }();
  return secret;
}

bool cookie_of(SSL* ssl, unsigned char* cookie, unsigned* length) {
  const auto& secret = cookie_secret();
  const auto* peer = static_cast<const protocol::Bytes*>(SSL_get_ex_data(ssl, peer_index()));
  if (peer == nullptr || peer->empty()) return false;
  return HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), peer->data(), peer->size(), cookie,
              length) != nullptr;
}

int make_cookie(SSL* ssl, unsigned char* cookie, unsigned* length) { return cookie_of(ssl, cookie, length) ? 1 : 0; }

int cookie_is_ours(SSL* ssl, const unsigned char* cookie, unsigned length) {
  unsigned char expected[EVP_MAX_MD_SIZE];
  unsigned expected_length = 0;
  return cookie_of(ssl, expected, &expected_length) && length == expected_length &&
                 CRYPTO_memcmp(cookie, expected, length) == 0
             ? 1
             : 0;
}

}  // namespace

void use_cookies(SSL_CTX* ctx) {
  cookie_secret();
  SSL_CTX_set_cookie_generate_cb(ctx, make_cookie);
  SSL_CTX_set_cookie_verify_cb(ctx, cookie_is_ours);
  SSL_CTX_set_options(ctx, SSL_OP_COOKIE_EXCHANGE);
}

void set_cookie_peer(SSL* ssl, const protocol::Bytes* peer) {
  SSL_set_ex_data(ssl, peer_index(), const_cast<protocol::Bytes*>(peer));
}

protocol::Bytes address_and_port(const asio::ip::udp::endpoint& peer) {
  protocol::Bytes bytes;
  if (peer.address().is_v4()) {
    const auto a = peer.address().to_v4().to_bytes();
    bytes.assign(a.begin(), a.end());
  } else {
    const auto a = peer.address().to_v6().to_bytes();
    bytes.assign(a.begin(), a.end());
  }
  bytes.push_back(static_cast<std::uint8_t>(peer.port() >> 8));
  bytes.push_back(static_cast<std::uint8_t>(peer.port() & 0xFF));
  return bytes;
}

}  // namespace tolvis::links

#endif
