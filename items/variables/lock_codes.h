// The values of the transmitter's lock register (security_locking, device
// parameter 153): what the device reports and what a host writes to change
// what it may write. The method bodies, the run-time attributes and the
// simulated transmitter all take them from here.
#pragma once

#include <cstdint>

namespace items::variables::lock {

// Reported while the device is write-protected.
inline constexpr std::uint16_t write_protected = 7316;
// Written to lift the parameter lock (the download does so).
inline constexpr std::uint16_t released = 367;
// Unlocks the sensor table: only then is sensor_table_value writable.
inline constexpr std::uint16_t sensor_table_unlocked = 593;

}  // namespace items::variables::lock
