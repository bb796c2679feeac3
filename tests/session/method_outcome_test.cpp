// How a method run through the session ends, and what it may run: the
// outcome that the program turns into its exit code, the download hooks that
// only a download runs, and a run in German.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "sim/in_process_transport.h"
#include "tests/session/fixture.h"

namespace {

using host_engine_test::OnSimulatedDevice;
using platform::hostlib::Answer;
using platform::hostlib::Dialog;
using End = tolvis::session::MethodOutcome::End;

class Script final : public platform::hostlib::MethodUi {
 public:
  explicit Script(std::deque<Answer> answers) : answers_(std::move(answers)) {}
  Answer ask(const Dialog& dialog) override {
    shown.push_back(dialog);
    if (answers_.empty()) return Answer::abort();
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::vector<Dialog> shown;

 private:
  std::deque<Answer> answers_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class MethodOutcome : public OnSimulatedDevice {};

TEST_F(MethodOutcome, TellsCompletedAbortedByTheUserAndRefusedApart) {
  struct Case {
    const char* what;
    const char* method;
    std::deque<Answer> answers;
    std::function<void(sim::Transmitter&)> fault;
    End end;
    const char* reason;
  };
  // clang-format off
  const Case cases[] = {
      {"runs to its end", "__NDQ__ResetCCFMethod", {}, [](sim::Transmitter&) {}, End::completed, ""},
      {"the user aborts", "automatic_4mA", {Answer::choose(0), Answer::abort()}, [](sim::Transmitter&) {},
       End::aborted, "aborted by the user"},
      {"ends only by an abort, as it means to", "last_diag_meth", {Answer::ok(), Answer::abort(), Answer::choose(1)},
       [](sim::Transmitter&) {}, End::aborted, "aborted by the user"},
      {"the device refuses, the method shows it and goes on", "automatic_4mA", {Answer::choose(0), Answer::ok()},
       [](sim::Transmitter& d) { d.state().lock_value = sim::lock::write_protected; },
       End::refused, "command 37 answered 7 \"In write protect mode\""},
      // A code that command 37 does not list is an error all the same.
      {"a response code the command does not list", "automatic_4mA", {Answer::choose(0), Answer::ok()},
       [](sim::Transmitter& d) { d.faults().response_codes[37] = 33; }, End::refused, "command 37 answered 33"},
      {"the device falls silent", "automatic_4mA", {},
       [](sim::Transmitter& d) { d.faults().silent_commands.insert(1); }, End::failed, "does not answer"},
      // A write whose answer is damaged went out once: its outcome is unknown,
      // and it is not called a refusal.
      {"a write's answer is damaged", "automatic_4mA", {Answer::choose(0)},
       [](sim::Transmitter& d) { d.faults().bad_check_commands.insert(37); }, End::failed,
       "command 37 (set_pv_lower_range_value): a damaged answer"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fresh = std::make_shared<sim::Transmitter>([] { return 0.0; });
    tolvis::session::DeviceSession run(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                       sim::in_process_transport(fresh), options());
    run.connect();
    c.fault(*fresh);
    Script user(c.answers);
    const auto outcome = run.run_method(c.method, user);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_TRUE(contains(outcome.reason, c.reason)) << outcome.reason;
  }
}

// Run alone, the hooks would release or restore write protection outside a
// download (post_download writes the lock value it saved, 0 when none):
// refused with nothing sent. A download asks for them explicitly.
TEST_F(MethodOutcome, DownloadHooksRunOnlyWhenADownloadAsksForThem) {
  for (const char* hook : {"__NDQ__init_download", "__NDQ__pre_download", "__NDQ__post_download"}) {
    Script user({});
    try {
      session.run_method(hook, user);
      ADD_FAILURE() << hook << " ran";
    } catch (const tolvis::session::SessionError& e) {
      EXPECT_TRUE(contains(e.what(), "download hook")) << e.what();
      EXPECT_TRUE(contains(e.what(), "nothing was sent")) << e.what();
    }
    EXPECT_TRUE(line->sent.empty()) << hook;
    EXPECT_TRUE(tolvis::session::is_download_hook(hook));
  }
  EXPECT_FALSE(tolvis::session::is_download_hook("automatic_4mA"));

  Script user({});
  tolvis::session::MethodRunOptions download;
  download.download_hooks = true;
  EXPECT_EQ(session.run_method("__NDQ__init_download", user, download).end, End::completed);
  EXPECT_FALSE(line->sent.empty());
}

// The dialogs of a method run with the session in German come in German,
// values in them too.
TEST_F(MethodOutcome, AMethodRunsInGerman) {
  auto o = options();
  o.language = tolvis::session::Language::de;
  tolvis::session::DeviceSession german(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                        sim::in_process_transport(device), o);
  state().last_diagnostic = 115;
  Script user({Answer::abort(), Answer::choose(1)});
  EXPECT_EQ(german.run_method("last_diag_meth", user).end, End::aborted);
  ASSERT_EQ(user.shown.size(), 2u);
  EXPECT_EQ(user.shown[0].kind, Dialog::Kind::delay);
  EXPECT_EQ(user.shown[0].prompt, "LETZT. DIAGN. CODE   >115");
  EXPECT_EQ(user.shown[1].prompt, "Wert zuruecksetzen?");
  EXPECT_EQ(user.shown[1].options, (std::vector<std::string>{"Ja", "Nein"}));
  EXPECT_EQ(state().last_diagnostic, 115) << "\"Nein\" keeps it";
}

}  // namespace
