// What the gateway answers as a device of its own: its identity (command 0),
// its long tag (20) and, as an I/O system, its capabilities (74) and the
// identity summary of each sub-device (84). One table of handlers, walked
// by gateway_reply().
//
// Layouts (data after the two status bytes) put together from public
// material, no single one of which gives every byte: the field list of the
// sub-device identity record in Nivis's open WirelessHART stack (apphart.h,
// bytes 0-43 of the command 84 reply), the command 74 reply tables of a
// public WirelessHART gateway simulator (Microcyber) and of a public C#
// HART-IP gateway (which also lists bytes 44-47 of command 84, and index 0
// as the I/O system's own identity), and nmap's hartip-info script (the
// 2-byte index of the command 84 request; a gateway answering response
// code 2 for an index without a device):
//
//   74  0     maximum number of I/O cards
//       1     maximum number of channels per I/O card
//       2     maximum number of sub-devices per channel
//       3-4   number of devices detected, the I/O system itself counted
//       5     maximum number of delayed responses the I/O system supports
//       6     master mode on the channels: 0 secondary, 1 primary
//       7     retry count for commands to a sub-device (2 to 5, 3 default)
//   84  request 0-1  sub-device index; 0 is the I/O system itself
//       0-1   sub-device index
//       2     I/O card
//       3     channel
//       4-5   manufacturer id (16 bits)
//       6-7   expanded device type
//       8-10  device id
//       11    universal command revision
//       12-43 long tag, 32 ISO Latin-1 characters
//       44    device revision
//       45    device profile
//       46-47 private label distributor
//
// Chosen here, where the material gives no value: each sub-device alone on
// a channel (channel = (index - 1) mod 64, card = (index - 1) / 64); 2
// delayed responses (the least an I/O system must offer; this one never
// delays); the long tag of a universal revision 5 device is its tag, padded
// with blanks; its expanded device type is the manufacturer in the high
// byte and the device type in the low one; device profile 1 for a
// transmitter, 4 for the I/O system.
#include <algorithm>
#include <cstdio>

#include "sim/gateway.h"

namespace sim {

namespace {

namespace response_code = protocol::response_code;

constexpr std::uint8_t sub_device_type = 14;
constexpr std::uint8_t sub_device_universal_revision = 5;
constexpr std::uint8_t sub_device_revision = 1;
constexpr std::uint8_t profile_transmitter = 1;
constexpr std::uint8_t profile_io_system = 4;
constexpr std::uint8_t gateway_universal_revision = 7;
constexpr std::uint8_t gateway_revision = 1;
constexpr std::uint8_t preambles = 5;
constexpr std::uint8_t delayed_responses = 2;
constexpr std::uint8_t primary_master_mode = 1;
constexpr std::uint8_t retry_count = 3;
constexpr std::size_t long_tag_bytes = 32;

void put_long_tag(protocol::Bytes& out, const std::string& text) {
  for (std::size_t i = 0; i < long_tag_bytes; ++i)
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
}

std::string gateway_long_tag(const Gateway& g) {
  char text[40];
  std::snprintf(text, sizeof text, "FLEET GATEWAY %06X", static_cast<unsigned>(g.address().device_id));
  return text;
}

GatewayReply read_unique_identifier(const Gateway& g, const protocol::Bytes&) {
  GatewayReply r;
  auto& d = r.data;
  d.push_back(254);
  protocol::put_unsigned(d, Gateway::expanded_device_type, 2);
  d.push_back(preambles);
  d.push_back(gateway_universal_revision);
  d.push_back(gateway_revision);
  d.push_back(1);       // software revision
  d.push_back(1 << 3);  // hardware revision 1, physical signaling 0
  d.push_back(0);       // flags
  protocol::put_unsigned(d, g.address().device_id, 3);
  d.push_back(preambles);           // in a response
  d.push_back(0);                   // device variables: none
  protocol::put_unsigned(d, 0, 2);  // configuration change counter
  d.push_back(0);                   // extended status
  protocol::put_unsigned(d, Gateway::manufacturer, 2);
  protocol::put_unsigned(d, Gateway::manufacturer, 2);  // private label distributor
  d.push_back(profile_io_system);
  return r;
}

GatewayReply read_long_tag(const Gateway& g, const protocol::Bytes&) {
  GatewayReply r;
  put_long_tag(r.data, gateway_long_tag(g));
  return r;
}

GatewayReply read_io_system_capabilities(const Gateway& g, const protocol::Bytes&) {
  GatewayReply r;
  auto& d = r.data;
  const auto cards = (g.devices() + Gateway::channels_per_card - 1) / Gateway::channels_per_card;
  d.push_back(static_cast<std::uint8_t>(cards));
  d.push_back(static_cast<std::uint8_t>(Gateway::channels_per_card));
  d.push_back(1);  // sub-devices per channel
  protocol::put_unsigned(d, static_cast<std::uint32_t>(g.devices() + 1), 2);
  d.push_back(delayed_responses);
  d.push_back(primary_master_mode);
  d.push_back(retry_count);
  return r;
}

GatewayReply read_sub_device_identity(const Gateway& g, const protocol::Bytes& request) {
  if (request.size() < 2) return {response_code::too_few_bytes, {}};
  const std::size_t index = static_cast<std::size_t>(request[0]) << 8 | request[1];
  if (index > g.devices()) return {response_code::invalid_selection, {}};
  GatewayReply r;
  auto& d = r.data;
  protocol::put_unsigned(d, static_cast<std::uint32_t>(index), 2);
  const std::size_t place = index == 0 ? 0 : index - 1;
  d.push_back(static_cast<std::uint8_t>(place / Gateway::channels_per_card));
  d.push_back(static_cast<std::uint8_t>(place % Gateway::channels_per_card));
  protocol::put_unsigned(d, Gateway::manufacturer, 2);
  if (index == 0) {
    protocol::put_unsigned(d, Gateway::expanded_device_type, 2);
    protocol::put_unsigned(d, g.address().device_id, 3);
    d.push_back(gateway_universal_revision);
    put_long_tag(d, gateway_long_tag(g));
    d.push_back(gateway_revision);
    d.push_back(profile_io_system);
  } else {
    protocol::put_unsigned(d, Gateway::manufacturer << 8 | sub_device_type, 2);
    protocol::put_unsigned(d, g.device_id(index), 3);
    d.push_back(sub_device_universal_revision);
    put_long_tag(d, g.tag(index));
    d.push_back(sub_device_revision);
    d.push_back(profile_transmitter);
  }
  protocol::put_unsigned(d, Gateway::manufacturer, 2);  // private label distributor
  return r;
}

struct Entry {
  std::uint8_t command;
  GatewayReply (*handle)(const Gateway&, const protocol::Bytes&);
};
constexpr Entry table[] = {
    {0, read_unique_identifier},
    {20, read_long_tag},
    {74, read_io_system_capabilities},
    {84, read_sub_device_identity},
};

}  // namespace

GatewayReply gateway_reply(const Gateway& gateway, std::uint8_t command, const protocol::Bytes& request_data) {
  const auto* entry =
      std::find_if(std::begin(table), std::end(table), [&](const Entry& e) { return e.command == command; });
  if (entry == std::end(table)) return {response_code::not_implemented, {}};
  return entry->handle(gateway, request_data);
}

}  // namespace sim
