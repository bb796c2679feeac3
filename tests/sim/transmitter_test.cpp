// The simulated transmitter, exercised with frames built by hand from the
// HART command layouts.
#include "sim/transmitter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using protocol::Bytes;

class SimulatedTransmitter : public ::testing::Test {
 protected:
  // Sends one command to the device and returns the response frame.
  protocol::Frame exchange(std::uint8_t command, Bytes data = {}) {
    auto reply = device.answer(
        protocol::encode_frame({protocol::FrameKind::request, device.address(), command, std::move(data)}));
    if (reply.empty()) throw std::runtime_error("no answer");
    return protocol::decode_frame(reply);
  }
  std::uint8_t code_of(std::uint8_t command, Bytes data = {}) { return exchange(command, std::move(data)).data.at(0); }

  Bytes parameter_write(std::uint8_t index, std::uint8_t unit, Bytes value) {
    Bytes request{index, unit};
    request.insert(request.end(), value.begin(), value.end());
    return request;
  }
  static Bytes u16(std::uint16_t v) { return Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

  double now = 0.0;
  sim::Transmitter device{[this] { return now; }};
};

TEST_F(SimulatedTransmitter, IdentifiesItselfWithCommandZero) {
  const auto reply = exchange(0);
  ASSERT_EQ(reply.data.size(), 14u);
  EXPECT_EQ(reply.data[2], 254);
  EXPECT_EQ(reply.data[3], 17);
  EXPECT_EQ(reply.data[4], 14);
  EXPECT_EQ(reply.data[9], (1 << 3) | 0) << "hardware revision in bits 7..3, signaling in 2..0";
  EXPECT_EQ(protocol::get_unsigned(std::span(reply.data).subspan(11, 3)), device.state().device_id);
  EXPECT_TRUE(reply.address.same_device(device.address()));
}

TEST_F(SimulatedTransmitter, ReportsPressureInTheSelectedUnit) {
  device.state().applied_pa = 1.5e5;
  auto reply = exchange(1);
  EXPECT_EQ(reply.data[2], 7);  // bar
  EXPECT_FLOAT_EQ(protocol::get_float(std::span(reply.data).subspan(3, 4)), 1.5f);
  EXPECT_EQ(code_of(44, {8}), protocol::response_code::success);  // mbar
  reply = exchange(1);
  EXPECT_EQ(reply.data[2], 8);
  EXPECT_FLOAT_EQ(protocol::get_float(std::span(reply.data).subspan(3, 4)), 1500.0f);
  EXPECT_EQ(code_of(44, {99}), protocol::response_code::invalid_selection);
  // 60 % of a 0..2.5 bar range is 13.6 mA.
  reply = exchange(2);
  EXPECT_NEAR(protocol::get_float(std::span(reply.data).subspan(2, 4)), 13.6f, 1e-4);
  EXPECT_NEAR(protocol::get_float(std::span(reply.data).subspan(6, 4)), 60.0f, 1e-4);
}

TEST_F(SimulatedTransmitter, DampsWithInjectedTime) {
  device.state().damping_s = 2.0;
  exchange(1);
  device.state().applied_pa = 2.0e5;
  now = 2.0;  // one time constant later: 63 % of the step
  auto reply = exchange(1);
  EXPECT_NEAR(protocol::get_float(std::span(reply.data).subspan(3, 4)), 1.0 + 0.632, 1e-3);
}

TEST_F(SimulatedTransmitter, TheLockProtectsEverythingButItself) {
  const std::uint8_t none = 250;
  EXPECT_EQ(code_of(145, parameter_write(153, none, u16(sim::lock::write_protected))),
            protocol::response_code::success);
  EXPECT_EQ(code_of(18, Bytes(21, 0x20)), protocol::response_code::write_protected);
  EXPECT_EQ(code_of(145, parameter_write(8, none, {1})), protocol::response_code::write_protected);
  EXPECT_EQ(exchange(15).data[17], 1) << "write protect reported";
  auto read = exchange(144, {153});
  EXPECT_EQ(protocol::get_unsigned(std::span(read.data).subspan(4, 2)), sim::lock::write_protected);

  EXPECT_EQ(code_of(145, parameter_write(153, none, u16(sim::lock::released))), protocol::response_code::success);
  EXPECT_EQ(code_of(145, parameter_write(8, none, {1})), protocol::response_code::success);
  EXPECT_EQ(code_of(145, parameter_write(40, none, u16(1234))), protocol::response_code::access_restricted)
      << "the sensor table needs its own code";
  EXPECT_EQ(code_of(145, parameter_write(153, none, u16(sim::lock::sensor_table_unlocked))),
            protocol::response_code::success);
  EXPECT_EQ(code_of(145, parameter_write(40, none, u16(1234))), protocol::response_code::success);
  EXPECT_EQ(device.state().sensor_table[0], 1234);
}

TEST_F(SimulatedTransmitter, ParameterAccessByIndex) {
  struct Case {
    Bytes request;
    std::uint8_t code;
  };
  const std::uint8_t bar = 7, none = 250;
  const Case cases[] = {
      {{3, none}, protocol::response_code::invalid_selection},  // no parameter 3
      {{3}, protocol::response_code::too_few_bytes},
      {{}, protocol::response_code::too_few_bytes},
      {{39, none}, protocol::response_code::too_few_bytes},  // value missing
      {{39, none, 12}, protocol::response_code::too_high},   // table has 11 rows
      {{39, none, 0}, protocol::response_code::too_low},
      {{39, bar, 2}, protocol::response_code::invalid_selection},      // wrong unit
      {{32, none, 0, 0}, protocol::response_code::invalid_selection},  // read only
      {{113, none, 1}, protocol::response_code::success},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(145, c.request), c.code) << protocol::to_hex(c.request);
  EXPECT_EQ(exchange(1).data[1] & protocol::device_status::output_fixed, protocol::device_status::output_fixed)
      << "simulation fixes the output";
  auto reply = exchange(144, {164});
  EXPECT_EQ(reply.data.size(), 2u + 2u + 4u);
  EXPECT_EQ(code_of(144, {3}), protocol::response_code::invalid_selection);
}

TEST_F(SimulatedTransmitter, ConfigurationChangedUntilReset) {
  EXPECT_EQ(exchange(0).data[1] & protocol::device_status::cold_start, protocol::device_status::cold_start);
  EXPECT_EQ(exchange(0).data[1] & protocol::device_status::cold_start, 0) << "reported once to the primary master";
  EXPECT_EQ(code_of(34, {0x3F, 0x80, 0x00, 0x00}), protocol::response_code::success);
  EXPECT_TRUE(exchange(0).data[1] & protocol::device_status::config_changed);
  EXPECT_EQ(code_of(38), protocol::response_code::success);
  EXPECT_FALSE(exchange(0).data[1] & protocol::device_status::config_changed);
}

TEST_F(SimulatedTransmitter, InjectedFaults) {
  const Bytes request = protocol::encode_frame({protocol::FrameKind::request, device.address(), 0, {}});
  device.faults().no_answer = true;
  EXPECT_TRUE(device.answer(request).empty());
  device.faults().no_answer = false;

  device.faults().wrong_check_byte = true;
  EXPECT_THROW(protocol::decode_frame(device.answer(request)), protocol::FrameError);
  device.faults().wrong_check_byte = false;

  device.faults().communication_error = protocol::comm_error::longitudinal_parity;
  auto status = protocol::response_status(protocol::decode_frame(device.answer(request)));
  EXPECT_TRUE(status.communication_error);
  EXPECT_EQ(status.code, protocol::comm_error::longitudinal_parity);
  device.faults().communication_error.reset();

  device.faults().response_codes[1] = 6;
  EXPECT_EQ(code_of(1), 6);
  EXPECT_EQ(exchange(1).data.size(), 2u) << "an error carries no data";
  EXPECT_EQ(code_of(0), 0);
}

TEST_F(SimulatedTransmitter, StaysSilentForOtherDevicesAndBrokenFrames) {
  EXPECT_TRUE(device
                  .answer(protocol::encode_frame(
                      {protocol::FrameKind::request, protocol::Address::of_device(17, 14, 1), 0, {}}))
                  .empty());
  Bytes broken = protocol::encode_frame({protocol::FrameKind::request, device.address(), 0, {}});
  broken.back() ^= 0xFF;
  EXPECT_TRUE(device.answer(broken).empty());
  // Command 11 goes to everybody and is answered only under the device's tag.
  Bytes tag;
  protocol::put_packed_ascii(tag, "PT-101", 8);
  const auto broadcast = protocol::Address::of_device(0, 0, 0);
  EXPECT_FALSE(device.answer(protocol::encode_frame({protocol::FrameKind::request, broadcast, 11, tag})).empty());
  Bytes other;
  protocol::put_packed_ascii(other, "FT-202", 8);
  EXPECT_TRUE(device.answer(protocol::encode_frame({protocol::FrameKind::request, broadcast, 11, other})).empty());
}

}  // namespace

// Each bit of command 48 stands for the condition that the device's text for
// it names, and for nothing else: "VACUUM AT SENSOR ... NO. 120", "SENSOR
// OVERPRESSURE ... NO. 115", "CURRENT OUT OF RANGE", "SLOPE CALIBRATION".
TEST_F(SimulatedTransmitter, AdditionalStatusBitsFollowTheirTexts) {
  struct Case {
    const char* condition;
    std::function<void(sim::DeviceState&)> set;
    std::uint8_t status_0, status_1;
    std::uint16_t diagnostic;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing wrong", [](sim::DeviceState&) {}, 0x00, 0x00, 0},
      {"simulation on", [](sim::DeviceState& s) { s.simulation_on = 1; }, 0x00, 0x00, 0},
      {"write protected", [](sim::DeviceState& s) { s.lock_value = sim::lock::write_protected; }, 0x00, 0x00, 0},
      {"fixed current", [](sim::DeviceState& s) { s.fixed_current_ma = 12.0f; }, 0x00, 0x00, 0},
      {"vacuum at the sensor", [](sim::DeviceState& s) { s.applied_pa = -2.0e5; }, 0x01, 0x00, 120},
      {"overpressure", [](sim::DeviceState& s) { s.applied_pa = 2.0e6; }, 0x02, 0x00, 115},
      {"current above the range", [](sim::DeviceState& s) { s.applied_pa = 3.0e5; }, 0x00, 0x01, 0},
      {"current below the range", [](sim::DeviceState& s) { s.applied_pa = -0.5e5; }, 0x00, 0x01, 0},
      {"calibration slope far from 1",
       [](sim::DeviceState& s) { s.cal_high_true_pa = 2.0e5; }, 0x00, 0x02, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    device.state() = sim::DeviceState{};
    c.set(device.state());
    now += 1000.0;  // the damped value has settled
    const auto reply = exchange(48);
    ASSERT_EQ(reply.data.size(), 4u) << c.condition;
    EXPECT_EQ(reply.data[2], c.status_0) << c.condition;
    EXPECT_EQ(reply.data[3], c.status_1) << c.condition;
    EXPECT_EQ(device.diagnostic_code(), c.diagnostic) << c.condition;
  }
}

// Command 36 with a span below the minimum takes the value and warns, as
// command 37 does: a warning means the change was made.
TEST_F(SimulatedTransmitter, SpanTooSmallIsAWarningAndTheUpperRangeValueIsSet) {
  device.state().applied_pa = 0.1e5;  // 0.1 bar over a lower range value of 0: below the 0.2 bar minimum span
  const auto reply = exchange(36);
  EXPECT_EQ(reply.data[0], protocol::response_code::span_too_small);
  EXPECT_EQ(device.state().upper_range_pa, 0.1e5);
  EXPECT_TRUE(device.state().config_changed);
}

// A polling address other than 0 puts the device in multidrop: the loop
// current stays at 4 mA, commands 2 and 48 say so (analog output fixed),
// and command 40 cannot set another current.
TEST_F(SimulatedTransmitter, MultidropFixesTheLoopCurrent) {
  ASSERT_EQ(code_of(40, {0x41, 0x40, 0x00, 0x00}), protocol::response_code::success);  // 12 mA at address 0
  ASSERT_EQ(code_of(6, {5}), protocol::response_code::success);
  const auto current = exchange(2);
  EXPECT_EQ(protocol::get_float(std::span(current.data).subspan(2, 4)), 4.0f);
  EXPECT_TRUE(current.data[1] & protocol::device_status::output_fixed);
  EXPECT_TRUE(exchange(48).data[1] & protocol::device_status::output_fixed);
  EXPECT_EQ(code_of(40, {0x41, 0x40, 0x00, 0x00}), protocol::response_code::in_multidrop);
  EXPECT_EQ(code_of(40, {0, 0, 0, 0}), protocol::response_code::in_multidrop);
  EXPECT_EQ(device.loop_current_ma(), 4.0f);
  ASSERT_EQ(code_of(6, {0}), protocol::response_code::success);
  EXPECT_FALSE(exchange(2).data[1] & protocol::device_status::output_fixed) << "back to 4-20 mA";
}

TEST_F(SimulatedTransmitter, SilenceAndBadCheckBytesPerCommand) {
  device.faults().silent_commands.insert(1);
  device.faults().bad_check_commands.insert(2);
  EXPECT_THROW(exchange(1), std::runtime_error);
  const Bytes read_current = protocol::encode_frame({protocol::FrameKind::request, device.address(), 2, {}});
  EXPECT_THROW(protocol::decode_frame(device.answer(read_current)), protocol::FrameError);
  EXPECT_EQ(code_of(0), protocol::response_code::success) << "other commands are answered";
}
