// `tolvis ui`: the browser workbench for technicians, served on this
// computer (tolvis/ui): the device's identity and status, the menus with
// live values, edits reviewed before they are sent.
#include <CLI/CLI.hpp>

#include <chrono>
#include <optional>

#include "tolvis/cli/model_items.h"
#include "tolvis/cli/subcommands.h"

#ifdef TOLVIS_HAS_UI
#include <spawn.h>

#include "platform/system/interrupts.h"
#include "tolvis/cli/ui_workbench.h"
#include "tolvis/ui/password_file.h"
#include "tolvis/ui/workbench_server.h"

extern char** environ;
#endif

namespace tolvis::cli {

namespace {

struct UiOptions {
  std::string listen = "127.0.0.1:8080";
  bool open = false;
  double poll = 2.0;
  std::string tls_cert, tls_key, password_file;
};

#ifdef TOLVIS_HAS_UI
// Hands the URL to the desktop's browser; the workbench serves on whether
// or not that works.
void open_in_browser(const std::string& url, std::ostream& err) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    err << "tolvis: could not start xdg-open; open the URL yourself\n";
}

// Where and how the workbench listens: refused, before the device is asked
// anything, when an address beyond this computer lacks TLS or a password,
// or when a secret's file is open to other users.
tolvis::ui::ServerOptions listen_options(const UiOptions& options) {
  tolvis::ui::ServerOptions server_options;
  try {
    std::tie(server_options.host, server_options.port) = tolvis::ui::parse_listen_address(options.listen);
    tolvis::ui::check_listen_security(
        server_options.host, {!options.tls_cert.empty(), !options.tls_key.empty(), !options.password_file.empty()});
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  if (!options.tls_cert.empty()) {
    if (const auto problem = tolvis::ui::key_file_problem(options.tls_key); !problem.empty()) throw UserError(problem);
    server_options.tls = tolvis::ui::TlsFiles{options.tls_cert, options.tls_key};
  }
  try {
    if (!options.password_file.empty())
      server_options.password_hash = tolvis::ui::read_password_file(options.password_file);
  } catch (const tolvis::ui::PasswordFileError& e) {
    throw UserError(e.what());
  }
  return server_options;
}

int ui(HostContext& host, const UiOptions& options) {
  auto server_options = listen_options(options);
  server_options.poll = std::chrono::milliseconds(static_cast<std::int64_t>(options.poll * 1000));
  // The device is identified before anything listens: a page never shows a
  // device that is not there.
  host.connect();
  auto clock = host.environment().clock;
  if (!clock)
    clock = [start = std::chrono::steady_clock::now()] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
  DeviceWorkbench workbench(host.session(), host.device_shown(), clock);
  // Ctrl-C or a request to terminate ends the serving; the signal only
  // notes it, and the server ends its streams and connections.
  platform::system::InterruptCatcher interrupt;
  std::optional<tolvis::ui::WorkbenchServer> server;
  try {
    server.emplace(workbench, server_options);
  } catch (const std::runtime_error& e) {
    throw UserError(e.what());  // the certificate or key cannot be used
  }
  const auto url = server->start();
  host.out() << "tolvis ui: open " << url << "\nCtrl-C ends\n" << std::flush;
  if (options.open) open_in_browser(url, host.err());
  server->serve_until(platform::system::InterruptCatcher::flag());
  host.out() << "tolvis ui: ended\n" << std::flush;
  return exit_ok;
}
#else
int ui(HostContext& host, const UiOptions&) {
  host.err() << "tolvis: this build has no workbench: tolvis ui needs cpp-httplib, which this build was made "
                "without (the Windows builds); use the other subcommands\n";
  return exit_failure;
}
#endif

}  // namespace

void add_ui_subcommand(CLI::App& app, Subcommands& table) {
  auto options = std::make_shared<UiOptions>();
  auto* command = app.add_subcommand(
      "ui", "a workbench in the browser: the device's identity and status, its menus with live values, edits");
  command
      ->add_option("--listen", options->listen,
                   "HOST:PORT (port 0: any free port); beyond 127.0.0.1, [::1] and localhost only with --tls-cert, "
                   "--tls-key and --password-file")
      ->capture_default_str();
  command->add_option("--tls-cert", options->tls_cert, "serve HTTPS with this certificate (PEM; chain after it)");
  command->add_option("--tls-key", options->tls_key, "the certificate's private key (PEM; chmod 600)");
  command->add_option("--password-file", options->password_file,
                      "ask for the password whose hash this file holds (one line by `openssl passwd -6`; chmod 600)");
  command->add_flag("--open", options->open, "open the page in the desktop's browser");
  command->add_option("--poll", options->poll, "seconds between reads of the header's live values")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  table.add(command, [options](HostContext& host) { return ui(host, *options); });
}

}  // namespace tolvis::cli
