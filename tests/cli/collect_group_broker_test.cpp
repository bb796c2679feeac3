// Three collectors of one group against a real broker (mosquitto on a free
// loopback port) and the fleet of `serve --fleet 6x2`: one is killed with
// SIGKILL, the broker publishes its last will, and the gateways it held are
// published again by the others within two of their cycles. Cycles are
// counted in what mosquitto_sub receives, not timed: every values message
// of a device that a survivor held all along marks one of its cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "tests/support/mqtt_broker.h"
#include "tolvis/cli/collect_group.h"
#include "tolvis/cli/fleet.h"

#ifdef TOLVIS_MQTT

namespace {

using namespace std::chrono_literals;
using namespace test_support;
using tolvis::cli::collect::rendezvous_owner;

constexpr int gateway_count = 6, devices_per_gateway = 2;

// The gateways of `serve --fleet GxN` on free loopback ports, served from
// here with room for a session of each of the three collectors: they stand
// for three machines, where serve's limit of two sessions an address would
// refuse the third that comes from the one loopback address.
struct Plant {
  std::vector<std::unique_ptr<tolvis::links::HartIpServer>> servers;
  std::vector<std::thread> threads;
  Plant(std::size_t gateways, std::size_t devices) {
    tolvis::links::HartIpServerOptions options;
    options.port = 0;
    options.max_sessions_per_address = 3;
    for (const auto& gateway : tolvis::cli::make_fleet({gateways, devices}, 1, sim::steady_clock()))
      servers.push_back(std::make_unique<tolvis::links::HartIpServer>(gateway, options));
    for (auto& server : servers) threads.emplace_back([s = server.get()] { s->run(); });
  }
  ~Plant() {
    for (auto& server : servers) server->stop();
    for (auto& thread : threads) thread.join();
  }
};

// Member names (the gateways' names differ from run to run) under which
// each of the three holds a gateway, and each survivor polls one it holds
// all along before each gateway it takes from the victim (the last name):
// that one's values then mark the start of the survivor's cycles.
std::vector<std::string> members_for(const std::vector<std::string>& gateways) {
  for (int n = 0; n < 1000; ++n) {
    const std::vector<std::string> names{"a" + std::to_string(n), "b" + std::to_string(n), "v" + std::to_string(n)};
    const std::set<std::string> all(names.begin(), names.end()), survivors{names[0], names[1]};
    std::set<std::string> holders, marked;
    bool ahead = true;
    for (const auto& g : gateways) {
      const auto before = rendezvous_owner(all, g), after = rendezvous_owner(survivors, g);
      holders.insert(before);
      if (before == after) marked.insert(after);
      if (before != after && !marked.count(after)) ahead = false;
    }
    if (holders.size() == 3 && ahead) return names;
  }
  return {};
}

// The stream of mosquitto_sub after the victim's will: for each survivor
// the values messages of a device it held all along (its cycles), and the
// devices of the victim's gateways not yet published again.
struct TakeOver {
  std::map<std::string, std::string> marker;  // survivor -> its marker device's values topic
  std::map<std::string, std::string> heir;    // the victim's device values topic -> its new holder
  std::map<std::string, int> cycles;          // survivor -> markers seen since the will
  int most_cycles_before_taken = 0;           // of the new holder, when a device was taken

  void line(const std::string& topic) {
    for (const auto& [survivor, values] : marker)
      if (topic == values) ++cycles[survivor];
    if (const auto it = heir.find(topic); it != heir.end()) {
      most_cycles_before_taken = std::max(most_cycles_before_taken, cycles[it->second]);
      heir.erase(it);
    }
  }
};

TEST(CollectGroupBroker, WhenOneOfThreeIsKilledItsGatewaysComeFromTheOthersWithinTwoCycles) {
  Broker broker;
  NEED_BROKER(broker);
  Plant plant(gateway_count, devices_per_gateway);
  std::vector<std::string> gateways;
  std::vector<std::string> args{TOLVIS_PROGRAM, "collect", "--mqtt",  "mqtt://127.0.0.1:" + broker.port,
                                "--topic",      "t",       "--group", "three",
                                "--every",      "200ms"};
  for (int g = 0; g < gateway_count; ++g) {
    const auto port = std::to_string(plant.servers[static_cast<std::size_t>(g)]->port());
    gateways.push_back("127.0.0.1_" + port);
    args.insert(args.end(), {"--gateway", "hart-ip://127.0.0.1:" + port});
  }
  const auto names = members_for(gateways);
  ASSERT_EQ(names.size(), 3u);
  const auto& victim = names[2];
  const std::set<std::string> all(names.begin(), names.end()), survivors{names[0], names[1]};
  // The values topic of device d (from 1) of gateway g (from 0).
  const auto values_of = [&](int g, int device) {
    char id[16];
    std::snprintf(id, sizeof id, "110e-%06x", 0x100000 + g * devices_per_gateway + device);
    return "t/" + gateways[static_cast<std::size_t>(g)] + "/" + id + "/values";
  };
  TakeOver take_over;
  for (int g = 0; g < gateway_count; ++g) {
    const auto before = rendezvous_owner(all, gateways[static_cast<std::size_t>(g)]);
    const auto after = rendezvous_owner(survivors, gateways[static_cast<std::size_t>(g)]);
    if (before == after) take_over.marker.emplace(after, values_of(g, 1));
    if (before == victim)
      for (int d = 1; d <= devices_per_gateway; ++d) take_over.heir[values_of(g, d)] = after;
  }
  ASSERT_EQ(take_over.marker.size(), 2u) << "each survivor keeps a gateway";

  const auto watch = broker.watch("t/#");
  ASSERT_TRUE(watch) << "mosquitto_sub did not receive";
  std::vector<std::unique_ptr<Child>> collectors;
  for (const auto& name : names) {
    auto a = args;
    a.insert(a.end(), {"--id", name});
    collectors.push_back(std::make_unique<Child>(a));
  }
  // Settled: the victim's devices are published by the victim, and each
  // member has announced the share of the three.
  for (const auto& name : names) {
    auto sorted = gateways;
    std::sort(sorted.begin(), sorted.end());
    std::string share = "[";
    for (const auto& g : sorted)
      if (rendezvous_owner(all, g) == name) share += (share.size() > 1 ? ",\"" : "\"") + g + "\"";
    ASSERT_TRUE(watch->read_until("t/collectors/" + name + "/gateways " + share + "]\n", 20s)) << watch->output;
  }
  collectors[2]->send(SIGKILL);
  collectors[2]->wait(10s);
  const std::string will = "t/collectors/" + victim + "/online offline\n";
  ASSERT_TRUE(watch->read_until(will, 10s)) << watch->output;
  // From the will on, line by line, until every device of the victim came.
  std::size_t next = watch->output.find(will) + will.size();
  const auto taken = [&] {
    for (auto end = watch->output.find('\n', next); end != std::string::npos; end = watch->output.find('\n', next)) {
      const auto line = watch->output.substr(next, end - next);
      take_over.line(line.substr(0, line.find(' ')));
      next = end + 1;
    }
    return take_over.heir.empty();
  };
  ASSERT_TRUE(watch->read_until(taken, 20s)) << watch->output;
  // Two: the rest of the cycle in which the will came, and the next.
  EXPECT_LE(take_over.most_cycles_before_taken, 2);
  for (std::size_t i = 0; i < 2; ++i) {
    collectors[i]->send(SIGTERM);
    EXPECT_EQ(collectors[i]->wait(15s), 0) << collectors[i]->output;
  }
}

}  // namespace

#endif  // TOLVIS_MQTT
