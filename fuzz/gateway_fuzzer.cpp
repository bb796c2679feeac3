// Request frames from the network to the simulated gateway of a plant
// (sim/gateway.h): routed to the gateway itself, to one of its transmitters
// or to nobody.
#include <cstdlib>

#include "fuzz/fuzz.h"
#include "protocol/frame.h"
#include "sim/gateway.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sim::Gateway gateway([] {
    sim::GatewayOptions o;
    o.devices = 70;  // two I/O cards
    o.clock = [] { return 0.0; };
    return o;
  }());
  const protocol::Bytes request(data, data + size);
  const auto reply = gateway.transact(request);
  if (reply.empty()) return 0;
  // An answer is a whole response frame to the command asked, from the
  // device the request named (the gateway for polling address 0).
  const auto asked = protocol::decode_frame(request);
  const auto answered = protocol::decode_frame(reply);
  if (answered.kind != protocol::FrameKind::response || answered.command != asked.command || answered.data.size() < 2)
    std::abort();
  const bool broadcast = asked.address.unique && asked.address.device_id == 0;
  if (!broadcast && !answered.address.same_device(asked.address)) std::abort();
  return 0;
}
