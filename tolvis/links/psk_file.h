// The pre-shared key of HART-IP version 2 security, read from its key file:
// one line IDENTITY:KEY, the key in hex, at least 16 bytes. The file must be
// kept from other users: one that group or others may read or write is
// refused. The key never shows in a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvis::links {

inline constexpr std::size_t min_psk_bytes = 16;
// TLS limits the identity and the key (RFC 4279: the key at most 64 bytes in practice).
inline constexpr std::size_t max_psk_identity = 128;
inline constexpr std::size_t max_psk_bytes = 64;

struct PreSharedKey {
  std::string identity;
  std::vector<std::uint8_t> key;
};

// Whether this build has HART-IP security (built with OpenSSL).
bool hart_ip_security_built();
// What a build without it says when asked for it.
std::string no_security_text();

// Throws LinkError with what is wrong with the file (never its key).
PreSharedKey read_psk_file(const std::string& path);
// The same for the text of a key file (`path` names it in messages).
PreSharedKey parse_psk(const std::string& text, const std::string& path);

}  // namespace tolvis::links
