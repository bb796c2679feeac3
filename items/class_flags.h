// The class flags that the device's items carry.
//
// A host's class set has numbered flags whose names are the host's own; this
// device description uses seven of them for variables and one for a method.
// Each is named here after the items of this device that carry it.
#pragma once

#include <cstdint>

namespace items::class_flag {

inline constexpr std::int8_t damping = 0;        // pressure_damping alone
inline constexpr std::int8_t identity = 7;       // the universal identity and communication variables
inline constexpr std::int8_t configuration = 8;  // the device and configuration variables
inline constexpr std::int8_t dynamic = 9;        // the measured and dynamic values; the reset-CCF method
inline constexpr std::int8_t diagnostic = 10;    // with the above: the status and diagnostic variables
inline constexpr std::int8_t output = 11;        // simulation_current alone
inline constexpr std::int8_t local = 12;         // code tables and the variables the host keeps locally

// How many flags a variable's and a method's class set has.
inline constexpr std::int32_t variable_flag_count = 13;
inline constexpr std::int32_t method_flag_count = 11;

}  // namespace items::class_flag
