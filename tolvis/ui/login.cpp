#include "tolvis/ui/login.h"

#include <httplib.h>

#include "tolvis/ui/assets.h"
#include "tolvis/ui/password_file.h"

namespace tolvis::ui {

PasswordDesk::PasswordDesk(std::string hash, AttemptLimiter::Clock clock)
    : hash_(std::move(hash)), limiter_(std::move(clock)) {}

PasswordDesk::Answer PasswordDesk::attempt(const std::string& address, const Json& request) {
  if (!request.is_object() || !request.contains("password") || !request["password"].is_string())
    return {400, Json{{"error", "the request gives no password"}}};
  std::lock_guard lock(mutex_);
  // An address that must wait is not even checked: its guess costs nothing.
  if (const auto wait = limiter_.wait_for(address))
    return {429, Json{{"error", "too many wrong passwords from this address: try again in " +
                                    std::to_string(wait->count()) + " s"},
                      {"retry_after_s", wait->count()}}};
  if (!password_matches(hash_, request["password"].get<std::string>())) {
    limiter_.failed(address);
    return {401, Json{{"error", "wrong password"}}};
  }
  limiter_.succeeded(address);
  return {200, Json{{"ok", true}}};
}

void add_login_routes(httplib::Server& http, PasswordDesk& desk, AccessGuard& guard, std::mutex& guard_mutex) {
  for (const auto& asset : web_assets())
    if (asset.path == "/login.html")
      http.Get(std::string(AccessGuard::login_path), [&asset](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(asset.body), std::string(asset.content_type));
      });
  http.Post("/api/login", [&](const httplib::Request& request, httplib::Response& response) {
    auto answer = desk.attempt(request.remote_addr, Json::parse(request.body, nullptr, false));
    if (answer.admitted()) {
      std::lock_guard lock(guard_mutex);
      response.set_header("Set-Cookie", guard.logged_in());
      response.set_header("Set-Cookie", guard.session_cookie());
    }
    if (answer.body.contains("retry_after_s"))
      response.set_header("Retry-After", std::to_string(answer.body["retry_after_s"].get<long long>()));
    response.status = answer.status;
    response.set_content(answer.body.dump(), "application/json; charset=utf-8");
  });
}

}  // namespace tolvis::ui
