// The simulated transmitter reached in the same process: the Transport that
// `--device sim` and the tests hand to a session, a scan or a server.
#pragma once

#include <memory>

#include "protocol/transport.h"
#include "sim/transmitter.h"

namespace sim {

// Throws std::invalid_argument without a device.
std::shared_ptr<protocol::Transport> in_process_transport(std::shared_ptr<Transmitter> device);

}  // namespace sim
