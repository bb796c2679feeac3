#include "tolvis/links/psk_file.h"

#include <fstream>
#include <sstream>

#include "platform/system/system.h"
#include "tolvis/links/link_error.h"

namespace tolvis::links {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

PreSharedKey parse_psk(const std::string& text, const std::string& path) {
  const auto refuse = [&](const std::string& why) -> PreSharedKey {
    throw LinkError("the key file " + path + " " + why + " (one line IDENTITY:KEY, the key in hex, at least " +
                    std::to_string(min_psk_bytes) + " bytes)");
  };
  if (text.size() > 512) return refuse("is too long for a key file");
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.find_first_of("\r\n") != std::string::npos) return refuse("has more than one line");
  const auto colon = line.rfind(':');
  if (colon == std::string::npos) return refuse("has no ':' between identity and key");
  PreSharedKey psk;
  psk.identity = line.substr(0, colon);
  if (psk.identity.empty()) return refuse("names no identity");
  if (psk.identity.size() > max_psk_identity)
    return refuse("has an identity longer than " + std::to_string(max_psk_identity) + " characters");
  for (const unsigned char c : psk.identity)
    if (c < 0x20 || c > 0x7E) return refuse("has an identity that is not printable ASCII");
  const auto hex = line.substr(colon + 1);
  if (hex.size() % 2 != 0) return refuse("has a key of an odd number of hex digits");
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]), low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return refuse("has a key that is not hex");
    psk.key.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  if (psk.key.size() < min_psk_bytes)
    return refuse("has a key of " + std::to_string(psk.key.size()) + " bytes, too short");
  if (psk.key.size() > max_psk_bytes)
    return refuse("has a key of " + std::to_string(psk.key.size()) + " bytes, more than " +
                  std::to_string(max_psk_bytes));
  return psk;
}

PreSharedKey read_psk_file(const std::string& path) {
  if (const auto why = platform::system::open_to_other_users(path); !why.empty()) throw LinkError("the key file " + path + " " + why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LinkError("the key file " + path + " cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return parse_psk(text.str(), path);
}

}  // namespace tolvis::links
