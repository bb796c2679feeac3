// `tolvis run METHOD`: a method, its dialogs asked in the terminal or
// answered from --answers.
#include <CLI/CLI.hpp>

#include "tolvis/cli/dialogs.h"
#include "tolvis/cli/method_interrupts.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/cli/subcommands.h"

namespace tolvis::cli {

namespace {

struct RunOptions {
  std::string method;
  std::optional<std::string> answers;
};

// Whether the scripted answers fitted the method; throws when not.
void check_answers(const ScriptedUi& scripted, const std::string& method) {
  if (scripted.ran_out())
    throw UserError("method " + method + " failed: the answers ran out at \"" + *scripted.ran_out() +
                    "\" (the method was aborted)");
  if (scripted.unused() > 0)
    throw UserError("method " + method + " ended with " + std::to_string(scripted.unused()) +
                    " answer(s) left over: the answers do not fit the method");
}

int run(HostContext& host, const RunOptions& options) {
  const auto& method = options.method;
  auto& session = host.session();
  method_named(session.model(), method);
  if (tolvis::session::is_download_hook(method))
    throw UserError("method " + method +
                    " is a download hook: it releases and restores the device's write protection around a download "
                    "and runs only inside one; nothing was sent");
  auto& out = host.out();
  const bool decimal_comma = tolvis::session::uses_decimal_comma(host.language());
  std::optional<ScriptedUi> scripted;
  if (options.answers) scripted.emplace(parse_answers(*options.answers), out, decimal_comma);
  TerminalUi terminal(host.in(), out, host.environment().input_ready, decimal_comma);
  host.connect();
  const auto outcome = run_interruptible(
      session, method, scripted ? static_cast<platform::hostlib::MethodUi&>(*scripted) : terminal, host.in(),
      host.err());
  out << std::flush;
  if (const auto code = interrupted_exit(outcome, method, host.err())) return *code;
  if (scripted && scripted->error()) throw UserError("the answers do not fit the method: " + *scripted->error());
  using End = tolvis::session::MethodOutcome::End;
  // The reason says whether the device refused (a response code) or did not
  // answer: "refused" would be a guess for a silent device.
  if (outcome.end == End::failed && outcome.outcome_unknown) {
    host.err() << "tolvis: method " << method << " did not complete: " << outcome.reason << '\n';
    read_back_after_lost_answer(out, session, *outcome.outcome_unknown);
    return exit_failure;
  }
  if (outcome.end == End::refused || outcome.end == End::failed)
    throw UserError("method " + method + " did not complete: " + outcome.reason);
  if (scripted) check_answers(*scripted, method);
  out << "method " << method << (outcome.end == End::aborted ? " aborted by the user\n" : " completed\n");
  return exit_ok;
}

}  // namespace

void add_run_subcommand(CLI::App& app, Subcommands& table) {
  auto options = std::make_shared<RunOptions>();
  auto* command = app.add_subcommand(
      "run",
      "run a method; its dialogs ask in the terminal. Exit code 0: the method completed or the user aborted it; "
      "1: the device refused or did not answer, or the answers ran out, were left over or did not fit");
  command->add_option("METHOD", options->method, "the method")->required();
  command->add_option("--answers", options->answers,
                      "answer the dialogs from this list instead: an option number, a value, ok, cancel or "
                      "abort, separated by ',' or, when a value has a decimal comma (--lang de, fr), by ';' "
                      "(e.g. 0,abort); a timed display takes ok or abort too; when the list runs out, abort");
  table.add(command, [options](HostContext& host) { return run(host, *options); });
}

}  // namespace tolvis::cli
