// One method at a time, run for the page: started by a request, its dialogs
// sent to the page as events and answered by further requests. When the
// page is gone (no event stream for `patience`) or the server ends, every
// dialog counts as aborted, so the method takes its abort path and leaves
// the device safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tolvis/ui/workbench.h"

namespace tolvis::ui {

class MethodRunner final : public DialogChannel {
 public:
  struct Hooks {
    // Runs the method with the device to itself.
    std::function<Json(const std::string& name, DialogChannel& channel)> run;
    // Sends an event to the pages: {"state": "dialog" | "ended", ...}.
    std::function<void(const Json& event)> publish;
    // How long no page has watched; zero while one does.
    std::function<std::chrono::steady_clock::duration()> unwatched_for;
  };
  MethodRunner(Hooks hooks, std::chrono::steady_clock::duration patience);
  ~MethodRunner() override;  // ends a running method through its abort path

  // RequestError when a method is running already.
  void start(const std::string& name);
  // The answer to dialog `step`; RequestError when that is not the dialog shown.
  void answer(std::uint64_t step, const Json& answer);
  bool running();
  // The dialog shown, or the last method's end; null before any.
  Json state();

  Json ask(const Json& dialog) override;
  bool abandoned() override;

 private:
  Hooks hooks_;
  std::chrono::steady_clock::duration patience_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false, stopping_ = false;
  std::string name_;
  std::uint64_t step_ = 0;
  std::optional<Json> answer_;
  Json state_;
  std::thread thread_;
};

}  // namespace tolvis::ui
