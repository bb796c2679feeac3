// The password beyond loopback: the password file (a SHA-512-crypt hash and
// nothing else, kept from other users), the check of a password against it,
// the limit of failures per address on a clock the test turns, the token
// then the password in the access guard, and TLS 1.2 at least.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tolvis/ui/access_guard.h"
#include "tolvis/ui/attempt_limiter.h"
#include "tolvis/ui/login.h"
#include "tolvis/ui/password_file.h"
#include "tolvis/ui/tls_context.h"

namespace {

using namespace std::chrono_literals;
using tolvis::ui::AttemptLimiter;
using tolvis::ui::Json;
using Kind = tolvis::ui::Verdict::Kind;

// `openssl passwd -6 -salt saltsaltsalt 'correct horse'`
const std::string hash = "$6$saltsaltsalt$Cy2drr8kDRji6smvDcT28wkqtq0R0VzVL5CkrjPQCITc5d/31j94knt9rGTcVSyjLXfjsiIsBh5ee8qR/3QDx1";
// The same password with rounds=1000 (libxcrypt's crypt).
const std::string rounds_hash =
    "$6$rounds=1000$saltsalt$4GMtaIz3E1AdDi2SmCokEW0ehi.HdxNDcL3fGE1XXuzvo6kbx7UOloZKONqEk5H3JrQA4NOfU8BmqFPrpGqwA1";

TEST(PasswordFile, TakesOneSha512CryptLineAndSaysHowToMakeOneOtherwise) {
  struct Case {
    const char* what;
    std::string text;
    const char* refusal;  // null: taken
  };
  const Case cases[] = {
      {"openssl passwd -6's line", hash + "\n", nullptr},
      {"without a newline", hash, nullptr},
      {"with CRLF", hash + "\r\n", nullptr},
      {"with rounds", rounds_hash + "\n", nullptr},
      {"empty", "", "is empty"},
      {"a password in clear", "correct horse\n", "holds no SHA-512-crypt hash"},
      {"SHA-256-crypt", "$5$abc$sCOGUciM.GdmYMCUvmUcgu03oRH87O0clF96.9mwWGB\n", "holds no SHA-512-crypt hash"},
      {"MD5-crypt", "$1$abc$OGyl6dDvZCDiGmIVbeuCq/\n", "holds no SHA-512-crypt hash"},
      {"a hash cut short", hash.substr(0, hash.size() - 1), "holds no SHA-512-crypt hash"},
      {"a hash with a space", hash.substr(0, 20) + " " + hash.substr(21), "holds no SHA-512-crypt hash"},
      {"no salt", "$6$$" + hash.substr(hash.rfind('$') + 1), "holds no SHA-512-crypt hash"},
      {"a salt too long", "$6$saltsaltsaltsalt1$" + hash.substr(hash.rfind('$') + 1), "holds no SHA-512-crypt hash"},
      {"rounds without a number", "$6$rounds=$saltsalt$" + hash.substr(hash.rfind('$') + 1), "holds no SHA-512-crypt hash"},
      {"two lines", hash + "\n" + hash + "\n", "has more than one line"},
      {"too long", std::string(600, 'a'), "too long"},
  };
  for (const auto& c : cases) {
    if (!c.refusal) {
      EXPECT_EQ(tolvis::ui::parse_password_hash(c.text, "pw"), c.text.substr(0, c.text.find_first_of("\r\n")))
          << c.what;
      continue;
    }
    try {
      tolvis::ui::parse_password_hash(c.text, "pw");
      ADD_FAILURE() << c.what << ": taken";
    } catch (const tolvis::ui::PasswordFileError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.refusal), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(message.find("openssl passwd -6"), std::string::npos) << c.what << ": " << message;
      EXPECT_EQ(message.find("correct horse"), std::string::npos) << "the line is never repeated: " << message;
    }
  }
}

TEST(PasswordFile, IsRefusedWhenOtherUsersMayReadIt) {
  const auto file = std::filesystem::temp_directory_path() / ("tolvis-pw-" + std::to_string(::getpid()));
  std::ofstream(file) << hash << "\n";
  struct Case {
    mode_t mode;
    bool taken;
  };
  for (const auto& c : {Case{0600, true}, Case{0400, true}, Case{0640, false}, Case{0604, false}, Case{0620, false}}) {
    ::chmod(file.c_str(), c.mode);
    if (c.taken) {
      EXPECT_EQ(tolvis::ui::read_password_file(file.string()), hash) << std::oct << c.mode;
    } else {
      try {
        tolvis::ui::read_password_file(file.string());
        ADD_FAILURE() << "mode " << std::oct << c.mode << " taken";
      } catch (const tolvis::ui::PasswordFileError& e) {
        EXPECT_NE(std::string(e.what()).find("chmod 600"), std::string::npos) << e.what();
      }
    }
  }
  std::filesystem::remove(file);
  EXPECT_THROW(tolvis::ui::read_password_file(file.string()), tolvis::ui::PasswordFileError);
}

TEST(PasswordFile, ThePasswordMatchesItsHashOnly) {
  struct Case {
    const std::string* hash;
    std::string password;
    bool matches;
  };
  const Case cases[] = {
      {&hash, "correct horse", true},       {&rounds_hash, "correct horse", true},
      {&hash, "correct horsE", false},      {&hash, "correct horse ", false},
      {&hash, "", false},                   {&hash, std::string("correct horse\0x", 15), false},
      {&rounds_hash, "correct hors", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tolvis::ui::password_matches(*c.hash, c.password), c.matches) << c.password;
}

// A clock that moves only when the test turns it.
struct TurnedClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  AttemptLimiter::Clock function() {
    return [this] { return now; };
  }
};

TEST(AttemptLimiter, LetsFiveFailuresPassThenMakesTheAddressWaitLongerEachTime) {
  TurnedClock clock;
  AttemptLimiter limiter(clock.function());
  const std::string address = "192.0.2.7", other = "192.0.2.8";
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(limiter.wait_for(address)) << "failure " << i;
    limiter.failed(address);
  }
  EXPECT_EQ(limiter.wait_for(address), 30s);
  EXPECT_FALSE(limiter.wait_for(other)) << "another address is not held up";
  clock.now += 29s + 500ms;
  EXPECT_EQ(limiter.wait_for(address), 1s) << "rounded up, never 0";
  clock.now += 500ms;
  EXPECT_FALSE(limiter.wait_for(address));
  limiter.failed(address);  // the sixth
  EXPECT_EQ(limiter.wait_for(address), 60s);
  clock.now += 60s;
  limiter.failed(address);
  EXPECT_EQ(limiter.wait_for(address), 120s);
  for (int i = 0; i < 10; ++i) {
    clock.now += 1h;
    limiter.failed(address);
  }
  EXPECT_EQ(limiter.wait_for(address), 900s) << "at most a quarter of an hour";
  clock.now += 1h;
  limiter.succeeded(address);
  limiter.failed(address);
  EXPECT_FALSE(limiter.wait_for(address)) << "a success starts the count again";
}

TEST(AttemptLimiter, AFloodOfAddressesKeepsTheTableSmallAndTheWaitingAddressesLast) {
  TurnedClock clock;
  AttemptLimiter limiter(clock.function(), {.free_failures = 1, .first_wait = 30s, .longest_wait = 900s, .addresses = 4});
  limiter.failed("a");
  clock.now += 10s;
  limiter.failed("b");
  for (int i = 0; i < 20; ++i) limiter.failed("flood-" + std::to_string(i));
  // All must wait; the full table forgot those whose wait ends first.
  EXPECT_FALSE(limiter.wait_for("a"));
  EXPECT_FALSE(limiter.wait_for("b"));
  EXPECT_EQ(limiter.wait_for("flood-19"), 30s);
  clock.now += 31s;
  limiter.failed("c");  // the flood's waits are over: forgotten to make room
  EXPECT_EQ(limiter.wait_for("c"), 30s);
}

TEST(PasswordDesk, AnswersEachAttemptAndHoldsAGuesserBack) {
  TurnedClock clock;
  tolvis::ui::PasswordDesk desk(hash, clock.function());
  const auto attempt = [&](const std::string& address, const Json& body) { return desk.attempt(address, body); };
  const Json wrong{{"password", "guess"}}, right{{"password", "correct horse"}};
  struct Case {
    const char* what;
    Json body;
    int status;
  };
  const Case malformed[] = {{"no password", Json::object(), 400},
                            {"a number", Json{{"password", 1}}, 400},
                            {"no object", Json::array(), 400}};
  for (const auto& c : malformed) EXPECT_EQ(attempt("192.0.2.1", c.body).status, c.status) << c.what;
  for (int i = 0; i < 5; ++i) {
    const auto answer = attempt("192.0.2.1", wrong);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body.dump().find("guess"), std::string::npos) << "the password is never in an answer";
  }
  const auto held = attempt("192.0.2.1", right);
  EXPECT_EQ(held.status, 429) << "the right password is not even checked while the address waits";
  EXPECT_EQ(held.body["retry_after_s"], 30);
  EXPECT_EQ(attempt("192.0.2.2", right).status, 200) << "another address";
  clock.now += 30s;
  const auto admitted = attempt("192.0.2.1", right);
  EXPECT_TRUE(admitted.admitted());
  EXPECT_EQ(admitted.body, (Json{{"ok", true}}));
  EXPECT_EQ(admitted.body.dump().find(hash.substr(3, 12)), std::string::npos);
}

TEST(AccessGuard, WithAPasswordTheTokenLeadsToThePasswordPageOnly) {
  constexpr const char* authority = "192.0.2.10:8443";
  const std::string login = "00112233445566778899aabbccddeeff", session = "feedfacefeedfacefeedfacefeedface";
  tolvis::ui::AccessGuard guard(authority, "0123456789abcdef", session, {true, login});
  const auto facts = [&](std::string cookie, std::string path, std::optional<std::string> token = std::nullopt,
                         std::optional<std::string> origin = std::nullopt) {
    return tolvis::ui::RequestFacts{authority, std::move(origin), std::move(cookie), std::move(token), std::move(path)};
  };
  const auto login_cookie = "tolvis_login=" + login, session_cookie = "tolvis_session=" + session;
  EXPECT_EQ(guard.check(facts("", "/", "0123456789abcdef")).kind, Kind::exchange);
  EXPECT_EQ(guard.exchange_cookie(), login_cookie + "; Path=/; HttpOnly; SameSite=Strict; Secure");
  EXPECT_EQ(guard.exchange_target(), "/login");
  struct Case {
    const char* what;
    tolvis::ui::RequestFacts request;
    Kind before, after;  // before and after the right password
  };
  const Case cases[] = {
      {"the password page", facts(login_cookie, "/login"), Kind::allow, Kind::refuse},
      {"its script", facts(login_cookie, "/login.js"), Kind::allow, Kind::refuse},
      {"its request", facts(login_cookie, "/api/login", {}, "https://192.0.2.10:8443"), Kind::allow, Kind::refuse},
      {"the workbench with the page's cookie", facts(login_cookie, "/"), Kind::password, Kind::refuse},
      {"the API with the page's cookie", facts(login_cookie, "/api/device"), Kind::password, Kind::refuse},
      {"the session cookie before its time", facts(session_cookie, "/api/device"), Kind::refuse, Kind::allow},
      {"the session over http", facts(session_cookie, "/", {}, "http://192.0.2.10:8443"), Kind::refuse, Kind::refuse},
      {"no cookie", facts("", "/login"), Kind::refuse, Kind::refuse},
      {"the token again", facts("", "/", "0123456789abcdef"), Kind::refuse, Kind::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(guard.check(c.request).kind, c.before) << c.what;
  EXPECT_EQ(guard.logged_in(), "tolvis_login=; Path=/; HttpOnly; SameSite=Strict; Secure; Max-Age=0");
  EXPECT_EQ(guard.session_cookie(), session_cookie + "; Path=/; HttpOnly; SameSite=Strict; Secure");
  for (const auto& c : cases) EXPECT_EQ(guard.check(c.request).kind, c.after) << c.what << " (after)";
}

TEST(AccessGuard, TheExchangeGivesTheSessionOrThePasswordPageSecureUnderTls) {
  struct Case {
    const char* what;
    tolvis::ui::GuardOptions options;
    const char* cookie;
    const char* target;
    const char* origin;  // the origin the guard takes
  };
  const Case cases[] = {
      {"plain HTTP", {false, ""}, "tolvis_session=s; Path=/; HttpOnly; SameSite=Strict", "/", "http://127.0.0.1:8080"},
      {"TLS on loopback", {true, ""}, "tolvis_session=s; Path=/; HttpOnly; SameSite=Strict; Secure", "/",
       "https://127.0.0.1:8080"},
      {"TLS and a password", {true, "l"}, "tolvis_login=l; Path=/; HttpOnly; SameSite=Strict; Secure", "/login",
       "https://127.0.0.1:8080"},
      {"a password on plain loopback", {false, "l"}, "tolvis_login=l; Path=/; HttpOnly; SameSite=Strict", "/login",
       "http://127.0.0.1:8080"},
  };
  for (const auto& c : cases) {
    tolvis::ui::AccessGuard guard("127.0.0.1:8080", "t", "s", c.options);
    EXPECT_EQ(guard.check({"127.0.0.1:8080", c.origin, "", "t"}).kind, Kind::exchange) << c.what;
    EXPECT_EQ(guard.exchange_cookie(), c.cookie) << c.what;
    EXPECT_EQ(guard.exchange_target(), c.target) << c.what;
    const auto other = std::string(c.origin).rfind("https", 0) == 0 ? "http://127.0.0.1:8080" : "https://127.0.0.1:8080";
    EXPECT_EQ(guard.check({"127.0.0.1:8080", other, "tolvis_session=s", std::nullopt}).kind, Kind::refuse) << c.what;
  }
}

TEST(Tls, TheContextRequiresTls12AndRefusesAKeyOthersMayRead) {
  const auto folder = std::filesystem::temp_directory_path() / ("tolvis-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto cert = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
  const auto made = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=test"
                    " -keyout " + key + " -out " + cert + " 2>/dev/null";
  if (std::system(made.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
  const auto context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  ::chmod(key.c_str(), 0644);
  auto problem = tolvis::ui::configure_tls(*context, {cert, key});
  EXPECT_NE(problem.find("may be read or written by other users (mode 644)"), std::string::npos) << problem;
  ::chmod(key.c_str(), 0600);
  EXPECT_EQ(tolvis::ui::configure_tls(*context, {cert, key}), "");
  EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), TLS1_2_VERSION);
  problem = tolvis::ui::configure_tls(*context, {key, key});
  EXPECT_NE(problem.find("the TLS certificate file " + key + " cannot be used"), std::string::npos) << problem;
  std::filesystem::remove_all(folder);
}

}  // namespace
