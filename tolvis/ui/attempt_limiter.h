// How often one client address may guess the workbench's password: a few
// failures are free, then the address waits before its next try, longer
// after each further failure. Nothing sleeps: an attempt that comes too
// early is refused with the time left. The clock is given, so that tests
// turn it instead of waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tolvis::ui {

class AttemptLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  struct Rules {
    int free_failures = 5;                  // failures before the first wait
    std::chrono::seconds first_wait{30};    // after free_failures; doubled after each further failure
    std::chrono::seconds longest_wait{900};
    std::size_t addresses = 1024;           // addresses remembered at once
  };

  explicit AttemptLimiter(Clock clock, Rules rules);
  explicit AttemptLimiter(Clock clock) : AttemptLimiter(std::move(clock), Rules{}) {}

  // How long `address` must still wait before its next attempt; none when it
  // may try now.
  std::optional<std::chrono::seconds> wait_for(const std::string& address) const;
  void failed(const std::string& address);
  void succeeded(const std::string& address);

 private:
  struct Record {
    int failures = 0;
    std::chrono::steady_clock::time_point next_try{};
  };
  void make_room();

  Clock clock_;
  Rules rules_;
  std::map<std::string, Record> records_;
};

}  // namespace tolvis::ui
