// Hosting the server's methods: the method runtime installed once on the
// model, each run with its own user and its own working values; the
// method's exchanges go to the device link that the host hands in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hostlib/method_runtime.h"
#include "platform/hostlib/model.h"
#include "tolvis/session/device_line.h"

namespace tolvis::session {

// How a method run ended.
struct MethodOutcome {
  enum class End {
    completed,  // ran to its end
    aborted,    // the user aborted it (some methods end only so)
    refused,    // the device refused an exchange of the run (a response code)
    // no usable answer to an exchange (none, or a damaged one): for a write
    // or command, whether the device carried it out is unknown
    failed,
    interrupted,  // a signal (MethodRunOptions::interrupted) ended it through its abort path
  };
  End end = End::completed;
  std::string reason;  // refused, failed: which command and what the device said or what went wrong
  // interrupted: what the device refused or did not answer on the abort
  // path (empty when it went through)
  std::string abort_path_failure;
  // failed: the command of the run that went out once without a readable
  // answer (a write or command the device may have carried out); only a
  // read-back can tell what the device holds.
  std::optional<std::int32_t> outcome_unknown;
};

struct MethodRunOptions {
  // The download hooks (__NDQ__init_download, __NDQ__pre_download,
  // __NDQ__post_download) release and restore the device's write protection
  // around a download; only a download may run them.
  bool download_hooks = false;
  // Asked after each exchange and around each dialog; true: the run is
  // interrupted (a signal came). The method's abort path then runs at once,
  // as when the user aborts: the dialog being answered counts as aborted,
  // the abort methods' dialogs still go to the user, who decides how to
  // answer them. Unset: never.
  std::function<bool()> interrupted = {};
  // Told once, when an interruption starts the abort path.
  std::function<void()> abort_path_started = {};
};

// One of the three download hooks.
bool is_download_hook(std::string_view method);

class MethodHost;

// What a method's exchange brought, for the method runtime: the reply's
// codes and values, or how the line failed (no answer, a damaged answer, a
// communication error), each noted in `methods` for the method's outcome.
platform::hostlib::LinkReply method_reply(MethodHost& methods, std::int32_t command,
                                          const std::function<ExchangeResult()>& exchange);

class MethodHost {
 public:
  // `model` must outlive this object; `services.ui` is the host's own (each
  // run names its user).
  MethodHost(const platform::hostlib::Model& model, platform::hostlib::MethodServices services);
  ~MethodHost();
  MethodHost(const MethodHost&) = delete;
  MethodHost& operator=(const MethodHost&) = delete;

  // Runs a method to its end; dialogs go to `user`. Throws SessionError for
  // an unknown method, a download hook without `options.download_hooks`
  // (nothing is sent then), or when the run fails on the host's side.
  MethodOutcome run(const std::string& method, platform::hostlib::MethodUi& user, const MethodRunOptions& options);

  // What the run going on met on the line: an answer with a response code
  // (an error, or a warning that a method may take as a stop), or no usable
  // answer at all. The first of each is kept for the outcome.
  void note_response(std::int32_t command, std::uint8_t code, const std::string& text, bool error);
  void note_failure(std::int32_t command, const std::string& what, bool outcome_unknown = false);

 private:
  class ForwardingUi;
  class InterruptibleLink;
  // Whether the run going on has just been interrupted: the first call
  // after the signal aborts its runtime and says so; later calls are false.
  bool interruption_starts();

  const platform::hostlib::Model& model_;
  std::optional<std::string> refusal_, warning_, failure_;
  std::optional<std::int32_t> unknown_command_;
  // The run going on: its options, its Obj, and whether a signal ended it.
  const MethodRunOptions* options_ = nullptr;
  host::Ptr<host::Unknown> obj_;
  bool interrupted_ = false;
  std::shared_ptr<ForwardingUi> ui_;
  std::shared_ptr<platform::hostlib::MethodRuns> runs_;
};

}  // namespace tolvis::session
