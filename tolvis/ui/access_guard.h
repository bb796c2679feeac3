// Who may talk to the workbench: the one browser that opened the printed
// URL. The URL's random token is exchanged on first use for a session
// cookie (HttpOnly, SameSite=Strict); every request must carry the cookie,
// name the listen address as its Host (no DNS rebinding) and, when it says
// where it comes from (Origin), come from the workbench itself.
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
};

struct Verdict {
  enum class Kind {
    allow,     // a request of the session
    exchange,  // the token, right: set the cookie and go to the page
    refuse,    // 403, `reason` says why
  };
  Kind kind = Kind::refuse;
  std::string reason;
};

class AccessGuard {
 public:
  // `authority`: "127.0.0.1:8080", as the Host header must name it.
  AccessGuard(std::string authority, std::string token, std::string session);

  Verdict check(const RequestFacts& request);
  // The Set-Cookie header's value that the exchange sends.
  std::string session_cookie() const;
  const std::string& token() const { return token_; }

  static constexpr std::string_view cookie_name = "tolvis_session";

 private:
  std::string authority_, token_, session_;
  bool token_used_ = false;
};

// The value of the cookie `name` in a Cookie header; empty when it has none.
std::string cookie_value(std::string_view header, std::string_view name);

}  // namespace tolvis::ui
