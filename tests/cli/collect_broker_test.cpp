// `collect` against a real broker: mosquitto started here on a free loopback
// port, `serve --fleet 20` in-process, and mosquitto_sub (an independent
// MQTT client) reading back what the collector left retained. Skipped only
// where mosquitto is not installed; every wait has a bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/tolvis_run.h"
#include "tolvis/cli/collect_group.h"
#include "tolvis/cli/collect_mqtt.h"
#include "tolvis/cli/tolvis.h"

#ifdef TOLVIS_MQTT

namespace {

using namespace std::chrono_literals;

std::string found(const char* program) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"})
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return std::string(dir) + program;
  return {};
}

std::uint16_t free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);
  return ntohs(a.sin_port);
}

// A program with its output (both streams) on a pipe; killed at the end.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  // Reads until `text` appeared or the output ended or `bound` passed;
  // whether it appeared.
  bool read_until(const std::string& text, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const auto n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        return false;
      }
      output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Waits (within the bound) for its end; its exit code, or -1.
  void send(int signal) { kill(pid_, signal); }
  int wait(std::chrono::milliseconds bound) {
    read_until(std::string(1, '\0'), bound);  // all output, until it closes
    // Its output closed: it is ending, and waitpid returns soon.
    int status = 0;
    if (!ended_ || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
};

using test_support::Outcome;
using test_support::tolvis_run;

// `serve --fleet SHAPE` in-process on a free port; stopped at the end.
struct Fleet {
  std::promise<std::pair<std::uint16_t, std::function<void()>>> started;
  std::function<void()> stopper;
  std::future<Outcome> served;
  std::uint16_t port = 0;
  explicit Fleet(const std::string& shape) {
    tolvis::cli::Environment environment;
    environment.serving = [this](std::uint16_t p, std::function<void()> stop) {
      started.set_value({p, std::move(stop)});
    };
    served = std::async(std::launch::async, [shape, environment] {
      return tolvis_run({"serve", "--fleet", shape, "--listen", "127.0.0.1:0"}, environment);
    });
  }
  // Whether it serves, within a bound.
  bool up() {
    auto future = started.get_future();
    if (future.wait_for(10s) != std::future_status::ready) return false;
    std::tie(port, stopper) = future.get();
    return true;
  }
  int stop() {
    if (stopper) std::exchange(stopper, nullptr)();
    return served.valid() ? served.get().code : -1;
  }
  ~Fleet() { stop(); }
};

// A mosquitto of the test's own on a free loopback port, with its
// configuration in a folder of its own; started by start(), stopped at the end.
struct Broker {
  std::string program = found("mosquitto"), subscriber = found("mosquitto_sub");
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tolvis-collect-" + std::to_string(getpid()) + "-" + next_name());
  std::string port = std::to_string(free_port());
  std::unique_ptr<Child> process;

  bool installed() const { return !program.empty() && !subscriber.empty(); }
  static std::string next_name() {
    static int count = 0;
    return std::to_string(++count);
  }
  // Whether it runs, within a bound.
  bool start() {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "mosquitto.conf") << "listener " << port << " 127.0.0.1\nallow_anonymous true\n";
    process = std::make_unique<Child>(std::vector<std::string>{program, "-c", (dir / "mosquitto.conf").string(), "-v"});
    return process->read_until("running", 10s);
  }
  // Stopped and started again on the same port, with nothing retained.
  bool restart() {
    process.reset();
    return start();
  }
  // What stays retained under `filter`: `count` messages, as topic and payload.
  std::map<std::string, std::string> retained(const std::string& filter, int count) const {
    Child sub({subscriber, "-h", "127.0.0.1", "-p", port, "-t", filter, "-v", "-C", std::to_string(count), "-W", "20"});
    EXPECT_EQ(sub.wait(25s), 0) << sub.output;
    std::map<std::string, std::string> found;
    std::istringstream lines(sub.output);
    for (std::string line; std::getline(lines, line);) {
      const auto space = line.find(' ');
      if (space != std::string::npos) found[line.substr(0, space)] = line.substr(space + 1);
    }
    return found;
  }
  ~Broker() {
    process.reset();
    std::filesystem::remove_all(dir);
  }
};

#define NEED_BROKER(broker)                                                                       \
  if (!(broker).installed()) GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed"; \
  ASSERT_TRUE((broker).start()) << (broker).process->output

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
  EXPECT_FALSE(mqtt.pump());  // no broker yet: all stays queued
  ASSERT_TRUE(broker.start()) << broker.process->output;
  ASSERT_TRUE(mqtt.wait_connected(20s));
  EXPECT_TRUE(mqtt.pump());  // a new connection: the caller publishes its state again
  EXPECT_TRUE(mqtt.finish({options.will_topic, "offline", true}, 10s));
  EXPECT_EQ(mqtt.counters().dropped, 2u);
  const std::map<std::string, std::string> expected = {{"q/collectors/q1/dropped", "2"},
                                                       {"q/collectors/q1/online", "offline"},
                                                       {"q/m3", "v3"},
                                                       {"q/m4", "v4"},
                                                       {"q/m5", "v5"}};
  EXPECT_EQ(broker.retained("q/#", 5), expected);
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
  Fleet fleet("4x1");
  ASSERT_TRUE(fleet.up());
  std::vector<std::string> names;
  std::vector<std::string> args{TOLVIS_PROGRAM, "collect", "--mqtt",  "mqtt://127.0.0.1:" + broker.port,
                                "--topic",      "g",       "--group", "north",
                                "--every",      "100ms"};
  for (int g = 0; g < 4; ++g) {
    names.push_back("127.0.0.1_" + std::to_string(fleet.port + g));
    args.insert(args.end(), {"--gateway", "hart-ip://127.0.0.1:" + std::to_string(fleet.port + g)});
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
