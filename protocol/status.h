// The two status bytes at the head of every HART reply: the response code
// (when bit 7 of the first byte is clear) and the device status.
//
// Response codes 1 to 7, 16 and 32 to 127 have one meaning for every command;
// 8 to 15 and 17 to 31 are the command's own, each command saying whether
// its code is an error or a warning. The names below are the meanings this
// transmitter gives them.
#pragma once

#include <cstdint>

namespace protocol {

namespace response_code {
inline constexpr std::uint8_t success = 0;
inline constexpr std::uint8_t invalid_selection = 2;
inline constexpr std::uint8_t too_high = 3;
inline constexpr std::uint8_t too_low = 4;
inline constexpr std::uint8_t too_few_bytes = 5;
inline constexpr std::uint8_t device_specific_error = 6;
inline constexpr std::uint8_t write_protected = 7;
// Command-specific codes.
inline constexpr std::uint8_t nearest_value = 8;     // warning: set to the nearest possible value (34)
inline constexpr std::uint8_t update_failed = 8;     // warning: the value could not be updated (1)
inline constexpr std::uint8_t process_too_high = 9;  // 36, 37, 43
inline constexpr std::uint8_t invalid_value = 9;     // 144, 145: invalid value selection
inline constexpr std::uint8_t process_too_low = 10;  // 36, 37, 43
inline constexpr std::uint8_t in_multidrop = 11;     // 40: the loop current is fixed by multidrop
inline constexpr std::uint8_t span_too_small = 14;   // warning (36, 37)
inline constexpr std::uint8_t access_restricted = 16;
inline constexpr std::uint8_t not_implemented = 64;  // command not implemented
}  // namespace response_code

// Bits of the second status byte.
namespace device_status {
inline constexpr std::uint8_t pv_out_of_limits = 0x01;
inline constexpr std::uint8_t non_pv_out_of_limits = 0x02;
inline constexpr std::uint8_t output_saturated = 0x04;
inline constexpr std::uint8_t output_fixed = 0x08;
inline constexpr std::uint8_t more_status = 0x10;
inline constexpr std::uint8_t cold_start = 0x20;
inline constexpr std::uint8_t config_changed = 0x40;
inline constexpr std::uint8_t malfunction = 0x80;
}  // namespace device_status

}  // namespace protocol
