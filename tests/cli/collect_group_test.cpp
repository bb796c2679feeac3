// `collect --group`: the live members learned from the collectors'
// announcements, and the gateways divided among them by rendezvous hashing.
// Against a broker: tests/cli/collect_broker_test.cpp.
#include <gtest/gtest.h>

#include <map>

#include "tolvis/cli/collect_group.h"

namespace {

using namespace tolvis::cli::collect;

TEST(CollectGroup, LiveMembersAreThoseOnlineInTheSameGroupAndItself) {
  Group group("plant", "north", "a");
  EXPECT_EQ(group.live(), (std::set<std::string>{"a"}));
  const std::pair<const char*, const char*> heard[] = {
      {"plant/collectors/b/online", "online"},  {"plant/collectors/b/group", "north"},
      {"plant/collectors/c/online", "online"},  {"plant/collectors/c/group", "south"},  // another group
      {"plant/collectors/d/group", "north"},                                            // never online
      {"plant/collectors/e/online", "online"},  {"plant/collectors/e/group", "north"},
      {"plant/collectors/e/online", "offline"},                                         // its last will
      {"other/collectors/f/online", "online"},  {"other/collectors/f/group", "north"},  // another prefix
      {"plant/collectors//online", "online"},   {"plant/collectors/g", "online"},       // no id, no leaf
  };
  for (const auto& [topic, payload] : heard) group.heard(topic, payload);
  EXPECT_EQ(group.live(), (std::set<std::string>{"a", "b"}));
}

TEST(CollectGroup, EachGatewayHasOneOwnerAndALeavingMemberMovesOnlyItsOwn) {
  std::vector<std::string> gateways;
  for (int port = 15100; port < 15164; ++port) gateways.push_back("10.0.0.1_" + std::to_string(port));
  const std::set<std::string> three{"a", "b", "c"}, two{"a", "b"};
  std::map<std::string, int> share;
  for (const auto& g : gateways) {
    const auto owner = rendezvous_owner(three, g);
    ++share[owner];
    // c leaves: what a and b had stays with them.
    if (owner != "c") {
      EXPECT_EQ(rendezvous_owner(two, g), owner) << g;
    }
    EXPECT_EQ(rendezvous_owner(three, g), owner);  // the same every time
  }
  // Every member takes some of 64 gateways.
  EXPECT_EQ(share.size(), 3u);
  for (const auto& [member, count] : share) EXPECT_GT(count, 5) << member;
}

TEST(CollectGroup, OwnsWhatTheHashGivesItAmongTheLive) {
  Group a("p", "g", "a"), b("p", "g", "b");
  for (auto* group : {&a, &b})
    for (const char* id : {"a", "b"}) {
      group->heard(std::string("p/collectors/") + id + "/online", "online");
      group->heard(std::string("p/collectors/") + id + "/group", "g");
    }
  for (int port = 1; port < 20; ++port) {
    const auto gateway = "h_" + std::to_string(port);
    EXPECT_NE(a.owns(gateway), b.owns(gateway)) << gateway;  // exactly one of them
  }
  b.heard("p/collectors/a/online", "offline");
  for (int port = 1; port < 20; ++port) EXPECT_TRUE(b.owns("h_" + std::to_string(port)));
}

}  // namespace
