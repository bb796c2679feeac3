// The simulated transmitter seen as another maker's HART device, for tests
// of a host with a device its description does not cover: command 0 of the
// pretended universal revision (12, 17 or 22 data bytes) with the pretended
// manufacturer and device type, at the long address they give; the
// universal commands 1, 2, 3, 12, 13, 15 and 48 answered by the transmitter,
// 20 (long tag) from revision 6 on; every other command refused with
// response code 64 (not implemented), as a device of another maker would.
#pragma once

#include "protocol/frame.h"
#include "sim/transmitter.h"

namespace sim {

// The device's answer to `request` as `pretence` has it; empty when it
// does not answer.
protocol::Bytes pretend_answer(Transmitter& device, const Pretence& pretence, std::span<const std::uint8_t> request);

// The long address the pretended device answers at.
protocol::Address pretended_address(const Transmitter& device, const Pretence& pretence);

}  // namespace sim
