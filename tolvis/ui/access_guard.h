// Who may talk to the workbench: the one browser that opened the printed
// URL. The URL's random token is exchanged on first use for a session
// cookie (HttpOnly, SameSite=Strict); every request must carry the cookie,
// name the listen address as its Host (no DNS rebinding) and, when it says
// where it comes from (Origin), come from the workbench itself. With a
// password, the token leads to the password page instead (its own cookie,
// good for that page only), and the session cookie comes with the right
// password: a browser needs the URL of this run and the password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvis::ui {

// `bytes` random bytes from the operating system as hexadecimal text;
// throws std::runtime_error when the system gives none.
std::string random_hex(std::size_t bytes);

// What a request brings that the guard looks at.
struct RequestFacts {
  std::string host;                   // the Host header
  std::optional<std::string> origin;  // the Origin header, when sent
  std::string cookie;                 // the Cookie header, empty when none
  std::optional<std::string> token;   // the URL's ?token=
  std::string path = "/";             // "/api/device"
};

struct GuardOptions {
  bool tls = false;  // the origin is https://, the cookies Secure
  // Not empty: the password is asked for after the token, and this random
  // secret is the password page's cookie.
  std::string login;
};

struct Verdict {
  enum class Kind {
    allow,     // a request of the session
    exchange,  // the token, right: set exchange_cookie() and go to exchange_target()
    password,  // the token was given, not yet the password: only the password page
    refuse,    // 403, `reason` says why
  };
  Kind kind = Kind::refuse;
  std::string reason;
};

class AccessGuard {
 public:
  // `authority`: "127.0.0.1:8080", as the Host header must name it.
  AccessGuard(std::string authority, std::string token, std::string session, GuardOptions options = {});

  Verdict check(const RequestFacts& request);
  // The Set-Cookie header's value of the session.
  std::string session_cookie() const;
  // What the token's exchange sets, and where it sends the browser: the
  // session and the page, or the password page and its cookie.
  std::string exchange_cookie() const;
  std::string exchange_target() const { return options_.login.empty() ? "/" : std::string(login_path); }
  // The right password was given: the password page's cookie is spent.
  // Returns the Set-Cookie value that removes it.
  std::string logged_in();
  const std::string& token() const { return token_; }
  bool tls() const { return options_.tls; }

  static constexpr std::string_view cookie_name = "tolvis_session";
  static constexpr std::string_view login_cookie_name = "tolvis_login";
  static constexpr std::string_view login_path = "/login";
  // What a browser with the password page's cookie may ask for.
  static bool login_resource(std::string_view path);

 private:
  std::string cookie(std::string_view name, const std::string& value) const;

  std::string authority_, token_, session_;
  GuardOptions options_;
  bool token_used_ = false;
  bool logged_in_ = false;
};

// The value of the cookie `name` in a Cookie header; empty when it has none.
std::string cookie_value(std::string_view header, std::string_view name);

}  // namespace tolvis::ui
