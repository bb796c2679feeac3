// Reading little-endian binary structures with every read bounds-checked:
// resource directories, icons, version blocks and type libraries come from
// files that may be damaged.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/runtime/guid.h"
#include "platform/runtime/result.h"

namespace platform::runtime {

class ByteReader {
 public:
  // `what` names the structure in the failure (ERROR_INVALID_DATA) of a read
  // past its end.
  ByteReader(std::span<const std::uint8_t> bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

  std::uint8_t u8() { return take(1)[0]; }
  std::uint16_t u16() {
    auto b = take(2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::uint32_t u32() {
    auto b = take(4);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
  std::uint64_t u64() {
    const std::uint64_t low = u32();
    return low | static_cast<std::uint64_t>(u32()) << 32;
  }
  Guid guid() {
    Guid g;
    g.data1 = u32();
    g.data2 = u16();
    g.data3 = u16();
    for (auto& b : g.data4) b = u8();
    return g;
  }
  std::span<const std::uint8_t> take(std::size_t count) {
    if (count > remaining()) fail("truncated at offset " + std::to_string(at_));
    auto part = bytes_.subspan(at_, count);
    at_ += count;
    return part;
  }
  void seek(std::size_t offset) {
    if (offset > bytes_.size()) fail("offset " + std::to_string(offset) + " lies outside");
    at_ = offset;
  }
  // Skips to the next multiple of `alignment` from the start, or to the end.
  void align(std::size_t alignment) { at_ = std::min(bytes_.size(), (at_ + alignment - 1) / alignment * alignment); }

  std::size_t offset() const { return at_; }
  std::size_t remaining() const { return bytes_.size() - at_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  [[noreturn]] void fail(const std::string& why) const { raise(ERROR_INVALID_DATA, "Resources", what_ + ": " + why); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::string what_;
  std::size_t at_ = 0;
};

}  // namespace platform::runtime
