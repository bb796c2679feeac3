// Finding out which device answers at a polling address (command 0, decoded
// by protocol::decode_identity, the one decoder), and the universal commands
// that any HART device answers at the long address its identity gives.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/frame.h"
#include "protocol/identity.h"
#include "protocol/universal_commands.h"
#include "tolvis/session/device_line.h"

namespace tolvis::session {

struct Identification {
  protocol::DeviceIdentity identity;
  protocol::Frame reply;  // command 0's reply as it came
};

// Asks the device at `polling_address` for its identity and sets the line's
// preambles to what the device asks for (kept within 2 to 20). Throws
// SessionError naming the place and why the reply holds no identity; the
// line's errors (NoAnswer, BadReply) as they are.
Identification identify(DeviceLine& line, std::uint8_t polling_address);
// The same by the device's unique (long) address, for a device behind a
// HART-IP gateway or multiplexer, which routes by it. NoAnswer saying that
// no device has that address when none answers; SessionError when the
// device that answers gives another unique address.
Identification identify(DeviceLine& line, const protocol::Address& unique);

// "110e-01e240": the expanded device type's bits that a unique address
// carries and the device id, in hex.
std::string unique_address_text(const protocol::Address& address);

// One universal command without request data to the device at `device`
// (its long address), its reply decoded by the command's row. A reply
// without a row's required values is a BadReply naming the command.
protocol::UniversalReply universal_exchange(DeviceLine& line, const protocol::Address& device, std::uint8_t command);

// "command 20 (read long tag)"
std::string universal_place(std::uint8_t command);

}  // namespace tolvis::session
