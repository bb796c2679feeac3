// The method dialogs in a terminal: the user at the keyboard, or a script of
// answers given on the command line.
//
// Options of a selection are numbered from 0, as a script names them, so
// that what the user sees in a dialog can be written down as `--answers`.
#pragma once

#include <cstddef>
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

// "0,0,abort" or "1;12.5;abort": split on ";" when the list holds one (so
// that a value may carry a decimal comma), else on ",". Blanks around an
// answer are dropped; an empty answer is an AnswerError.
std::vector<ScriptedAnswer> parse_answers(std::string_view list);

// The answer that `scripted` gives to `dialog`; AnswerError when it does not
// fit (an option index out of range, a value for a message).
Answer answer_for(const Dialog& dialog, const ScriptedAnswer& scripted);

// Answers from a script, showing each dialog and the answer given. When the
// script has run out, or an answer does not fit, the method is aborted, so a
// scripted run always ends and its abort methods still run; `error()` then
// tells what did not fit.
class ScriptedUi final : public platform::hostlib::MethodUi {
 public:
  ScriptedUi(std::vector<ScriptedAnswer> answers, std::ostream& out) : answers_(std::move(answers)), out_(out) {}
  Answer ask(const Dialog& dialog) override;

  const std::optional<std::string>& error() const { return error_; }
  std::size_t unused() const { return answers_.size() - next_; }

 private:
  std::vector<ScriptedAnswer> answers_;
  std::size_t next_ = 0;
  std::ostream& out_;
  std::optional<std::string> error_;
};

// Answers typed by the user, one line each. A line that does not fit the
// dialog is refused and asked again; the end of input aborts.
class TerminalUi final : public platform::hostlib::MethodUi {
 public:
  TerminalUi(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  Answer ask(const Dialog& dialog) override;

 private:
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace tolvis::cli
