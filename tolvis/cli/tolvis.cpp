#include "tolvis/cli/tolvis.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>

#include "host/error.h"
#include "protocol/hart_ip.h"
#include "protocol/universal_commands.h"
#include "protocol/wire.h"
#include "tolvis/cli/config_commands.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/dialogs.h"
#include "tolvis/cli/interactive.h"
#include "tolvis/cli/link_commands.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/cli/sim_device.h"
#include "tolvis/cli/subcommands.h"
#include "tolvis/cli/universal_view.h"
#include "tolvis/cli/suggestions.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/language.h"
#include "tolvis/session/server_connection.h"

namespace tolvis::cli {

namespace {

using tolvis::session::DeviceSession;
using tolvis::session::Language;
namespace hostlib = platform::hostlib;

constexpr const char* sim_device = sim_device_name.data();
constexpr const char* default_menu = "root_menu";

struct GlobalOptions {
  std::string server = tolvis::session::default_server_file().string();
  std::string device = sim_device;
  bool trace = false;
  bool quiet = false;
  std::string language{tolvis::session::language_code(Language::en)};
  std::vector<std::string> sim_settings;  // --sim NAME=VALUE
  std::optional<std::string> unique_id;   // --unique-id: a device behind a gateway
};

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

class NoSleep final : public hostlib::Sleeper {
 public:
  void sleep_for(std::chrono::seconds) override {}
};

class Host final : public HostContext {
 public:
  Host(const GlobalOptions& options, const Environment& environment, Streams streams, const LinkCommands& links)
      : options_(options),
        device_(parse_device(options.device)),
        links_(links),
        environment_(environment),
        streams_(streams),
        language_(tolvis::session::parse_language(options.language)),
        server_(tolvis::session::connect_server(options.server)),
        sim_(device_, options.sim_settings, environment.device, links.reply_timeout(environment)) {
    // The links reach the simulated transmitter this run opened (with its
    // file and settings).
    environment_.device = sim_.device();
  }

  const tolvis::session::ServerConnection& server() const override { return server_; }
  Language language() const override { return language_; }
  Streams& streams() { return streams_; }
  std::istream& in() override { return streams_.in; }
  std::ostream& out() override { return streams_.out; }
  std::ostream& err() override { return streams_.err; }
  const Environment& environment() const override { return environment_; }

  // The session with the device, its model built; `connect` identifies the
  // device first, so that nothing is sent to a device that does not answer.
  DeviceSession& session() override {
    if (!session_) {
      tolvis::session::SessionOptions session_options;
      session_options.language = language_;
      session_options.polling_address = links_.polling_address();
      if (options_.unique_id) session_options.unique_address = parse_unique_id(*options_.unique_id);
      // The dialogs wait out a method's delays themselves: a terminal for its
      // time or until the user answers, a script not at all.
      session_options.sleeper = std::make_shared<NoSleep>();
      if (options_.trace)
        session_options.trace = [&err = streams_.err](bool sent, const protocol::Bytes& frame) {
          err << (sent ? "-> " : "<- ") << protocol::to_hex(frame) << '\n';
        };
      // The simulated transmitter in process (through its state file, when
      // it has one); any other device through its link.
      auto transport = links_.open_device(device_, environment_, streams_.err,
                                          device_.kind == DeviceSpec::Kind::sim ? sim_.transport() : nullptr);
      session_.emplace(server_, std::move(transport), std::move(session_options));
    }
    return *session_;
  }
  // Identifies the device (command 0); values are read where an action
  // needs them, each once in the run.
  // A device that the description does not serve (another manufacturer,
  // device type or revision) is refused here, before anything is written.
  void connect() override {
    if (!session().covered())
      throw UserError(tolvis::session::not_covered_text(session().device_identity(), session().expected_identity()));
  }
  // The polling address this run reaches the device at (--address).
  std::uint8_t polling_address() const override { return links_.polling_address(); }
  std::string device_shown() const override { return device_.shown; }
  // Identifies the device and reads the configuration (the upload menu),
  // with a progress line on a terminal.
  void upload_configuration() override {
    connect();
    auto& connected = session();
    if (options_.trace) streams_.err << "# upload\n";
    const auto count = upload(connected, upload_progress());
    if (options_.trace) streams_.err << "# upload done: " << count << " values\n";
  }
  // A progress line for the reads of an upload: on a terminal, unless
  // --quiet, or --trace shows every exchange anyway.
  Progress upload_progress() const {
    const bool shown = environment_.progress && !options_.quiet && !options_.trace;
    return shown ? progress_line(streams_.err) : Progress{};
  }
  // Values read before a view starts: none; the session reads each value
  // once in the run, whatever asks for it.
  const std::set<std::string>& uploaded() const override { return none_read_; }
  InputWait input_wait() const { return environment_.input_ready; }
  // Runs `scan` or `serve` when one was asked for; the simulated transmitter
  // (with its file and settings) is the one this run opened.
  std::optional<int> run_links(const LinkCommands& commands) const {
    const bool simulated = device_.kind == DeviceSpec::Kind::sim;
    return commands.run(LinkRun{options_.server, device_, options_.trace, streams_.out, streams_.err, environment_,
                                simulated ? sim_.transport() : nullptr});
  }

 private:
  GlobalOptions options_;
  DeviceSpec device_;
  const LinkCommands& links_;
  Environment environment_;
  Streams streams_;
  Language language_;
  tolvis::session::ServerConnection server_;
  SimDevice sim_;
  std::optional<DeviceSession> session_;
  std::set<std::string> none_read_;
};

// --- the command line

CLI::Validator device_check() {
  return CLI::Validator([](const std::string& device) { return device_problem(device); },
                        "sim|sim:FILE|hart-ip://HOST[:PORT]|hart-ip+tcp://HOST[:PORT]|serial:PATH");
}

CLI::Validator unique_id_check() {
  return CLI::Validator(
      [](const std::string& text) {
        try {
          parse_unique_id(text);
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      },
      "TTTT-IIIIII");
}

CLI::Validator language_check() {
  return CLI::Validator(
      [](const std::string& code) {
        try {
          tolvis::session::parse_language(code);
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      },
      tolvis::session::language_codes("|", "|"));
}

// What was written is only written once the stream takes it: a full disk or
// a closed pipe makes the run a failure.
int finish_output(std::ostream& out, std::ostream& err, int code) {
  out.flush();
  if (out.fail()) {
    err << "tolvis: the output could not be written (disk full or pipe closed?)\n";
    // A closed pipe that interrupted the command keeps its own code (141).
    return code > 128 ? code : exit_failure;
  }
  return code;
}

// Runs what the command line chose: a subcommand that needs the server
// only, a configuration command, a subcommand on the --offline dataset, a
// link command, a subcommand on the device, or without one the interactive
// session on a terminal and the root menu otherwise.
int run_chosen(const CLI::App& app, const Subcommands& subcommands, Host& host) {
  const auto* chosen = subcommands.chosen();
  if (chosen && chosen->server_only) return chosen->run(host);
  ConfigHost config_host{host.server(),
                         host.language(),
                         host.out(),
                         host.err(),
                         [&]() -> DeviceSession& {
                           return host.session(); },
                         host.upload_progress()};
  auto& config = *subcommands.config;
  if (const auto config_code = config.run(config_host)) return *config_code;
  if (config.offline()) {
    if (chosen && chosen->offline) return chosen->offline(config, config_host);
    if (app.get_subcommands().empty()) return config.menu(config_host, std::nullopt);
    host.err() << "tolvis: --offline works with menu, read, write, dump and compare\n";
    return exit_usage;
  }
  if (const auto link_code = host.run_links(*subcommands.links)) return *link_code;
  if (chosen) return chosen->run(host);
  if (host.environment().terminal) {
    auto& session = host.session();
    host.upload_configuration();
    run_interactive(session, default_menu, host.in(), host.out(), host.input_wait());
    return exit_ok;
  }
  return show_menu(host, default_menu, true);
}

}  // namespace

int run_tolvis(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const Environment& environment) {
  CLI::App app(
      "A host for the Orvatek Tensivo M device description server: loads the server object, builds "
      "the device model from it and works with the transmitter.\nWithout a subcommand it starts an "
      "interactive session on a terminal, and shows the root menu otherwise.",
      "tolvis");
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    return "tolvis: " + std::string(e.what()) + subcommand_hint(*failed, e) + "\nRun '" + failed->get_name() +
           " --help' for the usage.\n";
  });
  GlobalOptions options;
  app.add_option("--server", options.server, "the server object to load")->capture_default_str();
  app.add_option("--device", options.device,
                 "the device to work with: 'sim' (the built-in simulated transmitter, new for this run), "
                 "'sim:FILE' (the simulated transmitter whose state FILE keeps from run to run), "
                 "'hart-ip://HOST[:PORT]' (UDP) or 'hart-ip+tcp://HOST[:PORT]' (port " +
                     std::to_string(protocol::hart_ip::default_port) +
                     " by default), "
                     "'serial:PATH' (a HART modem)")
      ->check(device_check())
      ->capture_default_str();
  add_sim_option(app, options.sim_settings);
  app.add_flag("--trace", options.trace, "print every frame sent (->) and received (<-) in hex");
  app.add_flag("--quiet", options.quiet, "no progress line while values are read");
  app.set_version_flag("--version", std::string("tolvis ") + TOLVIS_VERSION);
  app.add_option("--lang", options.language,
                 "the language of the texts shown: " + tolvis::session::language_codes(", ", " or "))
      ->check(language_check())
      ->capture_default_str();
  app.require_subcommand(0, 1);
  // Global options may also follow the subcommand (subcommands inherit this).
  app.fallthrough();

  Subcommands subcommands;
  add_subcommands(app, subcommands);
  // Beside --device, not a part of its URL: the URL stays the gateway's, as
  // `collect --gateway` takes it, and the id is the one collect's topics print.
  app.add_option("--unique-id", options.unique_id,
                 "a device behind a HART-IP gateway or multiplexer, by its unique (long) address as the topics of "
                 "`collect` print it: expanded device type (4 hex digits) '-' device id (6 hex digits), e.g. "
                 "110e-01e240; every frame goes to that address, from command 0 on. An option beside --device "
                 "rather than a part of its URL, so that the URL stays the gateway's, as collect --gateway takes it")
      ->check(unique_id_check())
      ->excludes("--address");

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return finish_output(out, err, code == 0 ? exit_ok : exit_usage);
  }

  std::optional<Host> host;
  int code = exit_failure;
  try {
    host.emplace(options, environment, Streams{in, out, err}, *subcommands.links);
    code = run_chosen(app, subcommands, *host);
  } catch (const AnswerError& e) {
    err << "tolvis: --answers: " << e.what() << '\n';
    code = exit_usage;
  } catch (const UsageError& e) {
    err << "tolvis: " << e.what() << "\nRun 'tolvis --help' for the usage.\n";
    code = exit_usage;
  } catch (const std::exception& e) {
    err << "tolvis: " << failure_text(e) << '\n';
    code = exit_failure;
  }
  return finish_output(out, err, code);
}

}  // namespace tolvis::cli
