#include "tolvis/session/identification.h"

#include <algorithm>
#include <cstdio>

namespace tolvis::session {

namespace {

Identification identity_of(DeviceLine& line, protocol::Frame reply, const std::string& place) {
  try {
    auto identity = protocol::decode_identity(reply.data);
    line.set_preambles(
        std::clamp<std::size_t>(identity.request_preambles, protocol::min_preambles, protocol::max_preambles));
    return {identity, std::move(reply)};
  } catch (const protocol::IdentityError& e) {
    throw SessionError(place + ": the device does not identify itself: " + e.what());
  }
}

}  // namespace

Identification identify(DeviceLine& line, std::uint8_t polling_address) {
  const protocol::Frame request{protocol::FrameKind::request, protocol::Address::polling(polling_address), 0, {}};
  const auto place = "command 0 (read unique identifier) at polling address " + std::to_string(polling_address);
  return identity_of(line, line.transact(request, place), place);
}

Identification identify(DeviceLine& line, const protocol::Address& unique) {
  const protocol::Frame request{protocol::FrameKind::request, unique, 0, {}};
  const auto place = "command 0 (read unique identifier) at unique id " + unique_address_text(unique);
  protocol::Frame reply;
  try {
    reply = line.transact(request, place);
  } catch (const NoAnswer& e) {
    throw NoAnswer(std::string(e.what()) +
                   ": no device behind the link has this unique id (the topics of `tolvis collect` name those a "
                   "gateway has)");
  }
  auto found = identity_of(line, std::move(reply), place);
  if (!found.identity.long_address().same_device(unique))
    throw SessionError(place + ": the device that answered is " + unique_address_text(found.identity.long_address()));
  return found;
}

std::string unique_address_text(const protocol::Address& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x-%06x", address.manufacturer_id & 0x3F, address.device_type,
                static_cast<unsigned>(address.device_id & 0xFFFFFF));
  return text;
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
