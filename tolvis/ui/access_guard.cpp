#include "tolvis/ui/access_guard.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tolvis/ui/password_file.h"

namespace tolvis::ui {

std::string random_hex(std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    const auto got = getrandom(data.data() + filled, bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("the system gives no random bytes for the access token");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : data) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto end = header.find(';');
    auto pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

AccessGuard::AccessGuard(std::string authority, std::string token, std::string session, GuardOptions options)
    : authority_(std::move(authority)), token_(std::move(token)), session_(std::move(session)),
      options_(std::move(options)) {}

bool AccessGuard::login_resource(std::string_view path) {
  return path == login_path || path == "/login.js" || path == "/style.css" || path == "/api/login";
}

Verdict AccessGuard::check(const RequestFacts& request) {
  if (request.host != authority_)
    return {Verdict::Kind::refuse, "the Host header must be " + authority_ + ", the address the workbench listens on"};
  const auto origin = std::string(options_.tls ? "https://" : "http://") + authority_;
  if (request.origin && *request.origin != origin) return {Verdict::Kind::refuse, "requests from another site are refused"};
  const bool password = !options_.login.empty();
  if ((!password || logged_in_) && same_secret(cookie_value(request.cookie, cookie_name), session_))
    return {Verdict::Kind::allow, {}};
  if (password && !logged_in_ && token_used_ &&
      same_secret(cookie_value(request.cookie, login_cookie_name), options_.login)) {
    if (login_resource(request.path)) return {Verdict::Kind::allow, {}};
    return {Verdict::Kind::password, "give the workbench's password first: " + std::string(login_path)};
  }
  if (request.token) {
    // The token opens the workbench once: a copy of the URL found later is no key.
    if (!token_used_ && same_secret(*request.token, token_)) {
      token_used_ = true;
      return {Verdict::Kind::exchange, {}};
    }
    return {Verdict::Kind::refuse, "this access token is not (or no longer) valid: start tolvis ui again"};
  }
  return {Verdict::Kind::refuse, "no access: open the URL that tolvis ui printed"};
}

std::string AccessGuard::cookie(std::string_view name, const std::string& value) const {
  return std::string(name) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict" + (options_.tls ? "; Secure" : "");
}

std::string AccessGuard::session_cookie() const { return cookie(cookie_name, session_); }

std::string AccessGuard::exchange_cookie() const {
  return options_.login.empty() ? session_cookie() : cookie(login_cookie_name, options_.login);
}

std::string AccessGuard::logged_in() {
  logged_in_ = true;
  return cookie(login_cookie_name, "") + "; Max-Age=0";
}

}  // namespace tolvis::ui
