#include "tolvis/session/identification.h"

#include <algorithm>

namespace tolvis::session {

Identification identify(DeviceLine& line, std::uint8_t polling_address) {
  const protocol::Frame request{protocol::FrameKind::request, protocol::Address::polling(polling_address), 0, {}};
  const auto place = "command 0 (read unique identifier) at polling address " + std::to_string(polling_address);
  auto reply = line.transact(request, place);
  try {
    auto identity = protocol::decode_identity(reply.data);
    line.set_preambles(
        std::clamp<std::size_t>(identity.request_preambles, protocol::min_preambles, protocol::max_preambles));
    return {identity, std::move(reply)};
  } catch (const protocol::IdentityError& e) {
    throw SessionError(place + ": the device does not identify itself: " + e.what());
  }
}

std::string universal_place(std::uint8_t command) {
  const auto* row = protocol::universal_command(command);
  return "command " + std::to_string(command) + (row ? " (" + std::string(row->name) + ")" : std::string());
}

protocol::UniversalReply universal_exchange(DeviceLine& line, const protocol::Address& device, std::uint8_t command) {
  const auto place = universal_place(command);
  const auto reply = line.transact({protocol::FrameKind::request, device, command, {}}, place);
  try {
    auto decoded = protocol::decode_universal(command, reply.data);
    if (decoded.communication_error)
      throw CommunicationError(place + ": the device reports a communication error", decoded.response_code);
    return decoded;
  } catch (const protocol::UniversalReplyError& e) {
    throw BadReply(place + ": " + e.what());
  }
}

}  // namespace tolvis::session
