// What every fuzz target shares: the bytes of one input, taken apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// Takes bytes from the front of the input.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
  bool empty() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }
  // Up to `n` bytes.
  std::span<const std::uint8_t> take(std::size_t n) {
    const auto part = rest_.first(std::min(n, rest_.size()));
    rest_ = rest_.subspan(part.size());
    return part;
  }
  std::span<const std::uint8_t> rest() {
    const auto all = rest_;
    rest_ = {};
    return all;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace fuzz
