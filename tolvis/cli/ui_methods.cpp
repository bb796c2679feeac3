// The workbench's methods: the method runtime's dialogs carried to the page
// and back; a page that is gone interrupts the run, which then takes its
// abort path (the loop current released, the lock put back).
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/ui_workbench.h"

namespace tolvis::cli {

namespace {

using platform::hostlib::Answer;
using platform::hostlib::Dialog;
using tolvis::ui::Json;

const char* dialog_kind(Dialog::Kind kind) {
  switch (kind) {
    case Dialog::Kind::message: return "message";
    case Dialog::Kind::select: return "select";
    case Dialog::Kind::entry: return "entry";
    case Dialog::Kind::delay: return "delay";
  }
  return "message";
}

const char* end_name(tolvis::session::MethodOutcome::End end) {
  using End = tolvis::session::MethodOutcome::End;
  switch (end) {
    case End::completed: return "completed";
    case End::aborted: return "aborted";
    case End::refused: return "refused";
    case End::failed: return "failed";
    case End::interrupted: return "interrupted";
  }
  return "failed";
}

class PageDialogs final : public platform::hostlib::MethodUi {
 public:
  explicit PageDialogs(tolvis::ui::DialogChannel& channel) : channel_(channel) {}

  Answer ask(const Dialog& dialog) override {
    const Json shown{{"kind", dialog_kind(dialog.kind)},
                     {"prompt", dialog.prompt},
                     {"options", dialog.options},
                     {"value", dialog.value},
                     {"seconds", dialog.seconds}};
    const auto answer = channel_.ask(shown);
    const auto kind = answer.value("kind", "aborted");
    if (kind == "ok") return Answer::ok();
    if (kind == "chosen" && answer.contains("option") && answer["option"].is_number_integer()) {
      const auto option = answer["option"].get<std::int64_t>();
      if (option >= 0 && option < static_cast<std::int64_t>(dialog.options.size()))
        return Answer::choose(static_cast<std::int32_t>(option));
    }
    if (kind == "entered" && answer.contains("text") && answer["text"].is_string())
      return Answer::enter(answer["text"].get<std::string>());
    if (kind == "cancelled") return Answer::cancel();
    // Anything else, a wrong option included, is no answer the method can take.
    return Answer::abort();
  }

 private:
  tolvis::ui::DialogChannel& channel_;
};

}  // namespace

Json DeviceWorkbench::run_method(const std::string& name, tolvis::ui::DialogChannel& channel) {
  try {
    method_named(session_.model(), name);
  } catch (const UserError& e) {
    throw tolvis::ui::RequestError(e.what());
  }
  PageDialogs dialogs(channel);
  tolvis::session::MethodRunOptions options;
  options.interrupted = [&channel] { return channel.abandoned(); };
  const auto outcome = session_.run_method(name, dialogs, options);
  return Json{{"end", end_name(outcome.end)},
              {"reason", outcome.reason},
              {"abort_path_failure", outcome.abort_path_failure}};
}

}  // namespace tolvis::cli
