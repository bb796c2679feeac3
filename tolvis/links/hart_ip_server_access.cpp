// What a read-only HART-IP server puts through to its device: the commands
// it was given as reads; any other it answers itself with response code 16
// "access restricted", so that nothing a client sends can change the device.
#include "protocol/status.h"
#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

namespace {

// Command 31 carries the number of an expanded command (16 bits) in its
// first two data bytes, in its request and its reply.
constexpr std::uint8_t expanded_command = 31;

}  // namespace

std::optional<protocol::Bytes> HartIpServer::Impl::refusal(const protocol::Frame& request) const {
  if (!options.readable_commands) return std::nullopt;
  const bool expanded = request.command == expanded_command;
  if (expanded && request.data.size() < 2) {
    // No command number to judge by: refused as well.
  } else {
    const auto number = expanded ? static_cast<std::uint16_t>(request.data[0] << 8 | request.data[1])
                                 : std::uint16_t{request.command};
    if (options.readable_commands->contains(number)) return std::nullopt;
  }
  protocol::Frame reply;
  reply.kind = protocol::FrameKind::response;
  reply.address = request.address;
  reply.address.burst_mode = false;
  reply.command = request.command;
  reply.data = {protocol::response_code::access_restricted, device_status};
  if (expanded && request.data.size() >= 2)
    reply.data.insert(reply.data.end(), request.data.begin(), request.data.begin() + 2);
  const auto framed = protocol::encode_frame(reply);
  const auto pdu = protocol::without_preambles(framed);  // never sent over IP
  return protocol::Bytes(pdu.begin(), pdu.end());
}

}  // namespace tolvis::links
