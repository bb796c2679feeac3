#include "tolvis/ui/password_file.h"

#include <crypt.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/system/system.h"

namespace tolvis::ui {

namespace {

constexpr std::string_view how_to_make =
    " (one line, a SHA-512-crypt hash: make it with `openssl passwd -6 > FILE`, which asks for the password, "
    "then `chmod 600 FILE`)";

// The alphabet of crypt's salts and hashes.
bool crypt_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// "$6$[rounds=N$]SALT$HASH": a salt of 1 to 16 characters, a hash of 86.
bool sha512_crypt(std::string_view line) {
  constexpr std::string_view prefix = "$6$", rounds = "rounds=";
  if (line.substr(0, prefix.size()) != prefix) return false;
  line.remove_prefix(prefix.size());
  if (line.substr(0, rounds.size()) == rounds) {
    const auto end = line.find('$');
    const auto digits = line.substr(rounds.size(), end == std::string_view::npos ? 0 : end - rounds.size());
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) {
          return c >= '0' && c <= '9';
        }))
      return false;
    line.remove_prefix(end + 1);
  }
  const auto dollar = line.find('$');
  if (dollar == std::string_view::npos) return false;
  const auto salt = line.substr(0, dollar), hash = line.substr(dollar + 1);
  return !salt.empty() && salt.size() <= 16 && crypt_text(salt) && hash.size() == 86 && crypt_text(hash);
}

}  // namespace

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string parse_password_hash(std::string_view text, const std::string& path) {
  const auto refuse = [&](const std::string& why) -> std::string {
    throw PasswordFileError("the password file " + path + " " + why + std::string(how_to_make));
  };
  if (text.size() > 512) return refuse("is too long for a password file");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return refuse("is empty");
  if (text.find_first_of("\r\n") != std::string_view::npos) return refuse("has more than one line");
  // What the line holds is never repeated: it may be a password in clear.
  if (!sha512_crypt(text)) return refuse("holds no SHA-512-crypt hash ($6$...)");
  return std::string(text);
}

std::string read_password_file(const std::string& path) {
  if (const auto why = platform::system::open_to_other_users(path); !why.empty())
    throw PasswordFileError("the password file " + path + " " + why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PasswordFileError("the password file " + path + " cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return parse_password_hash(text.str(), path);
}

bool password_matches(const std::string& hash, std::string_view password) {
  // crypt's work area is large (tens of kilobytes): not on the stack.
  if (password.find('\0') != std::string_view::npos) return false;  // C strings would cut it short
  auto work = std::make_unique<crypt_data>();
  const std::string given(password);
  const char* made = crypt_rn(given.c_str(), hash.c_str(), work.get(), sizeof *work);
  return made != nullptr && same_secret(made, hash);
}

}  // namespace tolvis::ui
