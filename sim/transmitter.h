// A simulated Tensivo M pressure transmitter: the device side of HART.
//
// Written from the device's behaviour and the HART command layouts, not from
// the server's command descriptions, so that the host's codec and this device
// check each other. It answers the 29 commands that the transmitter knows.
// Faults are data (`Faults`), time is injected (`Clock`).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>

#include "protocol/frame.h"
#include "protocol/status.h"
#include "protocol/wire.h"

namespace sim {

// Seconds since some fixed start.
using Clock = std::function<double()>;
Clock steady_clock();

// What the device does wrong, on purpose.
// Another maker's device that the transmitter pretends to be (sim/pretence.h):
// command 0 of this universal revision, the universal commands only.
struct Pretence {
  std::uint8_t universal_revision = 7;
  std::uint16_t manufacturer = 0;
  std::uint16_t device_type = 0;  // expanded from universal revision 7 on
  friend bool operator==(const Pretence&, const Pretence&) = default;
};

struct Faults {
  bool no_answer = false;                               // stays silent
  bool wrong_check_byte = false;                        // answers with a corrupted check byte
  std::optional<std::uint8_t> communication_error;      // answers with these error bits instead of a response
  std::map<std::uint8_t, std::uint8_t> response_codes;  // command -> response code to answer with (no data)
  std::set<std::uint8_t> silent_commands;               // commands it does not answer
  std::set<std::uint8_t> bad_check_commands;            // commands answered with a corrupted check byte
  std::optional<Pretence> pretence;                     // answers as another maker's device
  friend bool operator==(const Faults&, const Faults&) = default;
};

// Values of the lock register (parameter 153) as the device knows them,
// written here apart from the device description so that the two check each
// other (a test holds them equal).
namespace lock {
// Reported while the device is write-protected.
inline constexpr std::uint16_t write_protected = 7316;
// Written to lift the parameter lock.
inline constexpr std::uint16_t released = 367;
// Unlocks the sensor table: only then is the sensor table writable.
inline constexpr std::uint16_t sensor_table_unlocked = 593;
}  // namespace lock

// Everything the transmitter keeps. Pressures are held in pascal; the wire
// carries them in the selected unit.
struct DeviceState {
  // Identity
  std::uint8_t manufacturer = 17;
  std::uint8_t device_type = 14;
  std::uint32_t device_id = 0x01E240;
  std::uint8_t request_preambles = 5;
  std::uint8_t universal_revision = 5;
  std::uint8_t device_revision = 1;
  std::uint8_t software_revision = 2;
  std::uint8_t hardware_revision = 1;   // 5 bits
  std::uint8_t physical_signaling = 0;  // Bell 202 current
  std::uint8_t flags = 0;
  std::uint8_t private_label = 17;
  std::uint8_t polling_address = 0;
  std::uint8_t response_preambles = 5;

  // Texts
  std::string tag = "PT-101";
  std::string message = "TENSIVO M PRESSURE TRANSMITTER";
  std::string descriptor = "LINE 4 INLET";
  protocol::Date date{15, 6, 2024};
  std::uint32_t final_assembly = 104512;
  std::string user_text = "ORVATEK";

  // Measurement
  double applied_pa = 1.0e5;  // the process pressure at the sensor
  double noise_pa = 0.0;      // standard deviation of the sensor noise; 0 = none
  double upper_sensor_limit_pa = 1.0e6;
  double lower_sensor_limit_pa = -1.0e5;
  double minimum_span_pa = 2.0e4;
  std::uint32_t sensor_serial = 778899;
  std::uint32_t sensor_serial_matrix = 3141592653u;
  std::uint32_t serial_number = 4711;
  std::uint16_t instrument_and_software = 4012;
  std::uint8_t unit = 7;  // bar
  double lower_range_pa = 0.0;
  double upper_range_pa = 2.5e5;
  double bias_pa = 0.0;
  double damping_s = 0.4;
  // Sensor calibration: the device maps its raw reading linearly through two
  // points (raw, true); the defaults make the map the identity.
  double cal_low_raw_pa = 0.0, cal_low_true_pa = 0.0;
  double cal_high_raw_pa = 1.0e5, cal_high_true_pa = 1.0e5;

  // Output
  std::uint8_t alarm_selection = 0;    // 0 MAX, 1 MIN, 2 continue measuring
  std::uint8_t current_low_limit = 0;  // 1: the current never falls below 4 mA
  std::uint8_t transfer_function = 0;  // linear
  std::optional<float> fixed_current_ma;
  std::uint8_t simulation_on = 0;
  float simulation_current_ma = 12.0f;

  // Diagnosis and locking
  std::uint16_t last_diagnostic = 0;
  std::array<std::uint16_t, 11> sensor_table{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000};
  std::uint8_t sensor_table_index = 1;
  std::uint16_t default_values = 0;
  std::uint16_t lock_value = 0;

  // Burst
  std::uint8_t burst_command = 1;
  std::uint8_t burst_mode = 0;

  // Status
  bool config_changed = false;
  bool cold_start = true;

  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

class Transmitter {
 public:
  explicit Transmitter(Clock clock = steady_clock());

  // Answers one request frame. Empty when the device stays silent: a frame
  // for another device, a broken frame, or an injected silence.
  protocol::Bytes answer(std::span<const std::uint8_t> request);

  DeviceState& state() { return state_; }
  const DeviceState& state() const { return state_; }
  Faults& faults() { return faults_; }
  const Faults& faults() const { return faults_; }
  protocol::Address address() const;
  void seed_noise(std::uint32_t seed) { noise_.seed(seed); }

  // Readings, in the selected unit where a unit applies.
  double unit_pa() const;
  double sensor_pressure();  // calibrated sensor reading, undamped
  double measured_value();   // damped, with bias
  double percent_of_range();
  float loop_current_ma();
  std::uint8_t device_status();
  std::uint16_t diagnostic_code() const;
  // The two device-specific status bytes of command 48.
  std::array<std::uint8_t, 2> specific_status();
  // A polling address other than 0: the loop current is fixed at 4 mA.
  bool multidrop() const;
  bool write_protected() const { return state_.lock_value == lock::write_protected; }
  std::uint8_t display_format() const;

  // Restores the factory configuration (what writing the default-values
  // parameter does).
  void load_defaults();

 private:
  // The handlers of the commands (sim/commands.cpp) and of the parameters
  // of commands 144 and 145 (sim/parameters.cpp) reach the state through it.
  friend struct Commands;
  friend struct Parameters;
  struct Reply {
    std::uint8_t code = protocol::response_code::success;
    protocol::Bytes data;
  };
  Reply execute(std::uint8_t command, std::span<const std::uint8_t> request);
  double raw_sensor();
  double calibration_slope() const;
  bool current_out_of_range();
  double in_unit(double pa) const { return pa / unit_pa(); }
  double to_pa(double value) const { return value * unit_pa(); }

  Clock clock_;
  DeviceState state_;
  Faults faults_;
  std::mt19937 noise_{12345};
  double damped_pa_ = 0.0;
  double damped_at_ = 0.0;
  bool damped_valid_ = false;
};

}  // namespace sim
