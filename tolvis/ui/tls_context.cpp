#include "tolvis/ui/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "platform/system/system.h"

namespace tolvis::ui {

namespace {

// OpenSSL's reason for the last failure, without its codes.
std::string openssl_reason() {
  const auto code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown reason";
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : "unknown reason";
}

}  // namespace

std::string key_file_problem(const std::string& path) {
  if (const auto why = platform::system::open_to_other_users(path); !why.empty())
    return "the TLS key file " + path + " " + why;
  return {};
}

std::string configure_tls(SSL_CTX& context, const TlsFiles& files) {
  if (auto problem = key_file_problem(files.key); !problem.empty()) return problem;
  ERR_clear_error();
  // Older versions than 1.2 are refused whatever the system's configuration allows.
  if (SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION) != 1) return "TLS 1.2 cannot be required: " + openssl_reason();
  SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_use_certificate_chain_file(&context, files.certificate.c_str()) != 1)
    return "the TLS certificate file " + files.certificate + " cannot be used: " + openssl_reason();
  if (SSL_CTX_use_PrivateKey_file(&context, files.key.c_str(), SSL_FILETYPE_PEM) != 1)
    return "the TLS key file " + files.key + " cannot be used: " + openssl_reason();
  if (SSL_CTX_check_private_key(&context) != 1)
    return "the TLS key file " + files.key + " is not the key of the certificate " + files.certificate;
  return {};
}

}  // namespace tolvis::ui
