#include "tolvis/cli/link_commands.h"

#include <charconv>
#include <condition_variable>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/system/system.h"
#include "protocol/manufacturers.h"
#include "protocol/wire.h"
#include "tolvis/cli/fleet.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/serve_access.h"
#include "tolvis/cli/serve_audit.h"
#include "tolvis/cli/trace_file.h"
#include "tolvis/links/hart_ip_server.h"
#include "tolvis/links/scan.h"
#include "tolvis/session/device_identity.h"
#include "tolvis/session/server_connection.h"

namespace tolvis::cli {

namespace links = tolvis::links;

namespace {

const std::string default_listen = "127.0.0.1:" + std::to_string(protocol::hart_ip::default_port);

// Puts the requests of several clients through to the device one at a time.
class OneAtATime final : public protocol::Transport {
 public:
  explicit OneAtATime(std::shared_ptr<Transport> device) : device_(std::move(device)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    std::lock_guard lock(mutex_);
    return device_->transact(request);
  }
  protocol::Framing framing() const override { return device_->framing(); }

 private:
  std::shared_ptr<Transport> device_;
  std::mutex mutex_;
};

// Shows every frame sent (->) and received (<-).
class Traced final : public protocol::Transport {
 public:
  Traced(std::shared_ptr<Transport> link, std::ostream& err) : link_(std::move(link)), err_(err) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    err_ << "-> " << protocol::to_hex(request) << '\n';
    auto answer = link_->transact(request);
    if (!answer.empty()) err_ << "<- " << protocol::to_hex(answer) << '\n';
    return answer;
  }
  protocol::Framing framing() const override { return link_->framing(); }

 private:
  std::shared_ptr<Transport> link_;
  std::ostream& err_;
};

// HOST:PORT or [IPv6]:PORT; port 0 asks for a free one.
std::pair<std::string, std::uint16_t> parse_listen(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UserError("--listen '" + text + "' is not HOST:PORT (e.g. " + default_listen + ")");
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port = text.substr(colon + 1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535)
    throw UserError("--listen '" + text + "' has a port that is not 0 to 65535");
  return {host, static_cast<std::uint16_t>(value)};
}

}  // namespace

struct LinkCommands::Options {
  // Global: the links' options.
  bool self_keying = false;
  std::optional<int> timeout_ms;
  std::optional<std::string> trace_file;
  std::optional<std::string> psk_file;
  std::optional<int> address;
  // scan
  CLI::App* scan = nullptr;
  bool all = false;
  // serve
  CLI::App* serve = nullptr;
  std::string listen = default_listen;
  std::optional<std::string> serial;
  std::size_t max_sessions = 8;
  bool insecure = false;
  bool read_only = false;
  std::optional<std::string> audit;
  bool audit_all = false;
  std::optional<std::string> fleet;
  std::uint32_t fleet_seed = 1;
  // audit
  CLI::App* audit_log = nullptr;
  bool json = false;
};

LinkCommands::LinkCommands(CLI::App& app) : options_(std::make_shared<Options>()) {
  auto& o = *options_;
  app.add_flag("--self-keying", o.self_keying, "serial links: the modem keys its carrier itself (RTS is left alone)");
  app.add_option("--timeout", o.timeout_ms,
                 "how long to wait for the device's answer, in ms (HART-IP " +
                     std::to_string(links::default_hart_ip_reply_timeout.count()) + ", serial " +
                     std::to_string(links::default_serial_reply_timeout.count()) + " by default)")
      ->check(CLI::Range(1, 600000));
  app.add_option("--trace-file", o.trace_file,
                 "write every message of the run to this pcapng capture (HART-IP, for Wireshark and tshark)");
  app.add_option("--psk-file", o.psk_file,
                 "the key file of HART-IP version 2 (one line IDENTITY:KEY, the key in hex, at least 16 bytes, "
                 "mode 600): for --device hart-ips://... and for serve");
  app.add_option("--address", o.address,
                 "the device's polling address, 0 to " + std::to_string(protocol::max_polling_address) +
                     " (0 by default; scan: only this one)")
      ->check(CLI::Range(0, static_cast<int>(protocol::max_polling_address)));

  o.scan = app.add_subcommand("scan", "list the devices that answer on the link, polling addresses 0 to 15");
  o.scan->add_flag("--all", o.all, "poll addresses 0 to 63");
  o.audit_log = app.add_subcommand("audit", "list the sessions a HART-IP server keeps in its audit log");
  o.audit_log->add_flag("--json", o.json, "as JSON");

  o.serve = app.add_subcommand(
      "serve", "make the device reachable over HART-IP (UDP and TCP) or as a slave on a serial line; Ctrl-C ends");
  o.serve->add_option("--listen", o.listen,
                      "HOST:PORT to listen on (port 0: a free one); only a loopback address (127.0.0.0/8, ::1) "
                      "without --insecure")
      ->capture_default_str();
  o.serve->add_flag("--insecure", o.insecure,
                    "listen on an address other than loopback without a key file: anyone who can reach it can "
                    "change the device");
  o.serve->add_flag("--read-only", o.read_only,
                    "put through only the commands that read (the universal reads and those the description marks "
                    "as reads); the others are answered with response code 16, access restricted");
  auto* audit = o.serve->add_option("--audit", o.audit,
                                    "append one JSON line per request that may change the device to this file "
                                    "(time, client, session, command, response code)");
  o.serve->add_flag("--audit-all", o.audit_all, "with --audit: a line for every request, reads too")->needs(audit);
  o.serve->add_option("--serial", o.serial,
                      "serve as a slave on this serial port instead (with --listen as well: both)");
  o.serve->add_option("--max-sessions", o.max_sessions, "HART-IP sessions at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  o.serve->add_option("--fleet", o.fleet,
                      "serve simulated HART-IP gateways instead of the device: N devices behind one gateway, or GxN "
                      "(G gateways of N devices each, on consecutive ports from the --listen port)");
  o.serve->add_option("--fleet-seed", o.fleet_seed, "the pattern of the fleet's pressures (gateway g takes seed + g)")
      ->capture_default_str();
}

std::uint8_t LinkCommands::polling_address() const {
  return static_cast<std::uint8_t>(options_->address.value_or(0));
}

std::optional<std::chrono::milliseconds> LinkCommands::reply_timeout(const Environment& environment) const {
  if (environment.link_timeout.count() > 0) return environment.link_timeout;
  if (options_->timeout_ms) return std::chrono::milliseconds(*options_->timeout_ms);
  return std::nullopt;
}

std::shared_ptr<protocol::Transport> LinkCommands::open_device(const DeviceSpec& device,
                                                               const Environment& environment, std::ostream& err,
                                                               std::shared_ptr<protocol::Transport> simulated) const {
  LinkOptions link;
  link.sim_device = environment.device;
  link.serial.rts_keying = !options_->self_keying;
  if (options_->timeout_ms) {
    // The session initiate waits as long as any answer.
    link.hart_ip.reply_timeout = link.hart_ip.connect_timeout = std::chrono::milliseconds(*options_->timeout_ms);
    link.serial.reply_timeout = std::chrono::milliseconds(*options_->timeout_ms);
  }
  if (environment.line_quiet_time) link.serial.quiet_time = *environment.line_quiet_time;
  if (environment.link_timeout.count() > 0) {
    link.hart_ip.reply_timeout = link.hart_ip.connect_timeout = environment.link_timeout;
    link.serial.reply_timeout = environment.link_timeout;
  }
  // The key goes to a secure device only: a plaintext one never sees it.
  if (device.kind == DeviceSpec::Kind::hart_ip && device.secure && options_->psk_file)
    link.hart_ip.psk = links::read_psk_file(*options_->psk_file);
  std::shared_ptr<TraceFile> trace;
  const auto trace_name = trace_link(device);
  if (options_->trace_file) trace = std::make_shared<TraceFile>(*options_->trace_file, err);
  // A HART-IP link traces its messages whole (session initiate and close,
  // keep-alives); the others their frames.
  if (trace && device.kind == DeviceSpec::Kind::hart_ip)
    link.hart_ip.on_message = [trace, trace_name](bool sent, const protocol::Bytes& message) {
      trace->message(trace_name, sent, message);
    };
  auto opened = simulated ? simulated : open_link(device, link);
  // A HART-IP session is initiated before any frame goes out, so that a
  // server that refuses it is told as such and no request shows in a trace.
  if (auto client = std::dynamic_pointer_cast<links::HartIpClient>(opened)) client->open();
  if (trace && device.kind != DeviceSpec::Kind::hart_ip) opened = traced_frames(opened, trace, trace_name);
  return opened;
}

namespace {

std::string hex_code(unsigned value, int digits) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << value;
  return s.str();
}

void print_found(std::ostream& out, const links::ScanEntry& entry, const tolvis::session::DescribedDevice& described) {
  out << std::left << std::setw(8) << static_cast<int>(entry.polling_address);
  if (!entry.identity) {
    out << "answered, but unreadable: " << entry.unreadable << '\n';
    return;
  }
  const auto& id = *entry.identity;
  out << std::setw(10) << entry.tag.value_or("(none)") << std::setw(24) << protocol::manufacturer_text(id.manufacturer)
      << std::setw(13) << hex_code(id.device_type, id.universal_revision >= 7 ? 4 : 2) << std::setw(11)
      << static_cast<int>(id.universal_revision) << std::setw(11) << static_cast<int>(id.device_revision)
      << std::setw(11) << hex_code(id.device_id, 6) << (described.covers(id) ? "yes" : "no") << '\n';
}

int scan(const LinkRun& context, std::shared_ptr<protocol::Transport> link, std::uint8_t first, std::uint8_t last) {
  const auto server = tolvis::session::connect_server(context.server_file);
  const auto described =
      tolvis::session::described_device(tolvis::session::registered_model(server), tolvis::session::Language::en,
                                        tolvis::session::server_name(server));
  if (context.trace) link = std::make_shared<Traced>(link, context.err);
  const auto found = links::scan(*link, first, last);
  if (found.empty()) {
    context.err << "tolvis: nothing answered at polling address" << (first == last ? " " : "es ")
                << static_cast<int>(first) << (first == last ? "" : " to " + std::to_string(last)) << " of "
                << context.device.shown << '\n';
    return exit_failure;
  }
  auto& out = context.out;
  out << std::left << std::setw(8) << "Address" << std::setw(10) << "Tag" << std::setw(24) << "Manufacturer"
      << std::setw(13) << "Device type" << std::setw(11) << "Universal" << std::setw(11) << "Revision"
      << std::setw(11) << "Device id" << "Described\n";
  for (const auto& entry : found) print_found(out, entry, described);
  const bool any_identified = std::any_of(found.begin(), found.end(), [](const auto& e) { return e.identity.has_value(); });
  if (!any_identified)
    context.err << "tolvis: devices answered, but none of them could be identified\n";
  return any_identified ? exit_ok : exit_failure;
}

}  // namespace

std::optional<int> LinkCommands::run(const LinkRun& context) const {
  const auto& o = *options_;
  const auto device_link = [&] {
    return open_device(context.device, context.environment, context.err, context.device_link);
  };
  if (*o.scan) {
    if (o.address) return scan(context, device_link(), polling_address(), polling_address());
    return scan(context, device_link(), 0, o.all ? protocol::max_polling_address : 15);
  }
  if (*o.audit_log) return print_audit_log(context, device_link(), o.json);
  if (!*o.serve) return std::nullopt;
  if (o.fleet) {
    if (o.serial) throw UserError("--fleet serves over HART-IP only, not with --serial");
    return serve(context, nullptr);  // the gateways stand for the device
  }
  return serve(context, device_link());
}

links::HartIpServerOptions LinkCommands::hart_ip_options(const LinkRun& context,
                                                         std::function<void(const std::string&)> log) const {
  const auto& o = *options_;
  const auto [host, port] = parse_listen(o.listen);
  links::HartIpServerOptions server_options;
  if (o.psk_file && !links::hart_ip_security_built()) throw UserError("serve: " + links::no_security_text());
  if (o.psk_file) server_options.psk = links::read_psk_file(*o.psk_file);
  listen_warning(host, port, o.insecure, o.psk_file.has_value());  // refuses before anything listens
  server_options.host = host;
  server_options.port = port;
  server_options.max_sessions = o.max_sessions;
  if (o.read_only || o.audit) {
    auto readable = readable_commands(context.server_file);
    if (o.audit) {
      auto trail = std::make_shared<AuditTrail>(*o.audit, o.audit_all ? std::set<std::uint16_t>{} : readable,
                                                description_decoder(context.server_file));
      server_options.on_pdu = [trail](const links::PduRecord& pdu) { trail->record(pdu); };
    }
    if (o.read_only) server_options.readable_commands = std::move(readable);
  }
  server_options.log = log;
  return server_options;
}

int LinkCommands::serve(const LinkRun& context, std::shared_ptr<protocol::Transport> device_link) const {
  const auto& o = *options_;
  // Ctrl-C, a request to terminate, a server that ends or the environment
  // ends the serving; the signal handler only notes it, and this thread
  // looks at the note at least every tenth of a second.
  platform::system::InterruptCatcher interrupt;
  std::mutex stop_mutex;
  std::condition_variable stop_changed;
  bool stop = false;
  const auto request_stop = [&] {
    {
      std::lock_guard lock(stop_mutex);
      stop = true;
    }
    stop_changed.notify_all();
  };

  auto& out = context.out;
  auto& err = context.err;
  std::mutex log_mutex;
  auto log = [&](const std::string& text) {
    std::lock_guard lock(log_mutex);
    err << "serve: " << text << '\n';
  };
  // One device, one request at a time, whichever link brings it.
  const std::shared_ptr<protocol::Transport> device =
      device_link ? std::make_shared<OneAtATime>(std::move(device_link)) : nullptr;
  const auto ip = serve_over_ip(context, device, log);
  std::optional<links::SerialServer> serial;
  if (o.serial) {
    links::SerialOptions serial_options;
    serial_options.rts_keying = !o.self_keying;
    serial.emplace(*o.serial, device, serial_options, log);
    out << "serving " << context.device.shown << " as a slave on the serial port " << *o.serial << '\n';
  }
  out << "Ctrl-C ends\n" << std::flush;

  std::mutex failure_mutex;
  std::string failure;
  auto serve_on = [&](auto& server) {
    try {
      server.run();
    } catch (const std::exception& e) {
      std::lock_guard lock(failure_mutex);
      failure = e.what();
    }
    request_stop();
  };
  std::vector<std::thread> threads;
  for (const auto& server : ip) threads.emplace_back([&, s = server.get()] { serve_on(*s); });
  if (serial) threads.emplace_back([&] { serve_on(*serial); });
  if (context.environment.serving) context.environment.serving(ip.empty() ? 0 : ip.front()->port(), request_stop);

  {
    std::unique_lock lock(stop_mutex);
    while (!stop && !platform::system::InterruptCatcher::requested())
      stop_changed.wait_for(lock, std::chrono::milliseconds(100));
  }
  for (const auto& server : ip) server->stop();
  if (serial) serial->stop();
  for (auto& thread : threads) thread.join();
  if (!failure.empty()) {
    err << "tolvis: serve: " << failure << '\n';
    return exit_failure;
  }
  out << "stopped, sessions closed\n";
  return exit_ok;
}

std::vector<std::unique_ptr<links::HartIpServer>> LinkCommands::serve_over_ip(
    const LinkRun& context, const std::shared_ptr<protocol::Transport>& device,
    const std::function<void(const std::string&)>& log) const {
  const auto& o = *options_;
  if (o.serial && o.serve->count("--listen") == 0) return {};
  const auto server_options = hart_ip_options(context, log);
  const bool keyed = o.psk_file.has_value();
  std::vector<std::unique_ptr<links::HartIpServer>> servers;
  if (o.fleet) {
    const auto clock = context.environment.clock ? sim::Clock(context.environment.clock) : sim::steady_clock();
    servers = serve_fleet(parse_fleet(*o.fleet), o.fleet_seed, clock, server_options, context.out);
  } else {
    servers.push_back(std::make_unique<links::HartIpServer>(device, server_options));
    const auto how = keyed ? " (TLS over TCP and DTLS over UDP with the key file's key; version 1 refused"
                           : " (UDP and TCP";
    context.out << "serving " << context.device.shown << " over HART-IP" << (keyed ? " version 2" : "") << " on "
                << shown_address(server_options.host, servers.back()->port()) << how << ", at most "
                << o.max_sessions << " sessions" << (o.read_only ? ", read-only" : "") << ")\n";
  }
  for (const auto& server : servers)
    if (const auto warning = listen_warning(server_options.host, server->port(), o.insecure, keyed)) log(*warning);
  return servers;
}

}  // namespace tolvis::cli
