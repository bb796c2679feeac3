#include "sim/pretence.h"

#include <algorithm>

#include "protocol/status.h"
#include "protocol/wire.h"

namespace sim {

namespace {

constexpr std::uint8_t expansion_code = 254;
constexpr std::uint8_t long_tag_command = 20;
constexpr std::uint8_t first_long_tag_revision = 6;
constexpr std::uint8_t answered_by_transmitter[] = {1, 2, 3, 12, 13, 15, 48};

std::uint16_t expanded_type(const Pretence& p) {
  return p.universal_revision >= 7 ? p.device_type
                                   : static_cast<std::uint16_t>((p.manufacturer & 0xFF) << 8 | (p.device_type & 0xFF));
}

// Command 0's data by the pretended revision: 12 bytes, 17 from 6, 22 from 7.
protocol::Bytes identity_bytes(const DeviceState& s, const Pretence& p) {
  const auto type = expanded_type(p);
  protocol::Bytes out{expansion_code,
                      static_cast<std::uint8_t>(p.universal_revision >= 7 ? type >> 8 : p.manufacturer),
                      static_cast<std::uint8_t>(type & 0xFF),
                      s.request_preambles,
                      p.universal_revision,
                      s.device_revision,
                      s.software_revision,
                      static_cast<std::uint8_t>((s.hardware_revision << 3) | (s.physical_signaling & 0x07)),
                      s.flags};
  protocol::put_unsigned(out, s.device_id, 3);
  if (p.universal_revision >= 6) {
    out.push_back(s.response_preambles);
    out.push_back(4);     // device variables
    protocol::put_unsigned(out, 1, 2);  // configuration change counter
    out.push_back(0);     // extended device status
  }
  if (p.universal_revision >= 7) {
    protocol::put_unsigned(out, p.manufacturer, 2);
    protocol::put_unsigned(out, p.manufacturer, 2);  // private label distributor
    out.push_back(1);                                // device profile: process automation
  }
  return out;
}

protocol::Bytes long_tag(const DeviceState& s) {
  protocol::Bytes out(s.tag.begin(), s.tag.end());
  out.resize(32, ' ');
  return out;
}

}  // namespace

protocol::Address pretended_address(const Transmitter& device, const Pretence& pretence) {
  const auto type = expanded_type(pretence);
  return protocol::Address::of_device(static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type & 0xFF),
                                      device.state().device_id);
}

protocol::Bytes pretend_answer(Transmitter& device, const Pretence& pretence, std::span<const std::uint8_t> bytes) {
  if (device.faults().no_answer) return {};
  protocol::Frame request;
  try {
    request = protocol::decode_frame(bytes);
  } catch (const protocol::FrameError&) {
    return {};
  }
  const auto mine = pretended_address(device, pretence);
  if (request.kind != protocol::FrameKind::request) return {};
  if (request.address.unique ? !request.address.same_device(mine)
                             : request.address.polling_address != device.state().polling_address)
    return {};
  const auto& forwarded = answered_by_transmitter;
  if (std::find(std::begin(forwarded), std::end(forwarded), request.command) != std::end(forwarded)) {
    // The transmitter answers at its own long address; the reply goes back
    // from the pretended one.
    auto inner = request;
    inner.address = device.address();
    inner.address.primary_master = request.address.primary_master;
    const auto answer = device.answer(protocol::encode_frame(inner, protocol::default_preambles));
    try {
      auto reply = protocol::decode_frame(answer);
      reply.address = request.address;
      return protocol::encode_frame(reply, device.state().response_preambles);
    } catch (const protocol::FrameError&) {
      return answer;  // silence or a damaged answer stays what it is
    }
  }
  protocol::Frame reply{protocol::FrameKind::response, request.address, request.command, {0, 0}};
  if (request.command == 0) {
    const auto identity = identity_bytes(device.state(), pretence);
    reply.data.insert(reply.data.end(), identity.begin(), identity.end());
  } else if (request.command == long_tag_command && pretence.universal_revision >= first_long_tag_revision) {
    const auto tag = long_tag(device.state());
    reply.data.insert(reply.data.end(), tag.begin(), tag.end());
  } else {
    reply.data[0] = protocol::response_code::not_implemented;
  }
  return protocol::encode_frame(reply, device.state().response_preambles);
}

}  // namespace sim
