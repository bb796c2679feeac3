#include "tolvis/cli/tolvis.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <optional>

#include "host/error.h"
#include "host/picture.h"
#include "protocol/hart_ip.h"
#include "protocol/wire.h"
#include "tolvis/cli/config_commands.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/dialogs.h"
#include "tolvis/cli/frame_view.h"
#include "tolvis/cli/interactive.h"
#include "tolvis/cli/json_views.h"
#include "tolvis/cli/link_commands.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/method_interrupts.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/cli/sim_device.h"
#include "tolvis/cli/subcommand.h"
#include "tolvis/cli/views.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/language.h"
#include "tolvis/session/model_dump.h"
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
};

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

using tolvis::session::registered_model;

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
      // The dialogs wait out a method's delays themselves: a terminal for its
      // time or until the user answers, a script not at all.
      session_options.sleeper = std::make_shared<NoSleep>();
      if (options_.trace)
        session_options.trace = [&err = streams_.err](bool sent, const protocol::Bytes& frame) {
          err << (sent ? "-> " : "<- ") << protocol::to_hex(frame) << '\n';
        };
      // The simulated transmitter in process (through its state file, when
      // it has one); any other device through its link.
      auto transport =
          device_.kind == DeviceSpec::Kind::sim ? sim_.transport() : links_.open_device(device_, environment_);
      session_.emplace(server_, std::move(transport), std::move(session_options));
    }
    return *session_;
  }
  // Identifies the device (command 0); values are read where an action
  // needs them, each once in the run.
  // A device of another revision than the server describes is refused here,
  // before anything is written.
  void connect() override {
    session().connect();
    check_device_revision(session(), server_);
  }
  // Identifies the device and reads the configuration (the upload menu),
  // with a progress line on a terminal.
  void upload_configuration() {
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
  // Numbers are typed with a decimal comma in the language chosen.
  bool decimal_comma() const { return tolvis::session::uses_decimal_comma(language_); }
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

std::string failure_text(const std::exception& e) {
  // The host's own failures carry "tolvis" as their source already.
  if (const auto* error = dynamic_cast<const host::Error*>(&e); error && error->source() == "tolvis")
    return error->description();
  return e.what();
}

// Sets host values from VARIABLE=VALUE, each parsed by its variable's type.
void set_host_values(const hostlib::Model& model, const std::vector<std::string>& assignments) {
  for (const auto& assignment : assignments) {
    const auto [name, text] = split_assignment(assignment);
    auto& variable = variable_named(model, name);
    variable.SetValue(parse_value(variable, text));
  }
}

// --- subcommands

int show_info(Host& host) {
  auto& out = host.streams().out;
  auto& info = *host.server().kernel_information;
  const auto model = registered_model(host.server());
  auto icon = [](const host::Ptr<host::IPicture>& picture) {
    if (!picture) return std::string("none");
    return std::to_string(picture->Width()) + " x " + std::to_string(picture->Height()) + " pixels, " +
           std::to_string(picture->BitsPerPixel()) + " bits per pixel";
  };
  const auto help_file = info.ExternalHelpFile();
  out << "Device:            " << info.DeviceName() << '\n'
      << "Description:       " << info.DeviceDescription() << '\n'
      << "Manufacturer:      " << info.ManufacturerName() << '\n'
      << "Server:            " << info.ServerName() << '\n'
      << "Path:              " << info.ServerPath()
      << '\n'
      // Quoted: the version's leading blank is part of it.
      << "Local version:     \"" << info.GetLocalVersion() << "\"\n"
      << "Device icon:       " << icon(info.DeviceIcon()) << '\n'
      << "Manufacturer icon: " << icon(info.ManufacturerIcon()) << '\n'
      << "Help file:         " << (help_file.empty() ? "none" : help_file) << '\n'
      << "Standard menu entries:\n";
  // Ids beyond 12 name nothing; the server does not range-check them.
  for (std::int32_t id = 1; id <= 12; ++id) {
    const auto name = info.StdMenuEntry(id);
    if (name.empty()) continue;
    out << "  " << (id < 10 ? " " : "") << id << "  " << name;
    if (!model.component_model->item_table->find(name, host::kind_menu)) out << "  (no menu of this name)";
    out << '\n';
  }
  return exit_ok;
}

int dump(Host& host, const std::vector<std::string>& assignments) {
  const auto model = registered_model(host.server());
  set_host_values(model, assignments);
  tolvis::session::build_every_item(model);
  host.streams().out << tolvis::session::json_text(
                            tolvis::session::dump_model(model, host.server().kernel_information.get()))
                     << '\n';
  return exit_ok;
}

// A named menu reads what it shows; without a name, the configuration is
// uploaded first and the root menu shown.
int menu(Host& host, const std::string& name, bool whole_configuration, bool json = false) {
  auto& session = host.session();
  menu_named(session.model(), name);
  if (whole_configuration)
    host.upload_configuration();
  else
    host.connect();
  if (json) {
    host.streams().out << menu_json(session, name, host.uploaded()).dump(2) << '\n';
    return exit_ok;
  }
  // The values shown, by the fewest commands; what cannot be read is shown
  // with its reason.
  session.upload(shown_variables(session.model(), name, host.language()));
  print_menu_tree(host.streams().out, session.model(), name, host.language(), live_values(session));
  return exit_ok;
}

int read(Host& host, const std::vector<std::string>& names, bool json) {
  auto& session = host.session();
  for (const auto& name : names)
    if (!is_readable(variable_named(session.model(), name)))
      throw UserError(name + " is write only: the device does not tell its value");
  host.connect();
  auto values = nlohmann::ordered_json::array();
  bool in_question = false;
  for (const auto& name : names) {
    session.read_for_display(name);
    // The device status of the reply that brought the value, beside it.
    const auto status = session.freshness(name).device_status.value_or(0);
    in_question = in_question || status_questions_values(status);
    if (json)
      values.push_back(with_device_status(read_value_json(session, name), session.freshness(name).device_status));
    else
      host.streams().out << name << " = " << session.show(name) << device_status_note(status) << '\n';
  }
  if (json) host.streams().out << nlohmann::ordered_json{{"values", std::move(values)}}.dump(2) << '\n';
  return in_question ? exit_device_status : exit_ok;
}

int write(Host& host, const std::vector<std::string>& assignments) {
  auto& session = host.session();
  // Every assignment is checked before the first is written, so that a typing
  // error further on does not leave the device half changed.
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& assignment : assignments) {
    auto [name, text] = split_assignment(assignment);
    const auto& variable = variable_named(session.model(), name);
    if (!is_writable(variable)) throw UserError(name + " is read only");
    if (is_floating(variable)) text = with_decimal_point(text, host.decimal_comma());
    parse_value(variable, text);
    values.emplace_back(std::move(name), std::move(text));
  }
  host.connect();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& [name, text] = values[i];
    try {
      if (!write_and_report(host.streams().out, session, name, text))
        throw UserError(name + " was refused by the device");
    } catch (const std::exception& e) {
      if (i == 0) throw;
      std::string written;
      for (std::size_t j = 0; j < i; ++j) written += (j ? ", " : "") + values[j].first;
      throw UserError(failure_text(e) + " (written before: " + written + ")");
    }
  }
  return exit_ok;
}

int run(Host& host, const std::string& method, const std::optional<std::string>& answers) {
  auto& session = host.session();
  method_named(session.model(), method);
  if (tolvis::session::is_download_hook(method))
    throw UserError("method " + method +
                    " is a download hook: it releases and restores the device's write protection around a download "
                    "and runs only inside one; nothing was sent");
  auto& out = host.streams().out;
  std::optional<ScriptedUi> scripted;
  if (answers) scripted.emplace(parse_answers(*answers), out, host.decimal_comma());
  TerminalUi terminal(host.streams().in, out, host.input_wait(), host.decimal_comma());
  host.connect();
  const auto outcome = run_interruptible(session, method,
                                         scripted ? static_cast<hostlib::MethodUi&>(*scripted) : terminal,
                                         host.streams().in, host.streams().err);
  out << std::flush;
  if (const auto code = interrupted_exit(outcome, method, host.streams().err)) return *code;
  if (scripted && scripted->error()) throw UserError("the answers do not fit the method: " + *scripted->error());
  using End = tolvis::session::MethodOutcome::End;
  if (outcome.end == End::refused) throw UserError("method " + method + " refused: " + outcome.reason);
  if (outcome.end == End::failed) throw UserError("method " + method + " did not complete: " + outcome.reason);
  if (scripted && scripted->ran_out())
    throw UserError("method " + method + " failed: the answers ran out at \"" + *scripted->ran_out() +
                    "\" (the method was aborted)");
  if (scripted && scripted->unused() > 0)
    throw UserError("method " + method + " ended with " + std::to_string(scripted->unused()) +
                    " answer(s) left over: the answers do not fit the method");
  out << "method " << method << (outcome.end == End::aborted ? " aborted by the user\n" : " completed\n");
  return exit_ok;
}

// The index variables of the command's requests that the host holds no
// value of: the layout of the items they select cannot be made.
std::vector<std::string> unset_index_variables(DeviceSession& session, std::int32_t number) {
  std::vector<std::string> unset;
  // A new object each time: held for the walk.
  const auto description = session.describe_command(number);
  const auto* command = dynamic_cast<const hostlib::Command*>(description.get());
  if (!command) return unset;
  for (const auto& t : command->transactions->items) {
    const auto* transaction = dynamic_cast<const hostlib::Transaction*>(t.get());
    const auto* request =
        transaction ? dynamic_cast<const hostlib::DataItemList*>(transaction->request.get()) : nullptr;
    if (!request) continue;
    for (const auto& i : request->items) {
      const auto* item = dynamic_cast<const hostlib::DataItem*>(i.get());
      const auto* ref = item && item->index ? dynamic_cast<const hostlib::ItemRef*>(item->ref.get()) : nullptr;
      if (ref && variable_named(session.model(), ref->name).value.is_empty() &&
          std::find(unset.begin(), unset.end(), ref->name) == unset.end())
        unset.push_back(ref->name);
    }
  }
  return unset;
}

// The layout of the command as the server builds it with the host's values
// now; when it cannot be made for want of an index value, the error says so.
tolvis::codec::CommandLayout layout_now(DeviceSession& session, std::int32_t number) {
  try {
    return session.layout(number);
  } catch (const tolvis::session::SessionError& e) {
    const auto unset = unset_index_variables(session, number);
    if (unset.empty()) throw;
    throw UserError(std::string(e.what()) + "\n(the command's items follow " + unset.front() +
                    ", which has no value yet: give one with --set " + unset.front() + "=N)");
  }
}

int frame(Host& host, const std::string& command_name, std::optional<std::int32_t> transaction,
          const std::vector<std::string>& assignments) {
  auto& session = host.session();
  auto& out = host.streams().out;
  const auto& command = command_named(session.model(), command_name);
  const auto number = command.number.value_or(-1);
  set_host_values(session.model(), assignments);
  auto layout = layout_now(session, number);
  if (transaction && !layout.transaction(*transaction)) {
    std::string known;
    for (const auto& t : layout.transactions) known += (known.empty() ? "" : ", ") + std::to_string(t.number);
    throw UserError("command " + std::to_string(number) + " has no transaction " + std::to_string(*transaction) +
                    " (it has " + (known.empty() ? "none" : known) + ")");
  }
  host.connect();
  // The request's values that the host does not hold yet come from the
  // device; what was asked for stays as given.
  for (const auto& t : layout.transactions)
    for (const auto& field : t.request.fields)
      if (!field.is_constant() && variable_named(session.model(), field.variable).value.is_empty()) try {
          session.read(field.variable);
        } catch (const tolvis::session::SessionError&) {
          // request_frame names what is missing.
        }
  set_host_values(session.model(), assignments);
  layout = layout_now(session, number);
  const char* operation = layout.operation == host::operation_read    ? "read"
                          : layout.operation == host::operation_write ? "write"
                                                                      : "command";
  // Every request frame is built before anything is printed: a frame that
  // cannot be made fails the run whole, saying what to give.
  std::vector<protocol::Bytes> frames;
  for (const auto& t : layout.transactions) {
    if (transaction && t.number != *transaction) continue;
    try {
      frames.push_back(session.request_frame(number, t.number));
    } catch (const tolvis::session::SessionError& e) {
      std::string unset;
      for (const auto& field : t.request.fields)
        if (!field.variable.empty() && variable_named(session.model(), field.variable).value.is_empty() &&
            unset.find(" --set " + field.variable + "=") == std::string::npos)
          unset += " --set " + field.variable + "=VALUE";
      if (unset.empty()) throw;
      throw UserError(std::string(e.what()) + "\n(the request carries values the device did not give: add" + unset +
                      ")");
    }
  }
  out << "Command " << number << " " << command.name() << " (" << operation << ")\n";
  std::size_t next = 0;
  for (const auto& t : layout.transactions) {
    if (transaction && t.number != *transaction) continue;
    out << "Transaction " << t.number << '\n';
    print_frame_layout(out, "request", t.request);
    print_frame_layout(out, "reply", t.reply);
    out << "  request frame: " << protocol::to_hex(frames[next++]) << '\n';
  }
  return exit_ok;
}

// --- the command line

CLI::Validator device_check() {
  return CLI::Validator(
      [](const std::string& device) { return device_problem(device); },
      "sim|sim:FILE|hart-ip://HOST[:PORT]|hart-ip+tcp://HOST[:PORT]|serial:PATH");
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

}  // namespace

int run_tolvis(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const Environment& environment) {
  CLI::App app(
      "A host for the Orvatek Tensivo M device description server: loads the server object, builds "
      "the device model from it and works with the transmitter.\nWithout a subcommand it starts an "
      "interactive session on a terminal, and shows the root menu otherwise.",
      "tolvis");
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    return "tolvis: " + std::string(e.what()) + "\nRun '" + failed->get_name() + " --help' for the usage.\n";
  });
  GlobalOptions options;
  app.add_option("--server", options.server, "the server object to load")->capture_default_str();
  app.add_option("--device", options.device,
                 "the device to work with: 'sim' (the built-in simulated transmitter, new for this run), "
                 "'sim:FILE' (the simulated transmitter whose state FILE keeps from run to run), "
                 "'hart-ip://HOST[:PORT]' (UDP) or 'hart-ip+tcp://HOST[:PORT]' (port " +
                     std::to_string(protocol::hart_ip::default_port) + " by default), "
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

  auto* info_command = app.add_subcommand("info", "what the server says about itself (KernelInformation)");

  std::vector<std::string> sets;
  auto* dump_command = app.add_subcommand("dump", "the whole model as JSON, every item built once; needs no device");
  dump_command->add_option("--set", sets, "set a host value first, e.g. variable_array_index=116")
      ->type_name("VARIABLE=VALUE");

  std::string menu_name = default_menu;
  auto* menu_command = app.add_subcommand("menu", "a menu tree with the device's current values");
  menu_command->add_option("NAME", menu_name, "the menu")->capture_default_str();
  bool json = false;
  menu_command->add_flag("--json", json, "as JSON (the shape is in the README)");

  std::vector<std::string> read_names;
  auto* read_command = app.add_subcommand("read", "read variables from the device");
  read_command->add_option("VARIABLE", read_names, "the variables")->required();
  read_command->add_flag("--json", json, "as JSON (the shape is in the README)");

  std::vector<std::string> assignments;
  auto* write_command =
      app.add_subcommand("write", "write variables to the device, then show what the device holds now");
  write_command->add_option("ASSIGNMENT", assignments, "VARIABLE=VALUE")->required()->type_name("VARIABLE=VALUE");

  std::string method;
  std::optional<std::string> answers;
  auto* run_command = app.add_subcommand(
      "run",
      "run a method; its dialogs ask in the terminal. Exit code 0: the method completed or the user aborted it; "
      "1: the device refused or did not answer, or the answers ran out, were left over or did not fit");
  run_command->add_option("METHOD", method, "the method")->required();
  run_command->add_option("--answers", answers,
                          "answer the dialogs from this list instead: an option number, a value, ok, cancel or "
                          "abort, separated by ',' or, when a value has a decimal comma (--lang de, fr), by ';' "
                          "(e.g. 0,abort); a timed display takes ok or abort too; when the list runs out, abort");

  std::string command_name;
  std::optional<std::int32_t> transaction;
  auto* frame_command =
      app.add_subcommand("frame", "a command's request and reply layouts and the request frame in hex");
  frame_command->add_option("COMMAND", command_name, "the command, by number or name")->required();
  frame_command->add_option("--trans", transaction, "only this transaction");
  std::vector<std::string> frame_sets;
  frame_command->add_option("--set", frame_sets, "set a host value first, e.g. variable_array_index=1")
      ->type_name("VARIABLE=VALUE");

  const LinkCommands link_commands(app);
  ConfigCommands config(app);
  Subcommands views;
  add_list_subcommands(app, views);
  add_status_subcommand(app, views);
  add_report_subcommand(app, views);
  add_trend_subcommand(app, views);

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
    host.emplace(options, environment, Streams{in, out, err}, link_commands);
    code = [&] {
      if (*info_command) return show_info(*host);
      ConfigHost config_host{
          host->server(),         host->language(), out, err, [&]() -> DeviceSession& { return host->session(); },
          host->upload_progress()};
      if (const auto config_code = config.run(config_host)) return *config_code;
      if (config.offline()) {
        if (*dump_command) return config.dump(config_host, sets);
        if (*menu_command)
          return config.menu(config_host, menu_command->count("NAME") ? std::optional(menu_name) : std::nullopt);
        if (*read_command) return config.read(config_host, read_names);
        if (*write_command) return config.write(config_host, assignments);
        if (app.get_subcommands().empty()) return config.menu(config_host, std::nullopt);
        err << "tolvis: --offline works with menu, read, write, dump and compare\n";
        return exit_usage;
      }
      if (const auto link_code = host->run_links(link_commands)) return *link_code;
      if (*dump_command) return dump(*host, sets);
      if (*menu_command) return menu(*host, menu_name, menu_command->count("NAME") == 0, json);
      if (*read_command) return read(*host, read_names, json);
      if (*write_command) return write(*host, assignments);
      if (*run_command) return run(*host, method, answers);
      if (*frame_command) return frame(*host, command_name, transaction, frame_sets);
      for (const auto& [command, run_view] : views.added)
        if (*command) return run_view(*host);
      if (environment.terminal) {
        auto& session = host->session();
        host->upload_configuration();
        run_interactive(session, default_menu, in, out, host->input_wait());
        return exit_ok;
      }
      return menu(*host, default_menu, true);
    }();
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
