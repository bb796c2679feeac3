// Methods for the page: dialogs out as events, answers back by step; a page
// that is gone, or a server that ends, aborts every dialog, so the method's
// abort path runs and the device is left safe.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "tests/session/fixture.h"
#include "tolvis/cli/ui_workbench.h"
#include "tolvis/ui/method_runner.h"

namespace {

using namespace std::chrono_literals;
using tolvis::ui::Json;
using tolvis::ui::MethodRunner;

// What the runner published, waited for with a bound.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Json> seen;
  std::chrono::steady_clock::duration unwatched{0};

  void publish(const Json& event) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(event);
    }
    changed.notify_all();
  }
  Json wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, 10s, [&] { return seen.size() >= count; })) return Json();
    return seen[count - 1];
  }
  MethodRunner::Hooks hooks(std::function<Json(const std::string&, tolvis::ui::DialogChannel&)> run) {
    return {std::move(run), [this](const Json& e) { publish(e); }, [this] {
              std::lock_guard lock(mutex);
              return unwatched;
            }};
  }
};

TEST(MethodRunner, SendsEachDialogAndTakesTheAnswerOfItsStepOnly) {
  Events events;
  MethodRunner runner(events.hooks([](const std::string&, tolvis::ui::DialogChannel& channel) {
                        const auto first = channel.ask(Json{{"kind", "message"}, {"prompt", "Loop current fixed"}});
                        const auto second = channel.ask(Json{{"kind", "entry"}, {"prompt", "Value"}});
                        return Json{{"answers", {first, second}}};
                      }),
                      10s);
  runner.start("m");
  EXPECT_THROW(runner.start("other"), tolvis::ui::RequestError) << "one method at a time";
  const auto first = events.wait_for(1);
  ASSERT_EQ(first.value("state", ""), "dialog");
  EXPECT_EQ(first["dialog"]["prompt"], "Loop current fixed");
  const auto step = first["step"].get<std::uint64_t>();
  EXPECT_THROW(runner.answer(step + 1, Json{{"kind", "ok"}}), tolvis::ui::RequestError);
  runner.answer(step, Json{{"kind", "ok"}});
  const auto second = events.wait_for(2);
  ASSERT_EQ(second.value("state", ""), "dialog");
  EXPECT_THROW(runner.answer(step, Json{{"kind", "ok"}}), tolvis::ui::RequestError) << "an old dialog";
  runner.answer(second["step"].get<std::uint64_t>(), Json{{"kind", "entered"}, {"text", "12"}});
  const auto ended = events.wait_for(3);
  ASSERT_EQ(ended.value("state", ""), "ended");
  EXPECT_EQ(ended["outcome"]["answers"][0]["kind"], "ok");
  EXPECT_EQ(ended["outcome"]["answers"][1]["text"], "12");
  EXPECT_EQ(runner.state(), ended);
}

TEST(MethodRunner, AbortsEveryDialogOnceThePageIsGoneOrTheServerEnds) {
  Events events;
  events.unwatched = 10s;  // no page for as long as the patience
  auto run = [](const std::string&, tolvis::ui::DialogChannel& channel) {
    const auto answer = channel.ask(Json{{"kind", "message"}, {"prompt", "?"}});
    return Json{{"answer", answer}, {"abandoned", channel.abandoned()}};
  };
  {
    MethodRunner runner(events.hooks(run), 10s);
    runner.start("m");
    const auto ended = events.wait_for(2);
    EXPECT_EQ(ended["outcome"]["answer"]["kind"], "aborted");
    EXPECT_TRUE(ended["outcome"]["abandoned"].get<bool>());
  }
  Events watched;  // a page watches, but the server ends while the dialog waits
  {
    MethodRunner runner(watched.hooks(run), 10s);
    runner.start("m");
    ASSERT_EQ(watched.wait_for(1).value("state", ""), "dialog");
  }
  EXPECT_EQ(watched.wait_for(2)["outcome"]["answer"]["kind"], "aborted");
}

// A page that answers by script, and is gone from a given dialog on.
class ScriptedPage final : public tolvis::ui::DialogChannel {
 public:
  std::vector<Json> answers;
  std::vector<Json> dialogs;
  std::function<void()> on_dialog;
  Json ask(const Json& dialog) override {
    dialogs.push_back(dialog);
    if (on_dialog) on_dialog();
    if (dialogs.size() > answers.size()) return Json{{"kind", "aborted"}};
    return answers[dialogs.size() - 1];
  }
  bool abandoned() override { return dialogs.size() > answers.size(); }
};

class WorkbenchMethods : public host_engine_test::OnSimulatedDevice {
 protected:
  tolvis::cli::DeviceWorkbench workbench{session, "sim", [] { return 0.0; }};
};

TEST_F(WorkbenchMethods, APageGoneWhileTheLoopCurrentIsFixedRunsTheAbortPathThatReleasesIt) {
  ScriptedPage page;
  page.answers = {Json{{"kind", "entered"}, {"text", "12"}}};
  std::vector<bool> fixed;
  page.on_dialog = [&] { fixed.push_back(state().simulation_on != 0 || state().fixed_current_ma.has_value()); };
  const auto outcome = workbench.run_method("sim_current", page);
  ASSERT_GE(page.dialogs.size(), 2u) << outcome.dump();
  EXPECT_EQ(page.dialogs[0]["kind"], "entry");
  EXPECT_TRUE(fixed[1]) << "the entered current was simulated while the page was still there";
  EXPECT_TRUE(outcome["end"] == "interrupted" || outcome["end"] == "aborted") << outcome.dump();
  EXPECT_EQ(state().simulation_on, 0) << outcome.dump();
  EXPECT_FALSE(state().fixed_current_ma.has_value());
  EXPECT_THROW(workbench.run_method("no_such_method", page), tolvis::ui::RequestError);
}

}  // namespace
