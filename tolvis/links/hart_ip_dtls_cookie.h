// The cookie of a DTLS server (RFC 6347 4.2.1): an HMAC-SHA256 of the
// client's address and port under a secret drawn at random once per
// process, so that the server keeps nothing for a ClientHello until the
// client has shown that it receives at the address it gives. Inside
// hart_ip_tls.cpp with OpenSSL; not for use elsewhere.
#pragma once

#include <asio.hpp>
#include <openssl/ssl.h>

#include "protocol/wire.h"

namespace tolvis::links {

// A server context's cookie callbacks, and the cookie exchange switched on;
// throws LinkError when OpenSSL has no random bytes for the secret.
void use_cookies(SSL_CTX* ctx);
// Where the callbacks find the address and port (address_and_port()) of the
// peer that `ssl` talks to; `peer` outlives `ssl`.
void set_cookie_peer(SSL* ssl, const protocol::Bytes* peer);
protocol::Bytes address_and_port(const asio::ip::udp::endpoint& peer);

}  // namespace tolvis::links
