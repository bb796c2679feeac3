// Method dialogs in the terminal: the --answers script and the keyboard.
#include "tolvis/cli/dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

using tolvis::cli::answer_for;
using tolvis::cli::AnswerError;
using tolvis::cli::Dialog;
using tolvis::cli::parse_answers;
using tolvis::cli::ScriptedAnswer;
using Kind = platform::hostlib::Answer::Kind;

const Dialog select_dialog =
    Dialog::select("Current applied process value: >1.2 bar", {"Set as 4 mA value", "Read new value"});
const Dialog entry_dialog = Dialog::entry("Enter the applied pressure", "1.5");
const Dialog message_dialog = Dialog::message("Loop may be returned to automatic control");

}  // namespace

TEST(AnswerScript, SplitsOnSemicolonsWhenThereAreAnyElseOnCommas) {
  const auto commas = parse_answers("0, 0 ,abort");
  ASSERT_EQ(commas.size(), 3u);
  EXPECT_EQ(commas[1].text, "0");
  EXPECT_EQ(commas[2].kind, ScriptedAnswer::Kind::abort);

  // With semicolons a value may carry a decimal comma.
  const auto semicolons = parse_answers("1;12,5;ok;cancel");
  ASSERT_EQ(semicolons.size(), 4u);
  EXPECT_EQ(semicolons[1].text, "12,5");
  EXPECT_EQ(semicolons[2].kind, ScriptedAnswer::Kind::ok);
  EXPECT_EQ(semicolons[3].kind, ScriptedAnswer::Kind::cancel);

  for (const char* broken : {"", "0,,abort", "0,", ";1"}) EXPECT_THROW(parse_answers(broken), AnswerError) << broken;
}

TEST(AnswerScript, EachAnswerFitsOnlyTheDialogsItCanAnswer) {
  struct Case {
    const char* scripted;
    const Dialog* dialog;
    std::optional<Kind> kind;  // nullopt: does not fit
    std::int32_t option = 0;
    const char* text = "";
  };
  const Case cases[] = {
      {"1", &select_dialog, Kind::chosen, 1},
      {"2", &select_dialog, std::nullopt},  // two options: 0 and 1
      {"-1", &select_dialog, std::nullopt},
      {"ok", &select_dialog, std::nullopt},
      {"cancel", &select_dialog, std::nullopt},
      {"abort", &select_dialog, Kind::aborted},
      {"12.5", &entry_dialog, Kind::entered, 0, "12.5"},
      {"ok", &entry_dialog, Kind::entered, 0, "1.5"},  // the present value
      {"cancel", &entry_dialog, Kind::cancelled},
      {"abort", &entry_dialog, Kind::aborted},
      {"ok", &message_dialog, Kind::ok},
      {"0", &message_dialog, std::nullopt},
      {"abort", &message_dialog, Kind::aborted},
  };
  for (const auto& c : cases) {
    const auto scripted = parse_answers(c.scripted).front();
    if (!c.kind) {
      EXPECT_THROW(answer_for(*c.dialog, scripted), AnswerError) << c.scripted << " / " << c.dialog->prompt;
      continue;
    }
    const auto answer = answer_for(*c.dialog, scripted);
    EXPECT_EQ(answer.kind, *c.kind) << c.scripted << " / " << c.dialog->prompt;
    EXPECT_EQ(answer.option, c.option) << c.scripted;
    EXPECT_EQ(answer.text, c.text) << c.scripted;
  }
}

TEST(ScriptedUi, AbortsWhenTheScriptRunsOutOrDoesNotFitAndSaysWhy) {
  std::ostringstream shown;
  tolvis::cli::ScriptedUi ui(parse_answers("0,ok,abort"), shown);
  EXPECT_EQ(ui.ask(select_dialog).kind, Kind::chosen);
  // A delay takes its answer like any dialog: ok lets it pass, abort aborts.
  EXPECT_EQ(ui.ask(Dialog::delay("Please wait", 2)).kind, Kind::ok);
  EXPECT_EQ(ui.ask(Dialog::delay("Please wait", 2)).kind, Kind::aborted);
  EXPECT_FALSE(ui.ran_out());
  EXPECT_EQ(ui.ask(select_dialog).kind, Kind::aborted);
  EXPECT_FALSE(ui.error());
  EXPECT_EQ(ui.ran_out(), select_dialog.prompt) << "where the answers ran out";
  EXPECT_NE(shown.str().find("  [1] Read new value\n"), std::string::npos) << shown.str();
  EXPECT_NE(shown.str().find("run out"), std::string::npos) << shown.str();

  tolvis::cli::ScriptedUi mismatched(parse_answers("5,0"), shown);
  EXPECT_EQ(mismatched.ask(select_dialog).kind, Kind::aborted);
  ASSERT_TRUE(mismatched.error());
  EXPECT_NE(mismatched.error()->find("'5' is no option"), std::string::npos) << *mismatched.error();
  // After a mismatch the rest of the script no longer applies: abort methods
  // that show dialogs are aborted too, whatever the script says next.
  EXPECT_EQ(mismatched.ask(select_dialog).kind, Kind::aborted);
  EXPECT_EQ(mismatched.unused(), 1u);
}

TEST(TerminalUi, AsksAgainUntilTheLineFitsAndAbortsAtTheEndOfInput) {
  std::istringstream typed("3\nx\n1\n\n\ncancel\n");
  std::ostringstream shown;
  tolvis::cli::TerminalUi ui(typed, shown);
  const auto chosen = ui.ask(select_dialog);
  EXPECT_EQ(chosen.kind, Kind::chosen);
  EXPECT_EQ(chosen.option, 1);
  EXPECT_NE(shown.str().find("'3' is no option"), std::string::npos) << shown.str();
  EXPECT_EQ(ui.ask(message_dialog).kind, Kind::ok);  // an empty line confirms
  const auto kept = ui.ask(entry_dialog);            // and keeps an entry's value
  EXPECT_EQ(kept.kind, Kind::entered);
  EXPECT_EQ(kept.text, "1.5");
  EXPECT_EQ(ui.ask(entry_dialog).kind, Kind::cancelled);
  EXPECT_EQ(ui.ask(select_dialog).kind, Kind::aborted);
}

// An empty line at a selection asks for an option number again; it is not
// taken as "ok".
TEST(TerminalUi, AnEmptyLineAtASelectionAsksForANumber) {
  std::istringstream typed("\n1\n");
  std::ostringstream shown;
  tolvis::cli::TerminalUi ui(typed, shown);
  EXPECT_EQ(ui.ask(select_dialog).option, 1);
  EXPECT_EQ(shown.str().find("'ok'"), std::string::npos) << shown.str();
  EXPECT_NE(shown.str().find("choose an option by its number (0 to 1), or 'abort'"), std::string::npos) << shown.str();
}

// A delay at a terminal waits its time for a line: nothing typed lets it
// pass, 'abort' aborts, the end of input aborts. Without a way to wait (input
// that is no terminal) it takes a line as a message does.
TEST(TerminalUi, TheUserCanAbortDuringADelay) {
  struct Case {
    const char* typed;
    bool ready;  // a line is there before the time is up
    Kind kind;
  };
  const Case cases[] = {
      {"", false, Kind::ok},
      {"abort\n", true, Kind::aborted},
      {"\n", true, Kind::ok},
      {"", true, Kind::aborted},  // end of input
  };
  for (const auto& c : cases) {
    std::istringstream typed(c.typed);
    std::ostringstream shown;
    std::chrono::milliseconds waited{};
    tolvis::cli::TerminalUi ui(typed, shown, [&](std::chrono::milliseconds timeout) {
      waited = timeout;
      return c.ready;
    });
    EXPECT_EQ(ui.ask(Dialog::delay("Please wait", 3)).kind, c.kind) << c.typed;
    EXPECT_EQ(waited, std::chrono::seconds(3));
  }
  std::istringstream typed("abort\n");
  std::ostringstream shown;
  tolvis::cli::TerminalUi without_wait(typed, shown);
  EXPECT_EQ(without_wait.ask(Dialog::delay("Please wait", 3)).kind, Kind::aborted);
}

// With a language that writes a decimal comma, a number typed so is taken;
// texts that are not such a number stay as they are.
TEST(DecimalComma, NumbersWithADecimalCommaTakeAPoint) {
  struct Case {
    const char* typed;
    bool decimal_comma;
    const char* taken;
  };
  // clang-format off
  const Case cases[] = {
      {"12,5", true, "12.5"}, {"-0,25", true, "-0.25"}, {"+3,0e2", true, "+3.0e2"},
      {"12,5", false, "12,5"},    // English: refused later, never read as 125
      {"1,500,0", true, "1,500,0"}, {"1.5", true, "1.5"}, {"1,5.0", true, "1,5.0"},
      {",5", true, ".5"}, {"5,", true, "5."},  // numbers to the value parser, as "5." and ".5" are
      {"A,B", true, "A,B"}, {"12,5 bar", true, "12,5 bar"}, {"1e40,5", true, "1e40,5"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(tolvis::cli::with_decimal_point(c.typed, c.decimal_comma), c.taken) << c.typed;

  std::ostringstream shown;
  tolvis::cli::ScriptedUi ui(parse_answers("12,5;abort"), shown, /*decimal_comma=*/true);
  const auto entered = ui.ask(entry_dialog);
  EXPECT_EQ(entered.kind, Kind::entered);
  EXPECT_EQ(entered.text, "12.5");
  EXPECT_NE(shown.str().find("> 12,5\n"), std::string::npos) << "the answer shown as given\n" << shown.str();
}
