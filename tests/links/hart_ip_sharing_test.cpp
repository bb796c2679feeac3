// The HART-IP server shared fairly among its clients, against the attacks
// that locked everyone out: many session initiates asking for a long
// inactivity timer and many silent TCP connections, from many addresses
// (127.0.0.2 and on: loopback takes them all on Linux). A raw client
// written here from the standard's frames must still get its session and
// its answer. The timers are the server's options, set short; each wait is
// bounded and looks at what the server says or does, never at the clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/links/link_fixture.h"

namespace links_test {
namespace {

using protocol::Bytes;
using protocol::to_hex;

// A session initiate asking for 600 s, and its answer: the 60 s the server
// grants, with status 8 "set to the nearest possible value".
const char* const greedy_initiate = "01 00 00 00 00 01 00 0D 01 00 09 27 C0";
const char* const greedy_granted = "01 01 00 08 00 01 00 0D 01 00 00 EA 60";
// A session initiate asking for 60 s, granted as asked.
const char* const initiate = "01 00 00 00 00 01 00 0D 01 00 00 EA 60";
const char* const initiated = "01 01 00 00 00 01 00 0D 01 00 00 EA 60";
// Command 0 at polling address 0.
const char* const command0 = "01 00 03 00 00 02 00 0D 02 80 00 00 82";
const char* const no_session = "01 03 03 11 00 02 00 08";  // error, status 17: no session
const char* const exhausted = "01 03 00 0F 00 01 00 08";   // error, status 15: all sessions in use

// 127.0.0.n
std::uint32_t loopback(unsigned n) { return 0x7F000000u | n; }

// The first bytes of an answer to command 0: a response carrying the
// device's reply to command 0 with response code 0.
std::string command0_head(const Bytes& answer) {
  if (answer.size() < 13) return "short: " + to_hex(answer);
  return to_hex(Bytes(answer.begin(), answer.begin() + 4)) + " | " +
         to_hex(Bytes(answer.begin() + 8, answer.begin() + 13));
}
const char* const command0_ok = "01 01 03 00 | 06 80 00 0E 00";

TEST(HartIpSharing, ManyGreedySessionsAndSilentConnectionsLockNobodyOut) {
  constexpr unsigned addresses = 50;  // two sessions and two connections each
  ServedSimulator served;
  std::vector<std::unique_ptr<Socket>> attackers;
  for (unsigned n = 2; n < 2 + addresses; ++n) {
    for (int twice = 0; twice < 2; ++twice) {
      auto s = std::make_unique<Socket>(SOCK_DGRAM, 0, loopback(n));
      s->connect_to(served.port());
      s->send(hex(greedy_initiate));
      const auto answer = s->receive();
      ASSERT_EQ(to_hex(answer), greedy_granted) << "from 127.0.0." << n;
      attackers.push_back(std::move(s));
    }
  }
  for (unsigned n = 2; n < 2 + addresses; ++n) {
    for (int twice = 0; twice < 2; ++twice) {
      attackers.push_back(std::make_unique<Socket>(SOCK_STREAM, 0, loopback(n)));
      attackers.back()->connect_to(served.port());
    }
  }
  EXPECT_LE(served.server().session_count(), 8u);

  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    SCOPED_TRACE(type == SOCK_STREAM ? "TCP" : "UDP");
    Socket normal(type);
    normal.connect_to(served.port());
    normal.send(hex(initiate));
    EXPECT_EQ(to_hex(normal.receive()), initiated);
    normal.send(hex(command0));
    EXPECT_EQ(command0_head(normal.receive()), command0_ok);
  }
}

TEST(HartIpSharing, ASessionWithoutAPduAndAConnectionWithoutASessionAreClosedSoon) {
  tolvis::links::HartIpServerOptions options;
  options.first_pdu_timeout = 100ms;
  options.initiate_timeout = 100ms;
  options.sweep_interval = 5ms;
  ServedSimulator served(options);
  Socket udp(SOCK_DGRAM);
  udp.connect_to(served.port());
  udp.send(hex(initiate));
  EXPECT_EQ(to_hex(udp.receive()), initiated);
  ASSERT_TRUE(served.wait_for_log("no PDU since the initiate", 5s));
  udp.send(hex(command0));
  EXPECT_EQ(to_hex(udp.receive()), no_session);

  Socket silent(SOCK_STREAM);
  silent.connect_to(served.port());
  EXPECT_TRUE(silent.receive(5s).empty());  // closed by the server (or nothing within the bound)
  EXPECT_TRUE(served.wait_for_log("no session initiated in time", 5s));
}

// Who initiates, in order, and whether each then sends command 0; what the
// last initiate gets, and which of the earlier sessions are gone.
struct Crowd {
  const char* name;
  std::size_t max_sessions;
  std::vector<std::pair<unsigned, bool>> sessions;  // address 127.0.0.n, sends a PDU
  const char* last_answer;
  std::vector<bool> gone;  // of the earlier sessions
};

class FullTable : public ::testing::TestWithParam<Crowd> {};

TEST_P(FullTable, ASessionThatSentNoPduGivesItsPlaceFirst) {
  const auto& crowd = GetParam();
  tolvis::links::HartIpServerOptions options;
  options.max_sessions = crowd.max_sessions;
  ServedSimulator served(options);
  std::vector<std::unique_ptr<Socket>> clients;
  for (const auto& [n, used] : crowd.sessions) {
    clients.push_back(std::make_unique<Socket>(SOCK_DGRAM, 0, loopback(n)));
    clients.back()->connect_to(served.port());
    clients.back()->send(hex(initiate));
    const auto answer = clients.back()->receive();
    if (clients.size() == crowd.sessions.size()) {
      EXPECT_EQ(to_hex(answer), crowd.last_answer);
      break;
    }
    ASSERT_EQ(to_hex(answer), initiated);
    if (!used) continue;
    clients.back()->send(hex(command0));
    ASSERT_EQ(command0_head(clients.back()->receive()), command0_ok);
  }
  for (std::size_t i = 0; i < crowd.gone.size(); ++i) {
    SCOPED_TRACE("session " + std::to_string(i));
    clients[i]->send(hex(command0));
    const auto answer = clients[i]->receive();
    if (crowd.gone[i]) {
      EXPECT_EQ(to_hex(answer), no_session);
    } else {
      EXPECT_EQ(command0_head(answer), command0_ok);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    HartIp, FullTable,
    ::testing::Values(
        // The unused session goes, though it is not the oldest.
        Crowd{"UnusedGoesFirst", 2, {{2, true}, {3, false}, {4, false}}, initiated, {false, true}},
        // The oldest of two unused sessions goes.
        Crowd{"OldestUnusedGoes", 2, {{2, false}, {3, false}, {4, false}}, initiated, {true, false}},
        // Sessions in use keep their places: the newcomer is refused.
        Crowd{"InUseStay", 2, {{2, true}, {3, true}, {4, false}}, exhausted, {false, false}},
        // One address holds two sessions: its third takes the place of its
        // own unused one, not of another address's.
        Crowd{"OneAddressTwoSessions", 8, {{2, false}, {3, false}, {2, false}, {2, false}}, initiated,
              {true, false, false}},
        // Both of its sessions in use: its third is refused.
        Crowd{"OneAddressBothInUse", 8, {{2, true}, {2, true}, {2, false}}, exhausted, {false, false}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HartIpSharing, SilentConnectionsGiveWayToNewOnes) {
  tolvis::links::HartIpServerOptions options;
  options.max_idle_connections = 4;
  ServedSimulator served(options);
  std::vector<std::unique_ptr<Socket>> silent;
  for (unsigned n = 2; n < 2 + 4; ++n) {
    silent.push_back(std::make_unique<Socket>(SOCK_STREAM, 0, loopback(n)));
    silent.back()->connect_to(served.port());
  }
  Socket normal(SOCK_STREAM);
  normal.connect_to(served.port());
  // The oldest silent connection is closed for the newcomer.
  EXPECT_TRUE(silent.front()->receive(5s).empty());
  ASSERT_TRUE(served.wait_for_log("a newer connection needs room", 5s));
  normal.send(hex(initiate));
  EXPECT_EQ(to_hex(normal.receive()), initiated);
}

}  // namespace
}  // namespace links_test
