// The workbench's password, kept as a SHA-512-crypt hash in a file of one
// line, as `openssl passwd -6` writes it ($6$SALT$HASH, with an optional
// rounds=N$): the file holds no password in clear. The file must be kept
// from other users. Neither the password nor the hash shows in a message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvis::ui {

class PasswordFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The hash in the file at `path`; PasswordFileError saying what is wrong
// and how to make one otherwise.
std::string read_password_file(const std::string& path);
// The same for the file's text (`path` names it in messages).
std::string parse_password_hash(std::string_view text, const std::string& path);

// Whether `password` gives `hash` (crypt_rn), compared in constant time.
bool password_matches(const std::string& hash, std::string_view password);

// Whether two secrets (a token, a cookie, a hash) are equal, compared without
// stopping at the first difference, so that the time of a refusal does not
// tell how much of a guess was right.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace tolvis::ui
