#include "platform/hostlib/method_runtime.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include "platform/format/display_format.h"
#include "platform/format/language.h"
#include "platform/format/text.h"
#include "platform/hostlib/commands.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace platform::hostlib {

namespace {

class ThreadSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::seconds duration) override { std::this_thread::sleep_for(duration); }
};

constexpr const char* unknown_value = "???";

std::vector<std::string> split_options(const std::string& options) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto end = options.find(';', start);
    out.push_back(options.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// --- values as the user sees and types them

// A number in a variable's display format ("7.2f", "%G"), or as "%g" when the
// format is none.
std::string formatted(double value, std::string_view display_format) {
  using namespace platform::format;
  return format_number(value, parse_display_format(display_format).value_or(DisplayFormat{}));
}

std::string as_text(const host::Value& value) {
  switch (value.type()) {
    case host::ValueType::empty: return "";
    case host::ValueType::text: return value.as_text();
    case host::ValueType::float32: return formatted(value.as_float(), "%.7g");
    case host::ValueType::float64: return formatted(value.as_double(), "%.15g");
    default: return value.is_integer() ? std::to_string(value.to_integer()) : value.describe();
  }
}

std::optional<host::Value> parsed_number(std::string_view text, bool floating) {
  text = platform::format::trimmed(text);
  const char* first = text.data();
  const char* last = first + text.size();
  if (floating) {
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || !std::isfinite(number) ||
        std::fabs(number) > std::numeric_limits<float>::max())
      return std::nullopt;
    return host::Value(static_cast<float>(number));
  }
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return host::Value(number);
}

// Why an entry is no number of the kind: a number beyond the float's range
// names the limit it broke.
std::string number_refusal(std::string_view text, bool floating) {
  const auto number_text = platform::format::trimmed(text);
  double number = 0;
  const auto [end, error] = std::from_chars(number_text.data(), number_text.data() + number_text.size(), number);
  if (floating && end == number_text.data() + number_text.size() &&
      (error == std::errc::result_out_of_range ||
       (error == std::errc() && std::fabs(number) > std::numeric_limits<float>::max())))
    return std::string(number_text) + " is beyond the largest 4-byte float, 3.4028235e+38";
  return (floating ? "Not a number: " : "Not a whole number: ") + std::string(text);
}

double number_of(const host::Value& value, const char* operation, const std::string& name) {
  if (!value.is_empty() && !value.is_numeric())
    throw host::Error(host::E_INVALIDARG, std::string("MethodRuntime.") + operation,
                      name + " holds no number: " + value.describe());
  return value.to_number();
}

}  // namespace

std::shared_ptr<Sleeper> thread_sleeper() { return std::make_shared<ThreadSleeper>(); }

std::string text_in_language(std::string_view text, std::string_view language) {
  return std::string(platform::format::text_in_language(text, language));
}

MethodRuntime::MethodRuntime(std::weak_ptr<Kernel> kernel, MethodServices services)
    : HostObject("MethodRuntime"), kernel_(std::move(kernel)), services_(std::move(services)) {}

std::shared_ptr<Kernel> MethodRuntime::kernel() const {
  auto kernel = kernel_.lock();
  if (!kernel) throw host::Error(host::E_UNEXPECTED, "MethodRuntime", "the model of this method is gone");
  return kernel;
}

host::Ptr<host::IDDVariable> MethodRuntime::variable(const std::string& name) const {
  return std::dynamic_pointer_cast<host::IDDVariable>(kernel()->find_built(name, host::kind_variable));
}

std::string MethodRuntime::in_language(std::string_view text) const {
  if (services_.localize) return services_.localize(text);
  return text_in_language(text, services_.language);
}

// --- abort state and reactions

host::Bool16 MethodRuntime::Aborted() {
  note("Aborted");
  return host::Bool16::from(aborted_);
}

host::Ptr<host::IDDReferenceList> MethodRuntime::AbortMethods() {
  note("AbortMethods");
  // A snapshot: what a method does to the list later does not change it.
  auto list = std::make_shared<ReferenceList>();
  for (const auto& name : abort_methods_) {
    auto ref = std::make_shared<ItemRef>();
    ref->name = name;
    ref->kind = host::kind_method;
    list->items.push_back(std::move(ref));
  }
  return list;
}

void MethodRuntime::SetDeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) {
  note("SetDeviceStatusReaction", mask, reaction);
  reactions_.device_status_mask = mask;
  reactions_.device_status = reaction;
}

void MethodRuntime::SetResponseCodeReaction(std::int32_t reaction) {
  note("SetResponseCodeReaction", reaction);
  reactions_.response_code = reaction;
}

void MethodRuntime::SetCommStatusReaction(std::uint8_t mask, std::int32_t reaction) {
  note("SetCommStatusReaction", mask, reaction);
  reactions_.comm_status_mask = mask;
  reactions_.comm_status = reaction;
}

void MethodRuntime::SetCommErrorReaction(std::int32_t reaction) {
  note("SetCommErrorReaction", reaction);
  reactions_.comm_error = reaction;
}

bool MethodRuntime::AddAbortMethod(const std::string& method_name) {
  note("AddAbortMethod", method_name);
  if (!kernel()->component_model()->item_table->find(method_name, host::kind_method)) return false;
  abort_methods_.push_back(method_name);
  return true;
}

bool MethodRuntime::RemoveAbortMethod(const std::string& method_name) {
  note("RemoveAbortMethod", method_name);
  const auto it = std::find(abort_methods_.begin(), abort_methods_.end(), method_name);
  if (it == abort_methods_.end()) return false;
  abort_methods_.erase(it);
  return true;
}

// --- working values

host::Value MethodRuntime::value(const std::string& name) {
  if (const auto it = working_.find(name); it != working_.end()) return it->second;
  const auto host_variable = variable(name);
  if (!host_variable) throw host::Error(host::E_INVALIDARG, "MethodRuntime", "no variable named " + name);
  auto present = services_.present_value ? services_.present_value(name) : host_variable->Value();
  return working_.emplace(name, std::move(present)).first->second;
}

bool MethodRuntime::assign(const std::string& name, host::Value value) {
  if (!variable(name)) return false;
  working_[name] = std::move(value);
  if (std::find(assigned_.begin(), assigned_.end(), name) == assigned_.end()) assigned_.push_back(name);
  return true;
}

bool MethodRuntime::AssignFloat(const std::string& variable_name, float value) {
  note("AssignFloat", variable_name, value);
  return assign(variable_name, host::Value(value));
}

bool MethodRuntime::AssignInt(const std::string& variable_name, std::int16_t value) {
  note("AssignInt", variable_name, value);
  return assign(variable_name, host::Value(value));
}

bool MethodRuntime::IntAssign(const std::string& variable_name, std::int16_t value) {
  note("IntAssign", variable_name, value);
  return assign(variable_name, host::Value(value));
}

bool MethodRuntime::LongAssign(const std::string& variable_name, std::int32_t value) {
  note("LongAssign", variable_name, value);
  return assign(variable_name, host::Value(value));
}

float MethodRuntime::FloatValue(const std::string& variable_name) {
  note("FloatValue", variable_name);
  return static_cast<float>(number_of(value(variable_name), "FloatValue", variable_name));
}

std::int32_t MethodRuntime::LongValue(const std::string& variable_name) {
  note("LongValue", variable_name);
  const auto held = value(variable_name);
  if (held.is_integer() || held.is_empty()) return static_cast<std::int32_t>(held.to_integer());
  // Floats are cut toward zero, and held within the 32-bit range.
  const double number = std::trunc(number_of(held, "LongValue", variable_name));
  if (std::isnan(number)) return 0;
  return static_cast<std::int32_t>(std::clamp(number, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

std::int32_t MethodRuntime::SaveValues() {
  note("SaveValues");
  for (const auto& name : assigned_)
    if (const auto host_variable = variable(name)) host_variable->SetValue(working_.at(name));
  assigned_.clear();
  return 0;
}

// The variable's position in the item table, counted from 1; 0 for a name
// that is no variable.
std::int16_t MethodRuntime::VarId(const std::string& variable_name) {
  note("VarId", variable_name);
  const auto& items = kernel()->component_model()->item_table->items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* item = dynamic_cast<const ItemObject*>(items[i].get());
    if (item && item->kind() == host::kind_variable && item->name() == variable_name)
      return static_cast<std::int16_t>(i + 1);
  }
  return 0;
}

// --- the device

host::Ptr<host::IDDHartCommand> MethodRuntime::command_description(std::int16_t number) const {
  const auto k = kernel();
  for (const auto& item : k->component_model()->item_table->items) {
    const auto* object = dynamic_cast<const ItemObject*>(item.get());
    if (!object || object->kind() != host::kind_command) continue;
    k->ensure_built(item);
    const auto command = std::dynamic_pointer_cast<Command>(item);
    if (command && command->number == number) return command;
  }
  return nullptr;
}

LinkReply MethodRuntime::exchange(std::int16_t command, std::int16_t transaction) {
  if (!services_.link) throw host::Error(host::E_UNEXPECTED, "MethodRuntime", "no device link");
  LinkReply reply = services_.link->exchange(command, transaction, *this);
  if (reply.answered) {
    for (const auto& [name, received] : reply.values) {
      working_[name] = received;
      if (const auto host_variable = variable(name)) host_variable->SetValue(received);
    }
  }
  const bool abort =
      !reply.answered
          ? reactions_.comm_error != reaction_go_on
          : ((reply.comm_status & reactions_.comm_status_mask) && reactions_.comm_status != reaction_go_on) ||
                (reply.response_code != 0 && reactions_.response_code != reaction_go_on) ||
                ((reply.device_status & reactions_.device_status_mask) && reactions_.device_status != reaction_go_on);
  if (abort) aborted_ = true;
  return reply;
}

// Send performs the command's first transaction: for 144 and 145 the one
// that carries the selected parameter.
std::int32_t MethodRuntime::Send(std::int16_t command, host::Ptr<host::IDDByteArray>& status) {
  note("Send", command, status);
  if (!status) throw host::Error(host::E_POINTER, "MethodRuntime.Send", "no status buffer");
  std::optional<std::int32_t> lowest;
  if (const auto description = std::dynamic_pointer_cast<Command>(command_description(command))) {
    for (const auto& t : description->transactions->items)
      if (const auto* held = dynamic_cast<const Transaction*>(t.get()); held && (!lowest || held->number < *lowest))
        lowest = held->number;
  }
  const auto transaction = static_cast<std::int16_t>(lowest.value_or(0));
  const auto reply = exchange(command, transaction);
  const std::uint8_t bytes[] = {reply.response_code, reply.device_status, reply.comm_status};
  const auto length = std::min<std::int32_t>(status->Length(), 3);
  for (std::int32_t i = 0; i < length; ++i) status->SetElement(i, bytes[i]);
  return reply.answered ? exchange_done : exchange_failed;
}

std::int32_t MethodRuntime::SendCommandTrans(std::int16_t command, std::int16_t transaction) {
  note("SendCommandTrans", command, transaction);
  return exchange(command, transaction).answered ? exchange_done : exchange_failed;
}

void MethodRuntime::DisplayResponseStatus(std::int16_t command, std::int16_t response_code) {
  note("DisplayResponseStatus", command, response_code);
  std::string text = "Command " + std::to_string(command) + ": response code " + std::to_string(response_code);
  if (const auto description = std::dynamic_pointer_cast<Command>(command_description(command))) {
    if (const auto* codes = dynamic_cast<const ResponseCodeList*>(description->response_codes.get())) {
      for (std::size_t i = 0; i < codes->codes.size(); ++i) {
        const auto code = codes->codes.data_at(i);
        if (code.value == response_code) {
          text = in_language(code.description);
          break;
        }
      }
    }
  }
  ask(Dialog::message(text), "DisplayResponseStatus");
}

// --- the user

Answer MethodRuntime::ask(const Dialog& dialog, const char* operation) {
  if (!services_.ui) throw host::Error(host::E_UNEXPECTED, "MethodRuntime", "no user interface");
  Answer answer = services_.ui->ask(dialog);
  using Kind = Answer::Kind;
  bool fits = answer.kind == Kind::aborted;
  switch (dialog.kind) {
    case Dialog::Kind::message:
    case Dialog::Kind::delay: fits = fits || answer.kind == Kind::ok; break;
    case Dialog::Kind::select:
      fits = fits || (answer.kind == Kind::chosen && answer.option >= 0 &&
                      static_cast<std::size_t>(answer.option) < dialog.options.size());
      break;
    case Dialog::Kind::entry: fits = fits || answer.kind == Kind::entered || answer.kind == Kind::cancelled; break;
  }
  if (!fits)
    throw host::Error(host::E_UNEXPECTED, std::string("MethodRuntime.") + operation,
                      "the user interface gave an answer that does not fit the dialog");
  if (answer.kind == Kind::aborted) aborted_ = true;
  return answer;
}

// The prompt in the runtime's language, "%{n}" replaced by the value of the
// variable whose identifier stands at index n of ids.
std::string MethodRuntime::shown(const std::string& prompt, const host::Value& ids) {
  const std::string text = in_language(prompt);
  if (ids.type() != host::ValueType::int32_array_ref) return text;
  const auto identifiers = ids.as_int32_array_ref().target;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto close = text.find('}', i);
    if (text.compare(i, 2, "%{") == 0 && close != std::string::npos) {
      std::size_t index = 0;
      const auto [end, error] = std::from_chars(text.data() + i + 2, text.data() + close, index);
      if (error == std::errc() && end == text.data() + close && index < identifiers.size()) {
        out += shown_value(identifiers[index]);
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Enumerated values by their description, floats in their display format.
std::string MethodRuntime::shown_value(std::int32_t id) {
  const auto k = kernel();
  const auto& items = k->component_model()->item_table->items;
  if (id < 1 || static_cast<std::size_t>(id) > items.size()) return unknown_value;
  const auto item = items[static_cast<std::size_t>(id - 1)];
  const auto* object = dynamic_cast<const ItemObject*>(item.get());
  if (!object || object->kind() != host::kind_variable) return unknown_value;
  const auto held = value(object->name());
  if (services_.before_display) services_.before_display(object->name());
  k->ensure_built(item);
  const auto* host_variable = dynamic_cast<const Variable*>(item.get());
  const auto* type_desc = host_variable ? dynamic_cast<const TypeSpec*>(host_variable->type_spec.get()) : nullptr;
  if (type_desc && !type_desc->enum_values.empty() && (held.is_integer() || held.is_empty())) {
    const auto entry = type_desc->enum_value(static_cast<std::int32_t>(held.to_integer()));
    if (const auto* described = dynamic_cast<const EnumValue*>(entry.get())) return in_language(described->description);
  }
  if (held.type() == host::ValueType::float32 || held.type() == host::ValueType::float64)
    return formatted(held.to_number(), type_desc ? type_desc->display_format.value_or("%g") : "%g");
  return as_text(held);
}

std::int32_t MethodRuntime::Acknowledge(const std::string& prompt, const host::Value& ids) {
  note("Acknowledge", prompt, ids);
  const auto answer = ask(Dialog::message(shown(prompt, ids)), "Acknowledge");
  return answer.kind == Answer::Kind::aborted ? dialog_aborted : dialog_done;
}

std::int32_t MethodRuntime::SelectFromList(const std::string& prompt, const host::Value& ids,
                                           const std::string& options) {
  note("SelectFromList", prompt, ids, options);
  const auto answer = ask(Dialog::select(shown(prompt, ids), split_options(in_language(options))), "SelectFromList");
  return answer.kind == Answer::Kind::aborted ? dialog_aborted : answer.option;
}

void MethodRuntime::DelayFor(std::int32_t seconds, const std::string& prompt, const host::Value& ids) {
  note("DelayFor", seconds, prompt, ids);
  if (ask(Dialog::delay(shown(prompt, ids), seconds), "DelayFor").kind == Answer::Kind::aborted || seconds <= 0) return;
  if (services_.sleeper) services_.sleeper->sleep_for(std::chrono::seconds(seconds));
}

std::int32_t MethodRuntime::GetLocalVarValue(const std::string& prompt, const host::Value& ids, float& value) {
  note("GetLocalVarValue", prompt, ids, value);
  const auto dialog = Dialog::entry(shown(prompt, ids), as_text(host::Value(value)));
  for (;;) {
    const auto answer = ask(dialog, "GetLocalVarValue");
    if (answer.kind == Answer::Kind::aborted) return dialog_aborted;
    if (answer.kind == Answer::Kind::cancelled) return dialog_cancelled;
    if (platform::format::trimmed(answer.text).empty()) return dialog_done;  // an empty answer keeps the present value
    if (const auto entered = parsed_number(answer.text, true)) {
      value = entered->as_float();
      return dialog_done;
    }
    // A refused entry changes nothing; the user tries again.
    if (ask(Dialog::message(number_refusal(answer.text, true)), "GetLocalVarValue").kind == Answer::Kind::aborted)
      return dialog_aborted;
  }
}

std::int32_t MethodRuntime::GetDevVarValue(const std::string& prompt, const host::Value& ids,
                                           const std::string& variable_name) {
  note("GetDevVarValue", prompt, ids, variable_name);
  const auto present = value(variable_name);
  const auto* host_variable = dynamic_cast<const Variable*>(variable(variable_name).get());
  const auto* type_desc = host_variable ? dynamic_cast<const TypeSpec*>(host_variable->type_spec.get()) : nullptr;
  const bool floating = type_desc && type_desc->type_code ? *type_desc->type_code == 0 : !present.is_integer();

  const auto dialog = Dialog::entry(
      shown(prompt, ids), services_.show_value ? services_.show_value(variable_name, present) : as_text(present));
  for (;;) {
    const auto answer = ask(dialog, "GetDevVarValue");
    if (answer.kind == Answer::Kind::aborted) return dialog_aborted;
    if (answer.kind == Answer::Kind::cancelled) return dialog_cancelled;
    if (platform::format::trimmed(answer.text).empty()) return dialog_done;  // an empty answer keeps the present value
    if (services_.check_entry) {
      // The host's own checks: the variable's limits and enumeration too.
      std::string refusal;
      try {
        assign(variable_name,
               services_.check_entry(variable_name, std::string(platform::format::trimmed(answer.text))));
        return dialog_done;
      } catch (const std::exception& e) {
        refusal = e.what();
      }
      if (ask(Dialog::message(refusal), "GetDevVarValue").kind == Answer::Kind::aborted) return dialog_aborted;
      continue;
    }
    if (const auto entered = parsed_number(answer.text, floating)) {
      assign(variable_name, *entered);
      return dialog_done;
    }
    const std::string refusal = number_refusal(answer.text, floating);
    if (ask(Dialog::message(refusal), "GetDevVarValue").kind == Answer::Kind::aborted) return dialog_aborted;
  }
}

std::string MethodRuntime::DictionaryText(const std::string& text) {
  note("DictionaryText", text);
  return in_language(text);
}

void MethodRuntime::SetLocals(host::Ptr<host::IKeyedCollection>& locals) {
  note("SetLocals", locals);
  locals_ = locals;
}

// --- runs

std::shared_ptr<MethodRuntime> MethodRuns::find(const host::Ptr<host::Unknown>& obj) const {
  if (!obj) return nullptr;
  for (const auto& [key, runtime] : runs_)
    if (key.lock() == obj) return runtime;
  return nullptr;
}

std::shared_ptr<MethodRuntime> MethodRuns::runtime_for(const host::Ptr<host::Unknown>& obj) {
  std::erase_if(runs_, [](const auto& run) { return run.first.expired(); });
  if (auto running = find(obj)) return running;
  auto runtime = std::make_shared<MethodRuntime>(kernel_, services_);
  // Without an Obj there is nothing to tie abort methods to: each call
  // gets a runtime of its own.
  if (obj) runs_.emplace_back(obj, runtime);
  return runtime;
}

void MethodRuns::end(const host::Ptr<host::Unknown>& obj) {
  std::erase_if(runs_, [&](const auto& run) { return run.first.expired() || run.first.lock() == obj; });
}

std::shared_ptr<MethodRuns> install_method_runtime(const std::shared_ptr<Kernel>& kernel, MethodServices services) {
  auto runs = std::make_shared<MethodRuns>(kernel, std::move(services));
  kernel->component_model()->runtime_factory = [runs](host::Ptr<host::Unknown> obj, const std::string&) {
    return host::Ptr<host::IDDMethodRuntime>(runs->runtime_for(obj));
  };
  return runs;
}

}  // namespace platform::hostlib
