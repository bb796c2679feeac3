// Command 0 replies decoded into a device's identity (protocol::decode_identity),
// and the other universal commands' replies decoded by their rows
// (protocol::decode_universal): the first byte of the input picks the row for
// the second decoder, the rest is the reply's data field, status first.
#include <cstdlib>

#include "fuzz/fuzz.h"
#include "protocol/identity.h"
#include "protocol/universal_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto commands = protocol::universal_commands();
  const auto command = commands[input.byte() % commands.size()].number;
  const auto reply = input.rest();
  try {
    const auto id = protocol::decode_identity(reply);
    // Accepted only whole, by the revision it announces.
    if (reply.size() < 2 + protocol::identity_bytes(id.universal_revision) || reply[6] != id.universal_revision)
      std::abort();
    if (id.config_change_counter.has_value() != (id.universal_revision >= 6) ||
        id.device_profile.has_value() != (id.universal_revision >= 7) || id.device_id > 0xFFFFFF)
      std::abort();
    const auto address = id.long_address();
    if (!address.unique || address.device_id != id.device_id ||
        !address.same_device(
            protocol::Address::of_device(static_cast<std::uint8_t>(reply[3] & 0x3F), reply[4], id.device_id)))
      std::abort();
    if (id.text().empty()) std::abort();
  } catch (const protocol::IdentityError&) {
  }
  try {
    const auto decoded = protocol::decode_universal(command, reply);
    if (decoded.not_implemented() && !decoded.values.empty()) std::abort();
  } catch (const protocol::UniversalReplyError&) {
  }
  return 0;
}
