// `tolvis collect`: the devices behind HART-IP gateways, polled every
// --every and published to an MQTT broker (docs/COLLECT.md). A build
// without libmosquitto (the Windows builds) says that it has no collector.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>

#include "platform/system/interrupts.h"
#include "tolvis/cli/collect_gateway.h"
#include "tolvis/cli/device_option.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/subcommand.h"
#include "tolvis/cli/subcommands.h"
#ifdef TOLVIS_MQTT
#include "tolvis/cli/collect_group.h"
#include "tolvis/cli/collect_mqtt.h"
#endif

namespace tolvis::cli {

namespace {

using namespace std::chrono_literals;

// The collect subcommand's options as CLI11 fills them. An empty id means a random one is made,
// and no cycles means running until interrupted.
struct CollectOptions {
  std::vector<std::string> gateways;
  std::string every = "10s";
  std::string mqtt;
  std::string prefix = "tolvis";
  std::string id;
  std::optional<std::string> group;
  std::optional<std::uint64_t> cycles;
  std::size_t queue = 100000;
  bool json = false;
};

#ifdef TOLVIS_MQTT

struct TimeUnit {
  const char* name;
  double milliseconds;
};
// The empty unit stands for seconds, so a bare "10" means ten seconds; a unit must match exactly,
// so "S" or "sec" is refused.
constexpr TimeUnit time_units[] = {{"", 1000}, {"s", 1000}, {"ms", 1}, {"m", 60000}, {"h", 3600000}};

// "10s", "500ms", "2m", "1h", or seconds alone; at least 100 ms.
std::chrono::milliseconds parse_every(const std::string& text) {
  double number = 0;
  // from_chars reads the leading number and leaves ptr where the unit begins. For "1.5m" the
  // number is 1.5 and the unit "m", giving 90000 ms. For "50ms" the result is 50, below the 100 ms
  // floor, so every entry fails and the error is thrown.
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  const std::string unit(parsed.ptr, text.data() + text.size());
  for (const auto& u : time_units)
    if (parsed.ec == std::errc() && unit == u.name && number * u.milliseconds >= 100)
      return std::chrono::milliseconds(static_cast<std::int64_t>(number * u.milliseconds));
  throw UserError("--every '" + text + "': give a time of at least 100ms, e.g. 10s, 500ms, 2m");
}

std::string default_id() {
  std::random_device random;
  char text[24];
  std::snprintf(text, sizeof text, "tolvis-%08x", static_cast<unsigned>(random()));
  return text;
}

using collect::GatewayPoller;

// Every poller shares one set of descriptions: one model per device type.
std::vector<GatewayPoller> make_pollers(const CollectOptions& o, const Environment& environment,
                                        const std::shared_ptr<collect::Descriptions>& descriptions) {
  std::vector<GatewayPoller> pollers;
  for (const auto& text : o.gateways) {
    const auto point = collect::parse_gateway(text);
    LinkOptions link;
    // Only a positive link timeout from the environment replaces both the reply and the connect
    // timeout; otherwise the link keeps its defaults.
    if (environment.link_timeout.count() > 0) {
      link.hart_ip.reply_timeout = environment.link_timeout;
      link.hart_ip.connect_timeout = environment.link_timeout;
    }
    auto gateway = parse_device(text);  // taken by parse_gateway above
    // gateway and link are captured by value, so each reconnection opens a fresh link to the same
    // device with the same settings; the wall clock gives the timestamps of what is published.
    pollers.emplace_back(
        point, [gateway, link] { return open_link(gateway, link); }, o.prefix,
        [] { return std::chrono::system_clock::now(); }, descriptions);
  }
  return pollers;
}

struct Tally {
  std::size_t devices = 0, online = 0, gateways_up = 0;
  collect::GatewayCounters gateway;
};

// Sums the exchange, no-answer and link-failure counts over the gateways but takes the highest
// cycle count, since a poller counts only the cycles in which it was polled. A device whose online
// state is still unknown counts as not online.
Tally tally(const std::vector<GatewayPoller>& pollers) {
  Tally t;
  for (const auto& p : pollers) {
    t.gateways_up += p.connected() ? 1 : 0;
    t.devices += p.devices().size();
    for (const auto& d : p.devices()) t.online += d.online.value_or(false) ? 1 : 0;
    t.gateway.cycles = std::max(t.gateway.cycles, p.counters().cycles);
    t.gateway.exchanges += p.counters().exchanges;
    t.gateway.no_answer += p.counters().no_answer;
    t.gateway.link_failures += p.counters().link_failures;
  }
  return t;
}

void progress_line(std::ostream& err, const std::vector<GatewayPoller>& pollers, const collect::MqttPublisher& mqtt) {
  const auto t = tally(pollers);
  const auto m = mqtt.counters();
  // The leading carriage return rewrites the same terminal line each cycle; the trailing spaces
  // cover what a longer previous line left behind.
  err << "\rcollect: cycle " << t.gateway.cycles << ", " << t.online << " of " << t.devices << " devices online, "
      << t.gateways_up << " of " << pollers.size() << " gateways, broker " << (mqtt.connected() ? "connected" : "away")
      << ", " << m.published << " published, " << m.dropped << " dropped   " << std::flush;
}

// The collector's state between cycles: its broker, its gateways, and with
// --group the members it shares them with.
struct Collector {
  std::vector<GatewayPoller> pollers;
  std::unique_ptr<collect::Group> group;
  std::unique_ptr<collect::MqttPublisher> mqtt;
  std::shared_ptr<collect::Descriptions> descriptions;
  // How many entries of descriptions->problems() have been printed, so each problem is told once.
  std::size_t problems_told = 0;
  std::string online_topic, gateways_topic;
  // Whether each poller, by the same index, was taken in the last cycle; a gateway that stops
  // being taken is released once, on the change.
  std::vector<bool> owned;
  std::string announced;  // the last list of the gateways taken

  // Without --group every gateway is taken; with one, the group decides by the gateway's topic
  // name.
  bool owns(std::size_t i) const { return !group || group->owns(pollers[i].point().topic_name()); }

  // The gateways it takes (retained, when the list changed).
  void announce() {
    auto names = nlohmann::json::array();
    for (std::size_t i = 0; i < pollers.size(); ++i)
      if (owns(i)) names.push_back(pollers[i].point().topic_name());
    // Sorted so the same set gives the same text whatever the poller order. The text is compared
    // with the last one published, so the retained list goes out only when it changes.
    std::sort(names.begin(), names.end());
    if (names.dump() == announced) return;
    announced = names.dump();
    mqtt->publish({gateways_topic, announced, true});
  }

  // Hands the queue to the broker. On each new connection the collector's
  // "online" (and group) go; after a reconnection also every retained
  // message of its gateways, which the broker may have lost. Not after the
  // first: what was read before it was still queued, and went with it.
  void pump() {
    const auto connection = mqtt->pump();
    if (connection == collect::NewConnection::none) return;
    mqtt->publish({online_topic, "online", true});
    if (group) mqtt->publish({group->group_topic(), group->name(), true});
    // Cleared so announce publishes the list again on the new connection even though it did not
    // change.
    announced.clear();
    announce();
    if (connection == collect::NewConnection::again)
      for (std::size_t i = 0; i < pollers.size(); ++i)
        if (owned[i]) pollers[i].republish(*mqtt);
    // Pumps again so the messages just queued go out now rather than at the next pump.
    mqtt->pump();
  }

  // One cycle over the gateways it takes; one it no longer takes is let go.
  void cycle() {
    announce();
    for (std::size_t i = 0; i < pollers.size(); ++i) {
      // Checked before each gateway, so an interrupt does not wait for the whole cycle.
      if (platform::system::InterruptCatcher::requested()) break;
      const bool mine = owns(i);
      // Released before owned is updated, so the change from taken to not taken is acted on once.
      if (!mine && owned[i]) pollers[i].release();
      owned[i] = mine;
      if (mine) pollers[i].cycle(std::chrono::steady_clock::now(), *mqtt);
      // Pumped after every gateway, so the queue drains during a long cycle and not only between
      // cycles.
      pump();
    }
  }

  // Until the next cycle is due or a signal came; the queue is pumped meanwhile.
  bool wait_for_cycle(std::chrono::steady_clock::time_point due) {
    while (!platform::system::InterruptCatcher::requested()) {
      pump();
      const auto now = std::chrono::steady_clock::now();
      if (now >= due) return true;
      // Sleeps at most 100 ms at a time so interrupts and the queue are served meanwhile. With 350
      // ms left it sleeps 100, 100, 100, then 50, and returns true.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, 100ms));
    }
    return false;
  }
};

void counters_json(std::ostream& out, const std::vector<GatewayPoller>& pollers, const collect::MqttPublisher& mqtt,
                   bool all_acknowledged) {
  const auto t = tally(pollers);
  const auto m = mqtt.counters();
  out << nlohmann::ordered_json{{"cycles", t.gateway.cycles},
                                {"gateways", pollers.size()},
                                {"devices", t.devices},
                                {"online", t.online},
                                {"exchanges", t.gateway.exchanges},
                                {"no_answer", t.gateway.no_answer},
                                {"link_failures", t.gateway.link_failures},
                                {"published", m.published},
                                {"dropped", m.dropped},
                                {"broker_connections", m.connections},
                                {"all_acknowledged", all_acknowledged}}
             .dump(2)
      << '\n';
}

// Topic parts the broker would refuse or read as wildcards: refused here.
void check_topic_parts(const CollectOptions& o) {
  // levels allows '/' inside a part, for --topic, which may span topic levels, but never at either
  // end; the other parts are one level. "plant/a" passes as --topic and is refused as --id or
  // --group.
  const auto check = [](const char* option, const std::string& text, bool levels) {
    const bool bad = text.empty() || text.find_first_of(levels ? "+#" : "+#/") != std::string::npos ||
                     text.front() == '/' || text.back() == '/';
    if (bad)
      throw UserError(std::string(option) + " '" + text + "': no '+' or '#'" + (levels ? "" : " or '/'") +
                      ", not empty, no '/' at either end");
  };
  check("--topic", o.prefix, true);
  // An empty --id is not checked, because make_collector replaces it with a random one.
  if (!o.id.empty()) check("--id", o.id, false);
  if (o.group) check("--group", *o.group, false);
}

Collector make_collector(const CollectOptions& o, const HostContext& host) {
  check_topic_parts(o);
  Collector c;
  const auto& environment = host.environment();
  c.descriptions = std::make_shared<collect::Descriptions>(std::vector{host.server()}, host.language());
  c.pollers = make_pollers(o, environment, c.descriptions);
  // All false at the start, so the first cycle releases nothing.
  c.owned.assign(c.pollers.size(), false);
  auto options = collect::parse_mqtt(o.mqtt);
  options.client_id = o.id.empty() ? default_id() : o.id;
  options.queue_limit = o.queue;
  const auto collector_topic = o.prefix + "/collectors/" + options.client_id;
  // The online topic doubles as the connection's MQTT last-will topic; the dropped and gateways
  // topics sit under the same collector topic.
  c.online_topic = options.will_topic = collector_topic + "/online";
  options.dropped_topic = collector_topic + "/dropped";
  c.gateways_topic = collector_topic + "/gateways";
  if (o.group) {
    c.group = std::make_unique<collect::Group>(o.prefix, *o.group, options.client_id);
    options.subscriptions = c.group->subscriptions();
    // The raw pointer stays valid when the Collector is returned, since moving the unique_ptr does
    // not move the Group it owns. The group hears the messages of its subscriptions through this
    // callback.
    options.on_message = [group = c.group.get()](const std::string& topic, const std::string& payload) {
      group->heard(topic, payload);
    };
  }
  c.mqtt = std::make_unique<collect::MqttPublisher>(options);
  return c;
}

int collect_run(const CollectOptions& o, HostContext& host) {
  // Parsed before the collector and its broker client are made, so a bad --every fails first.
  const auto every = parse_every(o.every);
  platform::system::InterruptCatcher interrupt;
  auto c = make_collector(o, host);
  const bool progress = host.environment().progress;
  // Without --cycles the loop runs until an interrupt. With --cycles 3 it runs cycles 0, 1 and 2,
  // and breaks after the last without waiting.
  for (std::uint64_t cycle = 0; !o.cycles || cycle < *o.cycles; ++cycle) {
    const auto started = std::chrono::steady_clock::now();
    c.cycle();
    // A description whose model could not be built: its devices go the
    // universal way, and the user hears why once.
    for (const auto& problems = c.descriptions->problems(); c.problems_told < problems.size(); ++c.problems_told)
      host.err() << "tolvis: collect: a description left out: " << problems[c.problems_told] << '\n';
    if (progress) progress_line(host.err(), c.pollers, *c.mqtt);
    if (o.cycles && cycle + 1 == *o.cycles) break;
    // false when an interrupt came during the wait.
    if (!c.wait_for_cycle(started + every)) break;
  }
  c.pump();
  // The retained offline state is handed over last, with up to five seconds for the broker. The
  // result, whether every message was acknowledged, decides the exit status and all_acknowledged.
  const bool all = c.mqtt->finish({c.online_topic, "offline", true}, 5s);
  if (progress) host.err() << '\n';
  if (!all) host.err() << "tolvis: collect: the broker did not acknowledge every message before the end\n";
  if (o.json) counters_json(host.out(), c.pollers, *c.mqtt, all);
  return all ? exit_ok : exit_failure;
}

#else

// A build without TOLVIS_MQTT still parses the options, then fails here without polling any
// gateway.
int collect_run(const CollectOptions&, HostContext& host) {
  host.err() << "tolvis: this build has no MQTT collector (built without libmosquitto)\n";
  return exit_failure;
}

#endif

}  // namespace

void add_collect_subcommand(CLI::App& app, Subcommands& table) {
  // The options live in a shared_ptr because CLI11 writes into its fields at parse time and the
  // run lambda reads them after this function has returned.
  auto o = std::make_shared<CollectOptions>();
  auto* command = app.add_subcommand("collect", "poll the devices behind HART-IP gateways and publish them to MQTT");
  command->add_option("--gateway", o->gateways, "a gateway: hart-ip://HOST[:PORT] (again for more)")
      ->required()
      ->type_name("URL");
  command->add_option("--every", o->every, "time between cycles (10s, 500ms, 2m)")->capture_default_str();
  command->add_option("--mqtt", o->mqtt, "the broker: mqtt://HOST[:PORT]")->required()->type_name("URL");
  command->add_option("--topic", o->prefix, "what every topic starts with")->capture_default_str();
  command->add_option("--id", o->id, "the collector's name in its topics (default: tolvis-RANDOM)");
  command->add_option("--group", o->group,
                      "share the gateways with the other live collectors of this group (rendezvous hashing)");
  command->add_option("--cycles", o->cycles, "stop after so many cycles (default: until Ctrl-C)")
      ->check(CLI::PositiveNumber);
  command->add_option("--queue", o->queue, "messages kept while the broker is away; the oldest go first")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command->add_flag("--json", o->json, "print the counters as JSON at the end");
  table.add(command, [o](HostContext& host) { return collect_run(*o, host); });
  table.added.back().server_only = true;
}

}  // namespace tolvis::cli
