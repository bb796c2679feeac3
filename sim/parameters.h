// Commands 144 and 145 of the transmitter: reading and writing its
// parameters by index (sim/parameters.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sim/transmitter.h"

namespace sim {

struct Parameters {
  using Request = std::span<const std::uint8_t>;
  using Reply = Transmitter::Reply;
  static Reply read(Transmitter& t, Request request);
  static Reply write(Transmitter& t, Request request);

 private:
  static std::optional<std::uint8_t> unit(const Transmitter& t, std::uint8_t index);
  static void put(Transmitter& t, protocol::Bytes& out, std::uint8_t index);
  static Reply answer(Transmitter& t, std::uint8_t index);
  // Checks a written value and stores it: the response code.
  static std::uint8_t store(Transmitter& t, std::uint8_t index, double number, Request value);
  static std::uint8_t store_range_value(Transmitter& t, std::uint8_t index, double number);
  static std::uint8_t store_calibration_point(Transmitter& t, std::uint8_t index, double number);
};

}  // namespace sim
