// The method dialogs in a terminal: the user at the keyboard, or a script of
// answers given on the command line.
//
// Options of a selection are numbered from 0, as a script names them, so
// that what the user sees in a dialog can be written down as `--answers`.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostlib/method_runtime.h"

namespace tolvis::cli {

using platform::hostlib::Answer;
using platform::hostlib::Dialog;

// Writes the dialog as the terminal shows it: the prompt, and the numbered
// options of a selection or the present value of an entry.
void print_dialog(std::ostream& out, const Dialog& dialog);

// A scripted answer that cannot be given: the script is malformed, or an
// answer does not fit the dialog it meets.
class AnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One answer of a script: "ok", "cancel", "abort", or a text that is an
// option index for a selection and a value for an entry.
struct ScriptedAnswer {
  enum class Kind { ok, cancel, abort, text };
  Kind kind = Kind::text;
  std::string text;
};

// "0,0,abort" or "1;12,5;abort": split on ";" when the list holds one (so
// that a value may carry a decimal comma), else on ",". Blanks around an
// answer are dropped; an empty answer is an AnswerError.
std::vector<ScriptedAnswer> parse_answers(std::string_view list);

// A number typed with a decimal comma ("12,5", "-0,25") with a decimal point
// instead, where `decimal_comma` (the language writes numbers so); any other
// text as it is. Only a whole number with one comma and no point is taken:
// "1,500" stays as it is in English, where it would mean fifteen hundred.
std::string with_decimal_point(std::string_view text, bool decimal_comma);

// The answer that `scripted` gives to `dialog`; AnswerError when it does not
// fit (an option index out of range, a value for a message).
Answer answer_for(const Dialog& dialog, const ScriptedAnswer& scripted);

// Answers from a script, showing each dialog and the answer given; a delay
// takes an answer like any dialog (ok lets it pass, abort aborts) and passes
// at once. When the script has run out, or an answer does not fit, the
// method is aborted, so a scripted run always ends and its abort methods
// still run; `error()` then tells what did not fit, `ran_out()` where the
// answers ran out. What was shown is flushed before each answer.
class ScriptedUi final : public platform::hostlib::MethodUi {
 public:
  ScriptedUi(std::vector<ScriptedAnswer> answers, std::ostream& out, bool decimal_comma = false)
      : answers_(std::move(answers)), out_(out), decimal_comma_(decimal_comma) {}
  Answer ask(const Dialog& dialog) override;

  const std::optional<std::string>& error() const { return error_; }
  // The prompt of the dialog that found no answer left.
  const std::optional<std::string>& ran_out() const { return ran_out_; }
  std::size_t unused() const { return answers_.size() - next_; }

 private:
  std::vector<ScriptedAnswer> answers_;
  std::size_t next_ = 0;
  std::ostream& out_;
  bool decimal_comma_;
  std::optional<std::string> error_;
  std::optional<std::string> ran_out_;
};

// Waits until a line can be read without blocking, at most `timeout`; true
// when one can. The program's standard input on a terminal.
using InputWait = std::function<bool(std::chrono::milliseconds timeout)>;

// Answers typed by the user, one line each. A line that does not fit the
// dialog is refused and asked again; the end of input aborts. A delay waits
// its time for a line, through `wait` (Enter ends the wait, 'abort' aborts);
// without `wait` (input that is no terminal) it takes a line as a message
// does.
class TerminalUi final : public platform::hostlib::MethodUi {
 public:
  TerminalUi(std::istream& in, std::ostream& out, InputWait wait = {}, bool decimal_comma = false)
      : in_(in), out_(out), wait_(std::move(wait)), decimal_comma_(decimal_comma) {}
  Answer ask(const Dialog& dialog) override;

 private:
  Answer wait_out(const Dialog& dialog);

  std::istream& in_;
  std::ostream& out_;
  InputWait wait_;
  bool decimal_comma_;
};

}  // namespace tolvis::cli
