#include "tolvis/config/download.h"

#include "host/variables.h"
#include "tolvis/config/model_check.h"
#include "tolvis/session/value_text.h"
#include "tolvis/values/equality.h"

namespace tolvis::config {

namespace {

using tolvis::session::DeviceSession;
using tolvis::session::SessionError;

// Why the device refused a write: its response text and code, and what
// code 16 means for the user.
std::string refusal_detail(const tolvis::session::ExchangeResult& refused) {
  const auto note = tolvis::session::access_refusal_note(refused.response_code);
  return refused.response_text + " (response code " + std::to_string(refused.response_code) + ")" +
         (note.empty() ? "" : ": " + note);
}
namespace hostlib = platform::hostlib;

// A download hook asks nobody anything; a dialog all the same is aborted.
class NoUser final : public hostlib::MethodUi {
 public:
  hostlib::Answer ask(const hostlib::Dialog&) override { return hostlib::Answer::abort(); }
};

// A hook that the device refused or did not answer fails: its work (the
// lock released or put back) is not known to be done.
void run_hook(const DownloadOptions& options, DeviceSession& session, const std::string& hook) {
  if (options.run_hook) return options.run_hook(session, hook);
  NoUser nobody;
  const auto outcome = session.run_method(hook, nobody, tolvis::session::MethodRunOptions{.download_hooks = true});
  if (outcome.end != tolvis::session::MethodOutcome::End::completed)
    throw SessionError(hook + ": " + outcome.reason);
}

// Puts the lock back through the post-download hook. When the hook fails
// (refused, or its answer lost: the outcome unknown), the lock register read
// again decides: back already, or the hook once more (the device holds
// another value then, so nothing done is repeated). Returns what the user
// must know and do when the lock stays released; empty when it is back.
std::string restore_lock(const DownloadOptions& options, DeviceSession& session, const host::Value& kept) {
  const auto value = std::to_string(kept.to_integer());
  std::string why, held;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      run_hook(options, session, post_download_hook);
      return {};
    } catch (const std::exception& e) {
      why = e.what();
    }
    try {
      const auto now = session.read_again(lock_register);
      if (now.is_numeric() && now.to_integer() == kept.to_integer()) return {};
      held = "the device holds " + std::string(lock_register) + " = " + std::to_string(now.to_integer());
    } catch (const SessionError& e) {
      held = "what the device holds is unknown (" + std::string(e.what()) + ")";
      break;  // not read: nothing decides that sending again repeats nothing
    }
  }
  return "putting the device's lock back failed: " + why + "; " + held + ". Put it back with `tolvis write " +
         lock_register + "=" + value + "` (command 145, device variable " + lock_register + ")";
}


// The device holds the file's value when both go as the same bytes.
bool holds(const hostlib::Model& model, const Entry& entry, const host::Value& held) {
  const auto type_desc = model_variable(model, entry.name)->TypeSpec();
  const tolvis::codec::VariableType type{type_desc->TypeCode(), type_desc->Size()};
  return tolvis::values::same_on_wire(type, held, checked_value(model, entry));
}

// The configuration variables of the dataset, each after those it depends on.
std::vector<std::string> names_to_write(const hostlib::Model& model, const Dataset& dataset) {
  std::vector<std::string> names;
  for (const auto& entry : dataset.variables)
    if (is_configuration(model, entry.name)) names.push_back(entry.name);
  return dependency_order(model, std::move(names));
}

// Runs the init hook; the device's verdict text when it refuses the
// download. Throws SessionError when the lock value could not be read.
std::optional<std::string> init_download(DeviceSession& session, const DownloadOptions& options) {
  const auto& model = session.model();
  // The init hook sets the verdict only when the device is write-protected:
  // it starts as "continue".
  const auto verdict = model_variable(model, download_verdict);
  if (!verdict) throw SessionError("the device description has no download verdict " + std::string(download_verdict));
  verdict->SetValue(host::Value(std::int32_t{0}));
  // The init hook reads the device's lock value into this variable; emptied
  // first, so that a hook that could not read it is told apart.
  const auto lock_read = model_variable(model, lock_read_variable);
  const auto lock_kept = model_variable(model, lock_backup_variable);
  if (!lock_read || !lock_kept) throw SessionError("the device description has no lock variables");
  lock_read->SetValue(host::Value());
  try {
    run_hook(options, session, init_download_hook);
  } catch (const SessionError& e) {
    // Nothing has been released yet: the download ends here.
    throw SessionError("the device's lock value could not be read (" + std::string(e.what()) +
                       "); nothing was written");
  }
  if (const auto value = verdict->Value(); value.is_numeric() && value.to_number() == 1) {
    const auto type_desc = verdict->TypeSpec();
    auto text = type_desc ? tolvis::session::enum_text(*type_desc, 1, session.language()) : std::string();
    return text.empty() ? "the device refuses the download" : text;
  }
  // Without the lock value the post-download hook could not put it back:
  // nothing is released then.
  const auto lock_value = lock_read->Value();
  if (lock_value.is_empty())
    throw SessionError("the device's lock value could not be read (" + std::string(init_download_hook) +
                       "); nothing was written");
  // What the pre-download hook keeps for the post-download hook, kept by the
  // host too: should the pre-download hook end before it hands its values
  // over, the lock is still put back to what it was.
  lock_kept->SetValue(lock_value);
  return std::nullopt;
}

// Writes what differs (everything with `all`), in the order given, into the
// report; stops at an interruption or a failed exchange.
void write_values(DeviceSession& session, const Dataset& dataset, const std::vector<std::string>& names,
                  const DownloadOptions& options, DownloadReport& report) {
  const auto& model = session.model();
  bool stopped = false;
  for (const auto& name : names) {
    const auto& entry = *dataset.find(name);
    // Decided now, not before: a unit written before changes the numbers
    // of the values expressed in it, which the session reads again.
    if (!options.all && holds(model, entry, model_variable(model, name)->Value())) {
      ++report.unchanged;
      continue;
    }
    if (stopped || (options.interrupted && options.interrupted())) {
      if (!stopped) report.interrupted = true;
      stopped = true;
      report.writes.push_back({name, WriteOutcome::Kind::not_written, {}});
      continue;
    }
    try {
      const auto results = session.write(name, value_text(entry.value));
      if (!results.empty() && results.front().refused) {
        report.writes.push_back(
            {name, WriteOutcome::Kind::refused,
             refusal_detail(results.front())});
        continue;
      }
      report.writes.push_back({name, WriteOutcome::Kind::written, {}});
    } catch (const tolvis::session::NoAnswer& e) {
      // Sent once, its answer lost or damaged: the read-back tells.
      report.writes.push_back({name, WriteOutcome::Kind::unknown, e.what()});
      stopped = true;
    } catch (const SessionError& e) {
      // The device may be gone: nothing more is tried but putting its
      // lock back.
      report.writes.push_back({name, WriteOutcome::Kind::failed, e.what()});
      stopped = true;
    }
  }
}

// What the device holds now of what was written.
void read_back(DeviceSession& session, const Dataset& dataset, DownloadReport& report) {
  const auto& model = session.model();
  for (auto& write : report.writes) {
    const bool unknown = write.kind == WriteOutcome::Kind::unknown;
    if (write.kind != WriteOutcome::Kind::written && !unknown) continue;
    try {
      const auto now = session.read_again(write.name);
      // A lost answer to a write that the device carried out: written.
      if (unknown) write.kind = WriteOutcome::Kind::written;
      if (holds(model, *dataset.find(write.name), now)) continue;
      write.kind = WriteOutcome::Kind::differs;
      const auto unit = unit_variable(model, write.name);
      const auto unit_value = unit.empty() ? host::Value() : model_variable(model, unit)->Value();
      write.detail = shown_value(model, write.name, now,
                                 unit_value.is_numeric()
                                     ? std::optional<std::int64_t>(static_cast<std::int64_t>(unit_value.to_number()))
                                     : std::nullopt,
                                 session.language(), tolvis::session::decimal_mark(session.language()));
    } catch (const SessionError& e) {
      if (unknown) {
        write.detail += std::string("; reading it back failed too: ") + e.what();
      } else {
        write.kind = WriteOutcome::Kind::failed;
        write.detail = std::string("reading it back failed: ") + e.what();
      }
    }
  }
}

}  // namespace

bool DownloadReport::ok() const {
  if (aborted || interrupted || !failures.empty() || !post_download_ran) return false;
  for (const auto& write : writes)
    if (write.kind != WriteOutcome::Kind::written) return false;
  return true;
}

DownloadReport download(DeviceSession& session, const Dataset& dataset, const DownloadOptions& options) {
  check_dataset(dataset, session.model());
  const auto names = names_to_write(session.model(), dataset);

  // What the device holds now, before anything is written.
  session.connect();
  for (const auto& name : names) session.read(name);

  DownloadReport report;
  report.aborted = init_download(session, options);
  if (report.aborted) return report;

  // Interrupted before anything was released: nothing more to do.
  if (options.interrupted && options.interrupted()) {
    report.interrupted = true;
    return report;
  }

  // From the pre-download hook on, the post-download hook runs however the
  // writes end (the pre-download hook itself may fail after releasing).
  try {
    run_hook(options, session, pre_download_hook);
    write_values(session, dataset, names, options, report);
  } catch (...) {
    try {
      run_hook(options, session, post_download_hook);
    } catch (...) {
    }
    throw;
  }
  const auto lock_value = model_variable(session.model(), lock_backup_variable)->Value();
  if (auto failure = restore_lock(options, session, lock_value); !failure.empty())
    report.failures.push_back(std::move(failure));
  else
    report.post_download_ran = true;
  read_back(session, dataset, report);
  return report;
}

}  // namespace tolvis::config
