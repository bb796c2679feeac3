#include "tolvis/ui/attempt_limiter.h"

#include <algorithm>

namespace tolvis::ui {

AttemptLimiter::AttemptLimiter(Clock clock, Rules rules) : clock_(std::move(clock)), rules_(rules) {}

std::optional<std::chrono::seconds> AttemptLimiter::wait_for(const std::string& address) const {
  const auto found = records_.find(address);
  if (found == records_.end()) return std::nullopt;
  const auto now = clock_();
  if (now >= found->second.next_try) return std::nullopt;
  // Rounded up: "wait 0 s" would invite a try that is still refused.
  return std::chrono::ceil<std::chrono::seconds>(found->second.next_try - now);
}

void AttemptLimiter::failed(const std::string& address) {
  if (records_.find(address) == records_.end()) make_room();
  auto& record = records_[address];
  ++record.failures;
  const int beyond = record.failures - rules_.free_failures;
  if (beyond < 0) return;
  auto wait = rules_.first_wait;
  for (int i = 0; i < beyond && wait < rules_.longest_wait; ++i) wait *= 2;
  record.next_try = clock_() + std::min(wait, rules_.longest_wait);
}

void AttemptLimiter::succeeded(const std::string& address) { records_.erase(address); }

// A full table forgets the addresses that may try again anyway, and, when
// all must still wait, the one whose wait ends first: a flood of addresses
// cannot grow the table, and forgetting gives back at most a few free tries.
void AttemptLimiter::make_room() {
  if (records_.size() < rules_.addresses) return;
  const auto now = clock_();
  std::erase_if(records_, [&](const auto& entry) {
    return entry.second.failures >= rules_.free_failures && entry.second.next_try <= now;
  });
  if (records_.size() < rules_.addresses) return;
  const auto first = std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
    return a.second.next_try < b.second.next_try;
  });
  records_.erase(first);
}

}  // namespace tolvis::ui
