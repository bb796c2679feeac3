// HART frames (the data-link PDU): preambles, delimiter, address, command,
// byte count, data, check byte.
//
//   FF FF FF FF FF | 82 | 91 0E 0A 1B 2C | 01 | 00 | 2F
//   preambles        STX  long address     cmd  count  check (XOR from delimiter on)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/value_table.h"
#include "protocol/wire.h"

namespace protocol {

class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Frame type, bits 2..0 of the delimiter.
enum class FrameKind : std::uint8_t { burst = 1, request = 2, response = 6 };

struct Address {
  bool unique = true;          // 5-byte unique (long) address; else 1-byte polling address
  bool primary_master = true;  // bit 7 of the first address byte
  bool burst_mode = false;     // bit 6, set by a device in burst mode
  std::uint8_t polling_address = 0;
  std::uint8_t manufacturer_id = 0;  // low 6 bits travel in the unique address
  std::uint8_t device_type = 0;
  std::uint32_t device_id = 0;  // 24 bits

  static Address polling(std::uint8_t address, bool primary = true) {
    return Address{false, primary, false, address, 0, 0, 0};
  }
  static Address of_device(std::uint8_t manufacturer, std::uint8_t type, std::uint32_t id, bool primary = true) {
    return Address{true, primary, false, 0, manufacturer, type, id};
  }
  // The same device: the unique address compares manufacturer (6 bits),
  // device type and id; the polling address its number.
  bool same_device(const Address& other) const;
};

struct Frame {
  FrameKind kind = FrameKind::request;
  Address address;
  std::uint8_t command = 0;
  Bytes data;  // in a response, byte 0 and 1 are the two status bytes
};

inline constexpr std::size_t default_preambles = 5;
// The preambles a frame may start with: at least 2 to be found on the line,
// at most 20 (what command 0 and command 59 may ask for).
inline constexpr std::size_t min_preambles = 2;
inline constexpr std::size_t max_preambles = 20;
// "2 to 20", for messages and help texts.
std::string preambles_range_text(std::string_view to = " to ");
inline constexpr std::size_t max_data_bytes = 255;
// Polling addresses run from 0 to 63 (6 bits of the short address).
inline constexpr std::uint8_t max_polling_address = 63;

std::uint8_t check_byte(std::span<const std::uint8_t> bytes);

Bytes encode_frame(const Frame& frame, std::size_t preambles = default_preambles);

// Finds the frame after its preambles and checks it whole; throws FrameError
// naming what is wrong (fewer preambles than `least_preambles`, unknown
// delimiter, truncated, a byte count that disagrees with the data, check
// byte). Bytes after a whole frame with a right check byte are not part of
// it and are left aside. A HART-IP PDU needs none (least_preambles 0).
Frame decode_frame(std::span<const std::uint8_t> bytes, std::size_t least_preambles = min_preambles);

// The frame from its delimiter on, as HART-IP carries it: the leading
// preambles (FF) left out. No delimiter is FF, so none is lost.
std::span<const std::uint8_t> without_preambles(std::span<const std::uint8_t> bytes);

// The first status byte of a response: a communication error summary when
// bit 7 is set, the command's response code otherwise.
struct ResponseStatus {
  bool communication_error = false;
  std::uint8_t code = 0;  // response code, or the error bits when communication_error
  std::uint8_t device_status = 0;
};
// Throws FrameError when the response has fewer than two data bytes.
ResponseStatus response_status(const Frame& response);

// Communication error bits of a device that could not take a request, with
// their texts (protocol/comm_errors.def). `flag` marks the byte as such.
namespace comm_error {
inline constexpr std::uint8_t flag = 0x80;
#define HART_COMM_ERROR(Name, Bit, Text) inline constexpr std::uint8_t Name = Bit;
#include "protocol/comm_errors.def"
}  // namespace comm_error
inline constexpr ValueText comm_error_table[] = {
#define HART_COMM_ERROR(Name, Bit, Text) {comm_error::Name, #Name, Text},
#include "protocol/comm_errors.def"
};
static_assert(values_unique(comm_error_table), "a communication error bit or name listed twice");
static_assert([] {
  for (const auto& row : comm_error_table)
    if (row.value == 0 || (row.value & (row.value - 1)) != 0 || row.value == comm_error::flag) return false;
  return true;
}(), "each communication error is one bit below the flag");
// The texts of the error bits set in `bits`, highest bit first, joined by
// ", "; "unspecified" when no known bit is set.
std::string comm_error_text(std::uint8_t bits);

// Wire time of a frame on a 1200 bit/s link: 11 bits a character.
constexpr double wire_seconds(std::size_t frame_bytes) { return static_cast<double>(frame_bytes) * 11.0 / 1200.0; }

}  // namespace protocol
