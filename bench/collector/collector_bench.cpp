// The collector against a plant, run by hand (bench/README.md): the fleet
// of `serve --fleet GxN` (made by the same make_fleet, served over HART-IP
// on loopback from this process), a mosquitto of its own on a free loopback
// port, and the `tolvis collect` program as a child process, measured from
// outside:
//   polls_per_s      device polls (command 3 replies the fleet sent) per second
//   cpu_us_per_poll  the collector's processor time (/proc/PID/stat) per poll
//   KiB_per_device   the collector's resident memory (VmRSS) at G gateways
//                    less that at one gateway, per device more
//   status latency   from a device's status changing (a bit set in its
//                    command 3 replies, here) to its MQTT status message
// Not a test and not in CI: it takes minutes and a broker.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "bench/collector/plant.h"

#ifdef TOLVIS_MQTT

#include "tolvis/cli/collect_mqtt.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::MarkableGateway;
using bench::Plant;

struct Options {
  std::size_t gateways = 100, devices = 100, cycles = 3, changes = 5;
  std::string every = "100ms";
};

// A program with its standard output to `out` (a file) and its standard
// error to /dev/null; ended with SIGTERM at the end.
class Program {
 public:
  Program(const std::vector<std::string>& argv, const std::string& out) {
    // Made before the fork: the plant's threads may hold the allocator's lock.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), n = ::open("/dev/null", O_WRONLY);
      dup2(o, 1);
      dup2(n, 2);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Program() { stop(); }
  pid_t pid() const { return pid_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The process's user and system time, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int field = 3; field < 14; ++field) fields >> skip;  // state to cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in KiB ("VmRSS", "VmHWM").
double status_kib(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
  return 0;
}

std::string load_average() {
  std::ifstream load("/proc/loadavg");
  std::string a, b, c;
  load >> a >> b >> c;
  return a + " " + b + " " + c;
}

// Waits until `done()`, looking every 20 ms, at most `bound`; whether done.
template <class Done>
bool wait_for(Done done, Clock::duration bound) {
  const auto until = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

struct Run {
  double polls_per_s = 0, cpu_us_per_poll = 0, rss_kib = 0, hwm_kib = 0, cycle_s = 0;
  std::size_t devices = 0;
};

// The status messages of the marked device, as they arrive.
struct StatusWatch {
  std::mutex mutex;
  std::condition_variable came;
  std::vector<std::pair<Clock::time_point, int>> heard;  // arrival, status byte
};

// One collector over the first `gateways` of the plant: `cycles` cycles
// measured after a first one (discovery, identities); with `watch`, then
// `changes` status changes of the marked device, each timed to its message.
Run collect(Plant& plant, std::size_t gateways, const Options& o, const std::string& broker,
            const std::filesystem::path& dir, StatusWatch* watch, std::vector<double>* latencies) {
  std::vector<std::string> args{TOLVIS_PROGRAM, "collect", "--mqtt",  broker,  "--topic", "bench",
                                "--id",         "bench",   "--every", o.every, "--json"};
  for (std::size_t g = 0; g < gateways; ++g)
    args.insert(args.end(), {"--gateway", "hart-ip://127.0.0.1:" + std::to_string(plant.port(g))});
  Run run;
  run.devices = gateways * o.devices;
  const auto polls = [&] { return plant.polls(gateways); };
  const auto start = polls();
  Program collector(args, (dir / ("collector-" + std::to_string(gateways) + ".json")).string());
  const auto bound = std::chrono::minutes(10);
  if (!wait_for([&] { return polls() >= start + run.devices; }, bound)) throw std::runtime_error("no first cycle");
  const auto polls0 = polls();
  const auto cpu0 = cpu_seconds(collector.pid());
  const auto t0 = Clock::now();
  if (!wait_for([&] { return polls() >= polls0 + o.cycles * run.devices; }, bound))
    throw std::runtime_error("the cycles did not come");
  const auto seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto counted = static_cast<double>(polls() - polls0);
  run.polls_per_s = counted / seconds;
  run.cpu_us_per_poll = (cpu_seconds(collector.pid()) - cpu0) * 1e6 / counted;
  run.cycle_s = seconds * static_cast<double>(run.devices) / counted;
  run.rss_kib = status_kib(collector.pid(), "VmRSS");
  run.hwm_kib = status_kib(collector.pid(), "VmHWM");
  for (std::size_t change = 0; watch && change < o.changes; ++change) {
    const bool on = change % 2 == 0;
    std::unique_lock lock(watch->mutex);
    const auto before = watch->heard.size();
    const auto marked = Clock::now();
    plant.mark(on);
    const auto changed = [&] {
      return std::find_if(watch->heard.begin() + static_cast<std::ptrdiff_t>(before), watch->heard.end(),
                          [&](const auto& h) { return ((h.second & MarkableGateway::mark_bit) != 0) == on; });
    };
    if (!watch->came.wait_for(lock, 60s, [&] { return changed() != watch->heard.end(); }))
      throw std::runtime_error("no status message after a change");
    latencies->push_back(std::chrono::duration<double>(changed()->first - marked).count());
  }
  collector.stop();
  return run;
}

std::unique_ptr<tolvis::cli::collect::MqttPublisher> listen(const std::string& broker, const std::string& topic,
                                                            StatusWatch& watch) {
  auto options = tolvis::cli::collect::parse_mqtt(broker);
  options.client_id = "bench-watch";
  options.will_topic = "bench-watch/online";
  options.dropped_topic = "bench-watch/dropped";
  options.subscriptions = {topic};
  options.on_message = [&watch](const std::string&, const std::string& payload) {
    const auto body = nlohmann::json::parse(payload, nullptr, false);
    if (body.is_discarded()) return;
    std::lock_guard lock(watch.mutex);
    watch.heard.emplace_back(Clock::now(), body["device_status"]["byte"].get<int>());
    watch.came.notify_all();
  };
  auto client = std::make_unique<tolvis::cli::collect::MqttPublisher>(options);
  if (!client->wait_connected(10s)) throw std::runtime_error("the broker does not answer");
  return client;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--every")
      o.every = value;
    else if (name == "--gateways")
      o.gateways = std::stoul(value);
    else if (name == "--devices")
      o.devices = std::stoul(value);
    else if (name == "--cycles")
      o.cycles = std::stoul(value);
    else if (name == "--changes")
      o.changes = std::stoul(value);
    else
      throw std::invalid_argument("unknown option " + name);
  }
  if (o.gateways < 2 || o.devices < 1 || o.cycles < 1)
    throw std::invalid_argument("at least 2 gateways, 1 device, 1 cycle");
  return o;
}

void report(const Options& o, const Run& one, const Run& all, std::vector<double> latencies, const std::string& load) {
  std::sort(latencies.begin(), latencies.end());
  const double per_device = (all.rss_kib - one.rss_kib) / static_cast<double>(all.devices - one.devices);
  std::printf("plant: %zu gateways x %zu devices on loopback, collect --every %s; load before: %s, after: %s\n",
              o.gateways, o.devices, o.every.c_str(), load.c_str(), load_average().c_str());
  std::printf("polls_per_s      %.0f  (%zu devices, a cycle %.2f s)\n", all.polls_per_s, all.devices, all.cycle_s);
  std::printf("cpu_us_per_poll  %.1f\n", all.cpu_us_per_poll);
  std::printf("KiB_per_device   %.2f  (VmRSS %.0f KiB at %zu devices, %.0f KiB at %zu; peak %.0f KiB)\n", per_device,
              all.rss_kib, all.devices, one.rss_kib, one.devices, all.hwm_kib);
  if (!latencies.empty())
    std::printf("status_latency_s median %.3f, max %.3f over %zu changes\n", latencies[latencies.size() / 2],
                latencies.back(), latencies.size());
}

}  // namespace

int main(int argc, char** argv) try {
  const auto o = parse(argc, argv);
  const std::string mosquitto_program = "/usr/sbin/mosquitto";
  if (access(mosquitto_program.c_str(), X_OK) != 0)
    throw std::runtime_error("no " + mosquitto_program + " (apt-get install mosquitto)");
  const auto load = load_average();
  const auto dir = std::filesystem::temp_directory_path() / ("tolvis-collector-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto broker_port = bench::free_port();
  std::ofstream(dir / "mosquitto.conf") << "listener " << broker_port << " 127.0.0.1\nallow_anonymous true\n";
  Program mosquitto({mosquitto_program, "-c", (dir / "mosquitto.conf").string()}, (dir / "mosquitto.log").string());
  const auto broker = "mqtt://127.0.0.1:" + std::to_string(broker_port);
  Plant plant(o.gateways, o.devices);
  StatusWatch watch;
  const auto watcher = listen(broker, "bench/" + plant.marked_topic(), watch);
  std::vector<double> latencies;
  const auto one = collect(plant, 1, o, broker, dir, nullptr, nullptr);
  const auto all = collect(plant, o.gateways, o, broker, dir, &watch, &latencies);
  report(o, one, all, latencies, load);
  std::ifstream counters(dir / ("collector-" + std::to_string(o.gateways) + ".json"));
  std::cout << "the collector's counters: " << counters.rdbuf() << std::flush;
  std::filesystem::remove_all(dir);
  return 0;
} catch (const std::exception& e) {
  std::cerr << "collector_bench: " << e.what() << '\n';
  return 1;
}

#else

int main() {
  std::cerr << "collector_bench: this build has no MQTT collector (built without libmosquitto)\n";
  return 1;
}

#endif
