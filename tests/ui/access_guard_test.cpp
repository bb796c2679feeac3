// Who may talk to the workbench: the token once, then the cookie; the Host
// header the listen address; the Origin, when sent, the workbench's own.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "tolvis/ui/access_guard.h"
#include "tolvis/ui/workbench_server.h"

namespace {

using tolvis::ui::AccessGuard;
using tolvis::ui::RequestFacts;
using Kind = tolvis::ui::Verdict::Kind;

constexpr const char* authority = "127.0.0.1:8080";
constexpr const char* token = "0123456789abcdef0123456789abcdef";
constexpr const char* session = "feedfacefeedfacefeedfacefeedface";
const std::string cookie = std::string("tolvis_session=") + session;

TEST(AccessGuard, LetsInTheSessionCookieFromTheListenAddressOnly) {
  struct Case {
    const char* what;
    RequestFacts request;
    Kind expected;
  };
  const Case cases[] = {
      {"the cookie", {authority, std::nullopt, cookie, std::nullopt}, Kind::allow},
      {"the cookie among others", {authority, std::nullopt, "a=1; " + cookie + "; b=2", std::nullopt}, Kind::allow},
      {"the cookie from the same origin", {authority, "http://127.0.0.1:8080", cookie, std::nullopt}, Kind::allow},
      {"nothing", {authority, std::nullopt, "", std::nullopt}, Kind::refuse},
      {"a wrong cookie", {authority, std::nullopt, "tolvis_session=feedface", std::nullopt}, Kind::refuse},
      {"a cookie of another name", {authority, std::nullopt, std::string("xtolvis_session=") + session, std::nullopt},
       Kind::refuse},
      {"another Host (DNS rebinding)", {"evil.example:8080", std::nullopt, cookie, std::nullopt}, Kind::refuse},
      {"localhost for 127.0.0.1", {"localhost:8080", std::nullopt, cookie, std::nullopt}, Kind::refuse},
      {"another port", {"127.0.0.1:8081", std::nullopt, cookie, std::nullopt}, Kind::refuse},
      {"another site", {authority, "http://evil.example", cookie, std::nullopt}, Kind::refuse},
      {"https of the same host", {authority, "https://127.0.0.1:8080", cookie, std::nullopt}, Kind::refuse},
      {"a null origin", {authority, "null", cookie, std::nullopt}, Kind::refuse},
      {"a wrong token", {authority, std::nullopt, "", std::string(token).replace(0, 1, "1")}, Kind::refuse},
      {"a short token", {authority, std::nullopt, "", "0123"}, Kind::refuse},
  };
  for (const auto& c : cases) {
    AccessGuard guard(authority, token, session);
    const auto verdict = guard.check(c.request);
    EXPECT_EQ(verdict.kind, c.expected) << c.what;
    if (c.expected == Kind::refuse) {
      EXPECT_FALSE(verdict.reason.empty()) << c.what;
    }
  }
}

TEST(AccessGuard, ExchangesTheTokenOnceForAnHttpOnlyStrictCookie) {
  AccessGuard guard(authority, token, session);
  const RequestFacts with_token{authority, std::nullopt, "", token};
  EXPECT_EQ(guard.check(with_token).kind, Kind::exchange);
  EXPECT_EQ(guard.session_cookie(), cookie + "; Path=/; HttpOnly; SameSite=Strict");
  const auto again = guard.check(with_token);
  EXPECT_EQ(again.kind, Kind::refuse) << "a copy of the URL found later is no key";
  EXPECT_NE(again.reason.find("no longer"), std::string::npos) << again.reason;
  // The token does not pass a wrong Host either.
  AccessGuard other(authority, token, session);
  EXPECT_EQ(other.check({"evil.example", std::nullopt, "", token}).kind, Kind::refuse);
}

TEST(AccessGuard, TokensComeFromTheSystemsRandomSource) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const auto text = tolvis::ui::random_hex(16);
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(ListenAddress, ParsesHostAndPortAndRefusesAnAddressThatNamesNoOne) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"127.0.0.1:0", "127.0.0.1", 0},
      {"localhost:9000", "localhost", 9000},
      {"[::1]:8080", "::1", 8080},
      {"192.168.1.5:8443", "192.168.1.5", 8443},
      {"gateway.plant.example:8443", "gateway.plant.example", 8443},
      {"[fd00::5]:8443", "fd00::5", 8443},
      {"0.0.0.0:8080", nullptr, 0},
      {"[::]:8080", nullptr, 0},
      {":8080", nullptr, 0},
      {"::1:8080", nullptr, 0},
      {"127.0.0.1", nullptr, 0},
      {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:80x", nullptr, 0},
      {"127.0.0.1:-1", nullptr, 0},
  };
  for (const auto& c : cases) {
    if (c.host) {
      const auto [host, port] = tolvis::ui::parse_listen_address(c.text);
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_THROW(tolvis::ui::parse_listen_address(c.text), std::invalid_argument) << c.text;
    }
  }
}

TEST(ListenAddress, BeyondThisComputerNeedsTlsAndAPassword) {
  using tolvis::ui::ListenSecurity;
  struct Case {
    const char* host;
    ListenSecurity given;
    const char* missing;  // null: allowed; else a part of the refusal
  };
  const ListenSecurity nothing{}, tls{true, true, false}, password{false, false, true}, all{true, true, true};
  const Case cases[] = {
      {"127.0.0.1", nothing, nullptr},
      {"::1", nothing, nullptr},
      {"localhost", nothing, nullptr},
      {"127.0.0.1", tls, nullptr},
      {"127.0.0.1", all, nullptr},
      {"127.0.0.1", {true, false, false}, "--tls-key"},
      {"127.0.0.1", {false, true, true}, "--tls-cert"},
      {"192.168.1.5", all, nullptr},
      {"192.168.1.5", nothing, "--tls-cert CERT.pem --tls-key KEY.pem (TLS) and --password-file"},
      {"192.168.1.5", tls, "needs --password-file"},
      {"192.168.1.5", password, "needs --tls-cert"},
      {"192.168.1.5", {true, false, true}, "--tls-key"},
      {"127.0.0.2", password, "needs --tls-cert"},
      {"127.0.0.2", all, nullptr},
      {"fd00::5", tls, "--password-file"},
      {"gateway.plant.example", nothing, "--tls-cert"},
  };
  for (const auto& c : cases) {
    if (!c.missing) {
      EXPECT_NO_THROW(tolvis::ui::check_listen_security(c.host, c.given)) << c.host;
      continue;
    }
    try {
      tolvis::ui::check_listen_security(c.host, c.given);
      ADD_FAILURE() << c.host << ": allowed";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.missing), std::string::npos) << c.host << ": " << e.what();
    }
  }
}

}  // namespace
