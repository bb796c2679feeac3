// What the collector's in-process tests share: a publisher that keeps every
// message, and the one time every message of those tests carries.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tolvis/cli/collect_gateway.h"

namespace collect_test {

struct Captured final : tolvis::cli::collect::Publisher {
  void publish(tolvis::cli::collect::Message message) override { messages.push_back(std::move(message)); }
  std::vector<tolvis::cli::collect::Message> messages;
  // The messages whose topic ends with this leaf ("values", "status", ...).
  std::vector<tolvis::cli::collect::Message> on(const std::string& leaf) const {
    std::vector<tolvis::cli::collect::Message> found;
    for (const auto& m : messages)
      if (m.topic.ends_with("/" + leaf)) found.push_back(m);
    return found;
  }
};

// 2026-01-02T03:04:05.250Z
inline std::chrono::system_clock::time_point fixed_time() {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(1767323045250));
}

}  // namespace collect_test
