// A simulated HART I/O system (a HART-IP gateway or multiplexer) with many
// transmitters behind it: the plant that a collector polls.
//
// The gateway is a HART device itself (universal revision 7, its own unique
// address, polling address 0) and answers, as I/O systems do, command 74
// (read I/O system capabilities) and command 84 (read sub-device identity
// summary). A request to a sub-device's unique address goes to that
// transmitter; a request for an address that nobody has gets no answer, as
// on a real line.
//
// Small per device: a sub-device keeps nothing of its own. Its number gives
// its tag ("PT-00042"), its device id and its place (I/O card and channel);
// its pressure is a cheap function of the seed, its number and the clock.
// One shared transmitter, loaded with the sub-device's identity and
// pressure, answers for whichever sub-device is asked. The fleet's
// transmitters are write-protected: a write would not stay with the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/transport.h"
#include "sim/transmitter.h"

namespace sim {

struct GatewayOptions {
  std::size_t devices = 1;  // sub-devices, 1 to max_sub_devices
  std::uint32_t seed = 1;   // the pattern of the pressures
  // The plant-wide number of the first sub-device: the numbers give the tags
  // and the device ids, so that gateways with distinct numbers have
  // distinct devices. first_number + devices - 1 may not pass max_number.
  std::uint32_t first_number = 1;
  std::uint32_t gateway_id = 0xA00001;  // the gateway's own device id (24 bits)
  Clock clock = steady_clock();
};

class Gateway final : public protocol::Transport {
 public:
  // The fleet's shape: each sub-device alone on a channel of an I/O card.
  static constexpr std::size_t channels_per_card = 64;
  static constexpr std::size_t max_cards = 255;
  static constexpr std::size_t max_sub_devices = channels_per_card * max_cards;
  // Tags have five digits.
  static constexpr std::uint32_t max_number = 99999;
  // Sub-device ids are this plus the device's number.
  static constexpr std::uint32_t sub_device_id_base = 0x100000;
  // The gateway's identity; the sub-devices are Orvatek (17) Tensivo M
  // transmitters, device type 14, universal revision 5.
  static constexpr std::uint8_t manufacturer = 17;
  static constexpr std::uint16_t expanded_device_type = 0x11E0;

  // Throws std::invalid_argument for a count or numbers out of range.
  explicit Gateway(GatewayOptions options);

  // A request frame (with preambles) in, the reply frame out; empty when no
  // device has the request's address.
  protocol::Bytes transact(const protocol::Bytes& request) override;

  std::size_t devices() const { return options_.devices; }
  protocol::Address address() const;
  // Sub-device `index` (1 to devices()): its number, tag, device id and
  // unique address.
  std::uint32_t number(std::size_t index) const;
  std::string tag(std::size_t index) const;
  std::uint32_t device_id(std::size_t index) const;
  protocol::Address sub_device_address(std::size_t index) const;
  // The pressure at the sensor of sub-device `index`, in pascal, now.
  double pressure_pa(std::size_t index) const;

 private:
  protocol::Bytes answer_as_gateway(const protocol::Frame& request) const;
  protocol::Bytes answer_as_sub_device(std::size_t index, const protocol::Bytes& request);
  // The sub-device that a unique address names; 0 for none.
  std::size_t sub_device_at(const protocol::Address& address) const;
  // The sub-device whose tag a broadcast command 11 asks for; 0 for none.
  std::size_t sub_device_tagged(const protocol::Bytes& packed_tag) const;

  GatewayOptions options_;
  std::mutex mutex_;
  DeviceState fleet_state_;  // what every sub-device shares
  Transmitter shared_;       // answers for the sub-device asked
};

// The gateway's own replies, apart from the routing (sim/gateway_replies.cpp).
// Data after the two status bytes; a response code other than success
// carries none.
struct GatewayReply {
  std::uint8_t code = 0;
  protocol::Bytes data;
};
GatewayReply gateway_reply(const Gateway& gateway, std::uint8_t command, const protocol::Bytes& request_data);

}  // namespace sim
