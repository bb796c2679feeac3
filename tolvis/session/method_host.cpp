#include "tolvis/session/method_host.h"

#include "host/create.h"
#include "host/error.h"
#include "tolvis/session/session_error.h"

namespace tolvis::session {

namespace hostlib = platform::hostlib;

// The method runtime is installed once; each run brings its own user.
class MethodHost::ForwardingUi final : public hostlib::MethodUi {
 public:
  hostlib::Answer ask(const hostlib::Dialog& dialog) override {
    if (!current) throw host::Error(host::E_UNEXPECTED, "tolvis", "a dialog with no method running");
    return current->ask(dialog);
  }
  hostlib::MethodUi* current = nullptr;
};

MethodHost::MethodHost(const hostlib::Model& model, hostlib::MethodServices services)
    : model_(model), ui_(std::make_shared<ForwardingUi>()) {
  services.ui = ui_;
  runs_ = hostlib::install_method_runtime(model_.kernel, std::move(services));
}

MethodHost::~MethodHost() {
  // The runtime's services point into the session; they must not outlive it.
  if (model_.component_model) model_.component_model->runtime_factory = nullptr;
}

void MethodHost::run(const std::string& name, hostlib::MethodUi& user) {
  if (!model_.component_model->item_table->find(name, host::kind_method))
    throw SessionError("unknown method '" + name + "'");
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
    }
  } scope{*this, obj, ui_->current};
  ui_->current = &user;
  host::Bool16 in_abort = host::False16;
  try {
    model_.kernel->data_model()->ExecuteMethodBody(model_.kernel, model_.component_model, name, obj, in_abort);
  } catch (const host::Error& e) {
    throw SessionError("method " + name + ": " + e.what());
  }
}

}  // namespace tolvis::session
