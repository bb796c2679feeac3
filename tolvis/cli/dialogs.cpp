#include "tolvis/cli/dialogs.h"

#include <algorithm>
#include <charconv>

#include "platform/format/text.h"
#include "platform/system/interrupts.h"
#include "tolvis/values/parse.h"

namespace tolvis::cli {

namespace {

using platform::format::trimmed;

std::optional<std::int32_t> option_index(std::string_view text, std::size_t options) {
  std::int32_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (error != std::errc() || end != text.data() + text.size() || index < 0 ||
      static_cast<std::size_t>(index) >= options)
    return std::nullopt;
  return index;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

const char* kind_name(Dialog::Kind kind) {
  switch (kind) {
    case Dialog::Kind::message: return "a message";
    case Dialog::Kind::select: return "a selection";
    case Dialog::Kind::entry: return "an entry";
    case Dialog::Kind::delay: return "a delay";
  }
  return "a dialog";
}

std::string scripted_text(const ScriptedAnswer& answer) {
  switch (answer.kind) {
    case ScriptedAnswer::Kind::ok: return "ok";
    case ScriptedAnswer::Kind::cancel: return "cancel";
    case ScriptedAnswer::Kind::abort: return "abort";
    case ScriptedAnswer::Kind::text: return answer.text;
  }
  return answer.text;
}

}  // namespace

void print_dialog(std::ostream& out, const Dialog& dialog) {
  out << dialog.prompt << '\n';
  switch (dialog.kind) {
    case Dialog::Kind::select:
      for (std::size_t i = 0; i < dialog.options.size(); ++i) out << "  [" << i << "] " << dialog.options[i] << '\n';
      break;
    case Dialog::Kind::entry: out << "  present value: " << dialog.value << '\n'; break;
    case Dialog::Kind::delay: out << "  (waiting " << dialog.seconds << " s)\n"; break;
    case Dialog::Kind::message: break;
  }
}

std::vector<ScriptedAnswer> parse_answers(std::string_view list) {
  const char separator = list.find(';') != std::string_view::npos ? ';' : ',';
  std::vector<ScriptedAnswer> answers;
  for (std::size_t start = 0;;) {
    const auto end = list.find(separator, start);
    const auto word = trimmed(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (word.empty()) throw AnswerError("answer " + std::to_string(answers.size() + 1) + " of the script is empty");
    if (word == "ok")
      answers.push_back({ScriptedAnswer::Kind::ok, {}});
    else if (word == "cancel")
      answers.push_back({ScriptedAnswer::Kind::cancel, {}});
    else if (word == "abort")
      answers.push_back({ScriptedAnswer::Kind::abort, {}});
    else
      answers.push_back({ScriptedAnswer::Kind::text, std::string(word)});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return answers;
}

std::string with_decimal_point(std::string_view text, bool decimal_comma) {
  if (!decimal_comma || text.find(',') == std::string_view::npos) return std::string(text);
  // A number by the one value parser's rule under the comma; anything else
  // (a text, "1,500,0") stays as typed.
  try {
    tolvis::values::parse_value({host::type_double, 8}, text, tolvis::values::DecimalMark::comma);
  } catch (const tolvis::values::ValueError&) {
    return std::string(text);
  }
  std::string point(text);
  std::replace(point.begin(), point.end(), ',', '.');
  return point;
}

Answer answer_for(const Dialog& dialog, const ScriptedAnswer& scripted) {
  using Kind = ScriptedAnswer::Kind;
  if (scripted.kind == Kind::abort) return Answer::abort();
  switch (dialog.kind) {
    case Dialog::Kind::message:
    case Dialog::Kind::delay:
      if (scripted.kind == Kind::ok) return Answer::ok();
      break;
    case Dialog::Kind::select:
      if (scripted.kind == Kind::text)
        if (const auto index = option_index(scripted.text, dialog.options.size())) return Answer::choose(*index);
      throw AnswerError("answer " + quoted(scripted_text(scripted)) + " is no option of the selection (0 to " +
                        std::to_string(static_cast<int>(dialog.options.size()) - 1) + ")");
    case Dialog::Kind::entry:
      if (scripted.kind == Kind::cancel) return Answer::cancel();
      // "ok" takes the value as it stands.
      return Answer::enter(scripted.kind == Kind::ok ? dialog.value : scripted.text);
  }
  throw AnswerError("answer " + quoted(scripted_text(scripted)) + " does not fit " + kind_name(dialog.kind) +
                    " (answer ok or abort)");
}

Answer ScriptedUi::ask(const Dialog& dialog) {
  print_dialog(out_, dialog);
  if (error_) return Answer::abort();
  if (next_ == answers_.size()) {
    out_ << "> abort (the answers have run out)\n" << std::flush;
    if (!ran_out_) ran_out_ = dialog.prompt;
    return Answer::abort();
  }
  auto scripted = answers_[next_++];
  if (dialog.kind == Dialog::Kind::entry && scripted.kind == ScriptedAnswer::Kind::text)
    scripted.text = with_decimal_point(scripted.text, decimal_comma_);
  try {
    const auto answer = answer_for(dialog, scripted);
    out_ << "> " << scripted_text(answers_[next_ - 1]) << '\n' << std::flush;
    return answer;
  } catch (const AnswerError& e) {
    error_ = std::string(e.what()) + ": answer " + std::to_string(next_) + " met " + kind_name(dialog.kind) + " \"" +
             dialog.prompt + "\"";
    out_ << "> abort (" << e.what() << ")\n" << std::flush;
    return Answer::abort();
  }
}

namespace {

// A read that a signal cut short is no end of input: the signal's own
// message follows, and this one would mislead before it.
void say_input_ended(std::ostream& out) {
  if (!platform::system::InterruptCatcher::requested()) out << "\n(end of input: the method is aborted)\n";
}

}  // namespace

Answer TerminalUi::wait_out(const Dialog& dialog) {
  out_ << "Enter ends the wait, 'abort' aborts> " << std::flush;
  if (wait_ && !wait_(std::chrono::seconds(std::max(dialog.seconds, 0)))) {
    out_ << '\n';
    return Answer::ok();
  }
  std::string line;
  if (!std::getline(in_, line)) {
    say_input_ended(out_);
    return Answer::abort();
  }
  return trimmed(line) == "abort" ? Answer::abort() : Answer::ok();
}

Answer TerminalUi::ask(const Dialog& dialog) {
  print_dialog(out_, dialog);
  if (dialog.kind == Dialog::Kind::delay) return wait_out(dialog);
  const char* hint = nullptr;
  switch (dialog.kind) {
    case Dialog::Kind::select: hint = "option number, or 'abort'"; break;
    case Dialog::Kind::entry: hint = "new value (empty keeps it), 'cancel' or 'abort'"; break;
    default: hint = "Enter to go on, or 'abort'"; break;
  }
  for (;;) {
    out_ << hint << "> " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      say_input_ended(out_);
      return Answer::abort();
    }
    const auto word = trimmed(line);
    if (word.empty() && dialog.kind == Dialog::Kind::select) {
      out_ << "choose an option by its number (0 to " << static_cast<int>(dialog.options.size()) - 1
           << "), or 'abort'\n";
      continue;
    }
    // An empty line confirms a message and keeps an entry's value.
    ScriptedAnswer typed{ScriptedAnswer::Kind::text, dialog.kind == Dialog::Kind::entry
                                                         ? with_decimal_point(word, decimal_comma_)
                                                         : std::string(word)};
    if (word.empty() || word == "ok")
      typed.kind = ScriptedAnswer::Kind::ok;
    else if (word == "abort")
      typed.kind = ScriptedAnswer::Kind::abort;
    else if (word == "cancel")
      typed.kind = ScriptedAnswer::Kind::cancel;
    try {
      return answer_for(dialog, typed);
    } catch (const AnswerError& e) {
      out_ << e.what() << '\n';
    }
  }
}

}  // namespace tolvis::cli
