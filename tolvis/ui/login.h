// The workbench's password page: the desk that weighs each attempt (the
// password file's hash, a limit of failures per client address) and the
// routes that serve it (GET /login, POST /api/login).
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "tolvis/ui/access_guard.h"
#include "tolvis/ui/attempt_limiter.h"
#include "tolvis/ui/workbench.h"

namespace httplib {
class Server;
}

namespace tolvis::ui {

class PasswordDesk {
 public:
  PasswordDesk(std::string hash, AttemptLimiter::Clock clock);

  struct Answer {
    int status = 401;  // 200 admitted, 401 wrong, 429 wait, 400 no password given
    Json body;         // {"ok": true} or {"error": ..., "retry_after_s": N}
    bool admitted() const { return status == 200; }
  };
  // One attempt from `address`. Neither the password nor the hash is ever
  // in an answer.
  Answer attempt(const std::string& address, const Json& request);

 private:
  std::mutex mutex_;  // one attempt at a time: guesses do not overtake the count
  std::string hash_;
  AttemptLimiter limiter_;
};

// Serves the password page and its request on `http`; the right password
// turns the page's cookie into the session's (`guard` under `guard_mutex`).
void add_login_routes(httplib::Server& http, PasswordDesk& desk, AccessGuard& guard, std::mutex& guard_mutex);

}  // namespace tolvis::ui
