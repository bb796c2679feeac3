#include "tolvis/session/method_host.h"

#include "host/create.h"
#include "host/error.h"
#include "tolvis/session/session_error.h"

namespace tolvis::session {

namespace hostlib = platform::hostlib;

// The method runtime is installed once; each run brings its own user.
// A dialog cut short by a signal counts as aborted, whatever the user (or the
// end of input that the signal made of it) answered.
class MethodHost::ForwardingUi final : public hostlib::MethodUi {
 public:
  explicit ForwardingUi(MethodHost& host) : host_(host) {}
  hostlib::Answer ask(const hostlib::Dialog& dialog) override {
    if (!current) throw host::Error(host::E_UNEXPECTED, "tolvis", "a dialog with no method running");
    if (host_.interruption_starts()) return hostlib::Answer::abort();
    auto answer = current->ask(dialog);
    if (host_.interruption_starts()) return hostlib::Answer::abort();
    if (answer.kind == hostlib::Answer::Kind::aborted && !host_.interrupted_) user_aborted = true;
    return answer;
  }
  hostlib::MethodUi* current = nullptr;
  bool user_aborted = false;  // in the run going on

 private:
  MethodHost& host_;
};

// The exchange that a signal came during goes through to its end (its
// answer is stored); the abort path starts right after it.
class MethodHost::InterruptibleLink final : public hostlib::DeviceLink {
 public:
  InterruptibleLink(std::shared_ptr<hostlib::DeviceLink> link, MethodHost& host)
      : link_(std::move(link)), host_(host) {}
  hostlib::LinkReply exchange(std::int16_t command, std::int16_t transaction,
                              hostlib::WorkingValues& values) override {
    auto reply = link_->exchange(command, transaction, values);
    host_.interruption_starts();
    return reply;
  }

 private:
  std::shared_ptr<hostlib::DeviceLink> link_;
  MethodHost& host_;
};

bool is_download_hook(std::string_view method) {
  return method == "__NDQ__init_download" || method == "__NDQ__pre_download" || method == "__NDQ__post_download";
}

MethodHost::MethodHost(const hostlib::Model& model, hostlib::MethodServices services)
    : model_(model), ui_(std::make_shared<ForwardingUi>(*this)) {
  services.ui = ui_;
  if (services.link) services.link = std::make_shared<InterruptibleLink>(std::move(services.link), *this);
  runs_ = hostlib::install_method_runtime(model_.kernel, std::move(services));
}

MethodHost::~MethodHost() {
  // The runtime's services point into the session; they must not outlive it.
  if (model_.component_model) model_.component_model->runtime_factory = nullptr;
}

void MethodHost::note_response(std::int32_t command, std::uint8_t code, const std::string& text, bool error) {
  auto& noted = error ? refusal_ : warning_;
  if (!noted)
    noted = "command " + std::to_string(command) + " answered " + std::to_string(code) +
            (text.empty() ? "" : " \"" + text + "\"") +
            (access_refusal_note(code).empty() ? "" : ": " + access_refusal_note(code));
}

void MethodHost::note_failure(std::int32_t command, const std::string& what, bool outcome_unknown) {
  // The session's message names the command already ("command 145 (name): ...").
  const auto named = "command " + std::to_string(command);
  if (!failure_) failure_ = what.rfind(named + " ", 0) == 0 ? what : named + ": " + what;
  if (outcome_unknown && !unknown_command_) unknown_command_ = command;
}

bool MethodHost::interruption_starts() {
  if (interrupted_ || !options_ || !options_->interrupted || !options_->interrupted()) return false;
  interrupted_ = true;
  refusal_.reset();  // from now on: what the abort path met
  failure_.reset();
  // Aborted from now on: the method's next abort test runs its abort path.
  if (const auto runtime = runs_->find(obj_)) runtime->abort();
  if (options_->abort_path_started) options_->abort_path_started();
  return true;
}

MethodOutcome MethodHost::run(const std::string& name, hostlib::MethodUi& user, const MethodRunOptions& options) {
  if (!model_.component_model->item_table->find(name, host::kind_method))
    throw SessionError("unknown method '" + name + "'");
  if (is_download_hook(name) && !options.download_hooks)
    throw SessionError("method " + name +
                       " is a download hook: it changes the device's write protection around a download and runs "
                       "only inside one; nothing was sent");
  refusal_.reset();
  warning_.reset();
  failure_.reset();
  unknown_command_.reset();
  ui_->user_aborted = false;
  interrupted_ = false;
  // A fresh Obj per run: the runtime ties one run's working values and abort
  // methods to it.
  host::Ptr<host::Unknown> obj = host::create<host::IDDMethod>();
  struct RunScope {
    MethodHost& host;
    host::Ptr<host::Unknown> obj;
    hostlib::MethodUi* previous;
    ~RunScope() {
      host.runs_->end(obj);
      host.ui_->current = previous;
      host.options_ = nullptr;
      host.obj_ = nullptr;
    }
  } scope{*this, obj, ui_->current};
  ui_->current = &user;
  options_ = &options;
  obj_ = obj;
  host::Bool16 in_abort = host::False16;
  try {
    model_.kernel->execute_method_body(name, obj, in_abort);
  } catch (const host::Error& e) {
    throw SessionError("method " + name + ": " + e.what());
  }
  const auto runtime = runs_->find(obj);
  MethodOutcome outcome;
  if (interrupted_) {
    outcome = {MethodOutcome::End::interrupted, "interrupted; its abort path ran",
               refusal_.value_or(failure_.value_or("")), {}};
  } else if (refusal_) {
    outcome = {MethodOutcome::End::refused, *refusal_, {}, {}};
  } else if (failure_) {
    outcome = {MethodOutcome::End::failed, *failure_, {}, unknown_command_};
  } else if (ui_->user_aborted) {
    outcome = {MethodOutcome::End::aborted, "aborted by the user", {}, {}};
  } else if (runtime && runtime->Aborted()) {
    outcome = {MethodOutcome::End::refused, warning_.value_or("aborted on the device's status"), {}, {}};
  }
  return outcome;
}

platform::hostlib::LinkReply method_reply(MethodHost& methods, std::int32_t command,
                                          const std::function<ExchangeResult()>& exchange) {
  platform::hostlib::LinkReply reply;
  try {
    const auto result = exchange();
    if (result.response_code != 0) methods.note_response(command, result.response_code, result.response_text, result.refused);
    reply.response_code = result.response_code;
    reply.device_status = result.device_status;
    for (const auto& [variable, value] : result.values) reply.values.emplace_back(variable, value);
  } catch (const NoAnswer& e) {
    reply.answered = false;
    methods.note_failure(command, e.what(), dynamic_cast<const UnknownOutcome*>(&e) != nullptr);
  } catch (const BadReply& e) {
    reply.answered = false;
    methods.note_failure(command, e.what());
  } catch (const CommunicationError& e) {
    reply.comm_status = e.bits;
    methods.note_failure(command, e.what());
  }
  return reply;
}

}  // namespace tolvis::session
