// The method runtime's built-ins that talk to the user: acknowledgements,
// delays, value entry and selections, each through the run's MethodUi, with
// the prompts in the runtime's language and the values as the user sees them.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/format/display_format.h"
#include "platform/format/text.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/method_runtime.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/variables.h"

namespace platform::hostlib {

namespace {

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

}  // namespace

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

}  // namespace platform::hostlib
