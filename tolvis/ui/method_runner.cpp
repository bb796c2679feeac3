#include "tolvis/ui/method_runner.h"

namespace tolvis::ui {

namespace {

using namespace std::chrono_literals;

// How often a waiting dialog looks whether the page is gone.
constexpr auto look_interval = 100ms;

Json aborted() { return Json{{"kind", "aborted"}}; }

}  // namespace

MethodRunner::MethodRunner(Hooks hooks, std::chrono::steady_clock::duration patience)
    : hooks_(std::move(hooks)), patience_(patience) {}

MethodRunner::~MethodRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MethodRunner::start(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (running_) throw RequestError("the method " + name_ + " is running: answer or abort it first");
  if (thread_.joinable()) thread_.join();  // the last run has ended
  running_ = true;
  name_ = name;
  thread_ = std::thread([this, name] {
    Json outcome;
    try {
      outcome = hooks_.run(name, *this);
    } catch (const std::exception& e) {
      outcome = Json{{"end", "failed"}, {"reason", e.what()}};
    }
    Json event{{"state", "ended"}, {"name", name}, {"outcome", std::move(outcome)}};
    {
      std::lock_guard ended(mutex_);
      running_ = false;
      state_ = event;
    }
    hooks_.publish(event);
  });
}

bool MethodRunner::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

Json MethodRunner::state() {
  std::lock_guard lock(mutex_);
  return state_;
}

void MethodRunner::answer(std::uint64_t step, const Json& given) {
  {
    std::lock_guard lock(mutex_);
    if (!running_ || step != step_ || state_.value("state", "") != "dialog")
      throw RequestError("that dialog is not shown (any more)");
    answer_ = given;
  }
  changed_.notify_all();
}

bool MethodRunner::abandoned() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return true;
  }
  return hooks_.unwatched_for() >= patience_;
}

Json MethodRunner::ask(const Json& dialog) {
  Json event;
  {
    std::lock_guard lock(mutex_);
    answer_.reset();
    event = Json{{"state", "dialog"}, {"name", name_}, {"step", ++step_}, {"dialog", dialog}};
    state_ = event;
  }
  hooks_.publish(event);
  const bool delay = dialog.value("kind", "") == "delay";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(dialog.value("seconds", 0));
  std::unique_lock lock(mutex_);
  while (true) {
    if (answer_) {
      auto given = std::move(*answer_);
      answer_.reset();
      return given;
    }
    if (delay && std::chrono::steady_clock::now() >= until) return Json{{"kind", "ok"}};
    lock.unlock();
    if (abandoned()) return aborted();
    lock.lock();
    changed_.wait_for(lock, look_interval);
  }
}

}  // namespace tolvis::ui
