// What a read-only HART-IP server puts through to its device: the commands
// it was given as reads; any other it answers itself with response code 16
// "access restricted", so that nothing a client sends can change the device.
// And what the audit trail is told of each PDU.
#include "protocol/status.h"
#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

namespace {

// Command 31 carries the number of an expanded command (16 bits) in its
// first two data bytes, in its request and its reply.
constexpr std::uint8_t expanded_command = 31;

// The command a request frame asks for; none for command 31 without the
// number of the command it carries.
std::optional<std::uint16_t> command_number(const protocol::Frame& request) {
  if (request.command != expanded_command) return request.command;
  if (request.data.size() < 2) return std::nullopt;
  return static_cast<std::uint16_t>(request.data[0] << 8 | request.data[1]);
}

}  // namespace

std::optional<protocol::Bytes> HartIpServer::Impl::refusal(const protocol::Frame& request) const {
  if (!options.readable_commands) return std::nullopt;
  const bool expanded = request.command == expanded_command;
  // Command 31 without a command number to judge by is refused as well.
  if (const auto number = command_number(request); number && options.readable_commands->contains(*number))
    return std::nullopt;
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

void HartIpServer::Impl::audit(const SessionState& state, const protocol::Bytes& body,
                               const hip::Message& answer) const {
  if (!options.on_pdu) return;
  PduRecord record;
  record.client = state.client;
  record.session = state.number;
  try {
    const auto request = protocol::decode_frame(body, 0);
    if (request.kind != protocol::FrameKind::request) return;  // went nowhere
    record.command = command_number(request).value_or(expanded_command);
    record.frame_command = request.command;
    record.request_data = request.data;
  } catch (const protocol::FrameError&) {
    return;  // no frame: it went nowhere
  }
  if (answer.header.type == hip::message_type::response) {
    try {
      const auto reply = protocol::decode_frame(answer.body, 0);
      if (!reply.data.empty()) record.response_code = reply.data[0];
      record.reply_data = reply.data;
    } catch (const protocol::FrameError&) {
      // A reply that is no frame: told as no answer.
    }
  }
  options.on_pdu(record);
}

}  // namespace tolvis::links
