// The workbench's TLS: a certificate chain and its private key from PEM
// files, TLS 1.2 at least, OpenSSL's default ciphers otherwise.
#pragma once

#include <string>

using SSL_CTX = struct ssl_ctx_st;

namespace tolvis::ui {

struct TlsFiles {
  std::string certificate;  // PEM: the server's certificate, then any intermediate ones
  std::string key;          // PEM: its private key, kept from other users
};

// Sets `context` up to serve `files`; the reason, naming the file, when it
// cannot (empty on success). The key's file is refused when other users
// may read it, before it is opened.
std::string configure_tls(SSL_CTX& context, const TlsFiles& files);

// The reason a key file is refused before anything listens; empty when it
// may be used.
std::string key_file_problem(const std::string& path);

}  // namespace tolvis::ui
