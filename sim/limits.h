// The transmitter's limits, shared by its readings and its command handlers.
#pragma once

#include <cstdint>

namespace sim {

inline constexpr float alarm_high_ma = 21.75f;
inline constexpr float alarm_low_ma = 3.6f;
inline constexpr float saturation_high_ma = 20.5f;
inline constexpr float saturation_low_ma = 3.8f;
inline constexpr float min_settable_ma = 3.6f;
inline constexpr float max_settable_ma = 22.0f;
inline constexpr double max_damping_s = 60.0;

// In multidrop (a polling address other than 0) the loop current stays here.
inline constexpr float multidrop_ma = 4.0f;

// Unit codes of the parameters of commands 144 and 145 that are no pressure.
inline constexpr std::uint8_t unit_none = 250;
inline constexpr std::uint8_t unit_milliampere = 39;

}  // namespace sim
