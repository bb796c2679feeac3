// `collect` against a real broker: mosquitto started here on a free loopback
// port, `serve --fleet 20` in-process, and mosquitto_sub (an independent
// MQTT client) reading back what the collector left retained. Skipped only
// where mosquitto is not installed; every wait has a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/support/mqtt_broker.h"
#include "tolvis/cli/collect_group.h"
#include "tolvis/cli/collect_mqtt.h"

#ifdef TOLVIS_MQTT

namespace {

using namespace std::chrono_literals;
using namespace test_support;

TEST(CollectBroker, EveryDeviceOfAFleetOf20IsPublishedAndReadBackByMosquittoSub) {
  Broker broker;
  NEED_BROKER(broker);
  const auto& port = broker.port;

  Fleet fleet("20");
  ASSERT_TRUE(fleet.up());
  const auto gateway_port = fleet.port;

  tolvis::cli::Environment terminal;
  terminal.progress = true;  // standard error a terminal: the progress line
  const auto collected =
      tolvis_run({"collect", "--gateway", "hart-ip://127.0.0.1:" + std::to_string(gateway_port), "--mqtt",
                  "mqtt://127.0.0.1:" + port, "--topic", "plant", "--id", "c1", "--cycles", "1", "--json"},
                 terminal);
  EXPECT_EQ(fleet.stop(), 0);
  ASSERT_EQ(collected.code, 0) << collected.err;
  EXPECT_NE(collected.err.find("\rcollect: cycle 1, 20 of 20 devices online, 1 of 1 gateways, broker "),
            std::string::npos)
      << collected.err;
  const auto counters = nlohmann::json::parse(collected.out);
  EXPECT_EQ(counters["devices"], 20);
  EXPECT_EQ(counters["online"], 20);

  // What stays retained: per device identity, values, status, online; and
  // the collector's own "offline" after its end.
  const int expected = 20 * 4 + 1;
  auto retained = broker.retained("plant/#", expected);
  ASSERT_EQ(retained.size(), static_cast<std::size_t>(expected));
  EXPECT_EQ(retained["plant/collectors/c1/online"], "offline");
  const std::string gateway = "plant/127.0.0.1_" + std::to_string(gateway_port) + "/";
  for (int number = 1; number <= 20; ++number) {
    char id[16];
    std::snprintf(id, sizeof id, "110e-%06x", 0x100000 + number);
    const auto device = gateway + id + "/";
    SCOPED_TRACE(device);
    EXPECT_EQ(retained[device + "online"], "online");
    const auto identity = nlohmann::json::parse(retained[device + "identity"]);
    char tag[16];
    std::snprintf(tag, sizeof tag, "PT-%05d", number);
    EXPECT_EQ(identity["long_tag"], tag);
    const auto values = nlohmann::json::parse(retained[device + "values"]);
    EXPECT_EQ(values["pv"]["unit"], "bar");
    EXPECT_TRUE(values["loop_current"]["value"].is_number());
  }
}

TEST(CollectBroker, WhileTheBrokerIsAwayTheQueueKeepsTheNewestAndTheLossIsPublishedWhenItComes) {
  Broker broker;
  if (!broker.installed()) GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed";
  auto options = tolvis::cli::collect::parse_mqtt("mqtt://127.0.0.1:" + broker.port);
  options.client_id = "q1";
  options.will_topic = "q/collectors/q1/online";
  options.dropped_topic = "q/collectors/q1/dropped";
  options.queue_limit = 3;
  tolvis::cli::collect::MqttPublisher mqtt(options);
  for (int i = 1; i <= 5; ++i) mqtt.publish({"q/m" + std::to_string(i), "v" + std::to_string(i), true});
  using tolvis::cli::collect::NewConnection;
  EXPECT_EQ(mqtt.pump(), NewConnection::none);  // no broker yet: all stays queued
  ASSERT_TRUE(broker.start()) << broker.process->output;
  ASSERT_TRUE(mqtt.wait_connected(20s));
  // The first connection, but the queue lost messages: the caller publishes
  // its state again.
  EXPECT_EQ(mqtt.pump(), NewConnection::again);
  EXPECT_EQ(mqtt.pump(), NewConnection::none);
  EXPECT_TRUE(mqtt.finish({options.will_topic, "offline", true}, 10s));
  EXPECT_EQ(mqtt.counters().dropped, 2u);
  const std::map<std::string, std::string> expected = {{"q/collectors/q1/dropped", "2"},
                                                       {"q/collectors/q1/online", "offline"},
                                                       {"q/m3", "v3"},
                                                       {"q/m4", "v4"},
                                                       {"q/m5", "v5"}};
  EXPECT_EQ(broker.retained("q/#", 5), expected);
}

// A subscriber there before the collector starts sees each device's
// identity once (when it was read, not again when the first connection to
// the broker was made), its values once a cycle, its status and online
// state once.
TEST(CollectBroker, ASubscriberFromTheStartSeesEachIdentityOnceAndValuesOnceACycle) {
  Broker broker;
  NEED_BROKER(broker);
  Fleet fleet("5");
  ASSERT_TRUE(fleet.up());
  const auto watch = broker.watch("i/#");
  ASSERT_TRUE(watch) << "mosquitto_sub did not receive";
  const auto collected = tolvis_run({"collect", "--gateway", "hart-ip://127.0.0.1:" + std::to_string(fleet.port),
                                     "--mqtt", "mqtt://127.0.0.1:" + broker.port, "--topic", "i", "--id", "c5",
                                     "--cycles", "3", "--every", "100ms"});
  ASSERT_EQ(collected.code, 0) << collected.err;
  // The collector's "offline" goes last: all before it has come.
  ASSERT_TRUE(watch->read_until("i/collectors/c5/online offline\n", 20s)) << watch->output;
  std::map<std::string, int> count;
  std::istringstream lines(watch->output);
  for (std::string line; std::getline(lines, line);) ++count[line.substr(0, line.find(' '))];
  const std::string gateway = "i/127.0.0.1_" + std::to_string(fleet.port) + "/";
  const std::pair<const char*, int> expected[] = {{"identity", 1}, {"values", 3}, {"status", 1}, {"online", 1}};
  for (int number = 1; number <= 5; ++number) {
    char id[16];
    std::snprintf(id, sizeof id, "110e-%06x/", 0x100000 + number);
    for (const auto& [leaf, times] : expected) EXPECT_EQ(count[gateway + id + leaf], times) << id << leaf;
  }
  EXPECT_EQ(count["i/collectors/c5/online"], 2) << watch->output;  // "online", then "offline"
}

// The program itself, ended by SIGTERM while it collects every 100 ms: it
// says "offline" for itself and exits as serve does, with 0.
TEST(CollectBroker, SigtermEndsTheCollectorWithItsOfflinePublished) {
  Broker broker;
  NEED_BROKER(broker);
  Fleet fleet("2");
  ASSERT_TRUE(fleet.up());
  Child collector({TOLVIS_PROGRAM, "collect", "--gateway", "hart-ip://127.0.0.1:" + std::to_string(fleet.port),
                   "--mqtt", "mqtt://127.0.0.1:" + broker.port, "--topic", "s", "--id", "c2", "--every", "100ms"});
  // Its first values are there: it collects.
  EXPECT_EQ(broker.retained("s/+/+/values", 2).size(), 2u);
  EXPECT_EQ(broker.retained("s/collectors/c2/online", 1)["s/collectors/c2/online"], "online");
  collector.send(SIGTERM);
  EXPECT_EQ(collector.wait(15s), 0) << collector.output;
  EXPECT_EQ(collector.output, "");  // quiet when standard error is no terminal
  EXPECT_EQ(broker.retained("s/collectors/c2/online", 1)["s/collectors/c2/online"], "offline");
}

TEST(CollectBroker, TopicPartsTheBrokerWouldRefuseAreRefusedFirst) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--topic", "plant/#"}, "--topic 'plant/#': no '+' or '#'"},
      {{"--topic", "/plant"}, "--topic '/plant'"},
      {{"--id", "a/b"}, "--id 'a/b': no '+' or '#' or '/'"},
      {{"--group", "n+"}, "--group 'n+'"},
      {{"--mqtt", "tcp://x"}, "--mqtt 'tcp://x': give mqtt://HOST[:PORT]"},
      {{"--mqtt", "mqtt://x:0"}, "the port is a number from 1 to 65535"},
      {{"--gateway", "sim"}, "is no HART-IP gateway"},
      {{"--every", "10 s"}, "--every '10 s'"},
      {{"--every", "50ms"}, "at least 100ms"},
  };
  for (const auto& [extra, message] : cases) {
    std::vector<std::string> args{"collect", "--gateway", "hart-ip://127.0.0.1:1"};
    if (extra.front() != "--mqtt") args.insert(args.end(), {"--mqtt", "mqtt://127.0.0.1:1"});
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra.back());
    const auto o = tolvis_run(args);
    EXPECT_NE(o.code, 0);
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
}

// The broker goes and comes back empty: the collector publishes the
// identities (else sent once), its last values, online states and its own
// "online" again.
TEST(CollectBroker, AfterTheBrokerCameBackEveryRetainedMessageIsThereAgain) {
  Broker broker;
  NEED_BROKER(broker);
  Fleet fleet("2");
  ASSERT_TRUE(fleet.up());
  Child collector({TOLVIS_PROGRAM, "collect", "--gateway", "hart-ip://127.0.0.1:" + std::to_string(fleet.port),
                   "--mqtt", "mqtt://127.0.0.1:" + broker.port, "--topic", "r", "--id", "c3", "--every", "100ms"});
  EXPECT_EQ(broker.retained("r/+/+/identity", 2).size(), 2u);
  ASSERT_TRUE(broker.restart()) << broker.process->output;
  EXPECT_EQ(broker.retained("r/+/+/identity", 2).size(), 2u);
  EXPECT_EQ(broker.retained("r/+/+/online", 2).size(), 2u);
  EXPECT_EQ(broker.retained("r/collectors/c3/online", 1)["r/collectors/c3/online"], "online");
  collector.send(SIGTERM);
  EXPECT_EQ(collector.wait(15s), 0) << collector.output;
}

// Two collectors of one group over four gateways: each takes the share
// that rendezvous hashing gives it; when one is killed (its last will says
// "offline"), the other takes every gateway.
TEST(CollectBroker, WhenAMemberOfTheGroupDiesTheOtherTakesItsGateways) {
  Broker broker;
  NEED_BROKER(broker);
  FleetProgram fleet("4x1");
  ASSERT_TRUE(fleet.up()) << fleet.process.output;
  std::vector<std::string> names;
  std::vector<std::string> args{TOLVIS_PROGRAM, "collect", "--mqtt",  "mqtt://127.0.0.1:" + broker.port,
                                "--topic",      "g",       "--group", "north",
                                "--every",      "100ms"};
  ASSERT_EQ(fleet.ports.size(), 4u);
  for (const auto port : fleet.ports) {
    names.push_back("127.0.0.1_" + std::to_string(port));
    args.insert(args.end(), {"--gateway", "hart-ip://127.0.0.1:" + std::to_string(port)});
  }
  std::sort(names.begin(), names.end());
  const auto list = [](const std::vector<std::string>& gateways) {
    std::string text = "[";
    for (const auto& g : gateways) text += (text.size() > 1 ? ",\"" : "\"") + g + "\"";
    return text + "]\n";
  };
  // A name for the other member that leaves b some gateways but not all
  // (the ports, and so the names, differ from run to run).
  std::string other;
  std::vector<std::string> share_of_b;
  for (int n = 0; share_of_b.empty() || share_of_b.size() == names.size(); ++n) {
    ASSERT_LT(n, 100);
    other = "a" + std::to_string(n);
    share_of_b.clear();
    for (const auto& name : names)
      if (tolvis::cli::collect::rendezvous_owner({other, "b"}, name) == "b") share_of_b.push_back(name);
  }
  auto with_id = [&](const std::string& id) {
    auto a = args;
    a.insert(a.end(), {"--id", id});
    return a;
  };
  Child b(with_id("b"));
  Child watch({broker.subscriber, "-h", "127.0.0.1", "-p", broker.port, "-t", "g/collectors/b/gateways", "-W", "30"});
  ASSERT_TRUE(watch.read_until(list(names), 10s)) << watch.output;  // alone: all four
  {
    Child a(with_id(other));
    ASSERT_TRUE(watch.read_until("\n" + list(share_of_b), 10s)) << watch.output;  // a joined
    a.send(SIGKILL);
    a.wait(10s);
  }
  watch.output.clear();
  ASSERT_TRUE(watch.read_until(list(names), 10s)) << watch.output;  // a is gone
  b.send(SIGTERM);
  EXPECT_EQ(b.wait(15s), 0) << b.output;
}

}  // namespace

#endif  // TOLVIS_MQTT
