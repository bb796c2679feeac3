// The simulated transmitter's state file (sim::state_from_json): a file a
// user keeps between runs and may edit by hand. Only StateFileError may come
// out, and a refused file leaves the device as it was; a state that loads
// writes out and loads again to the same state, and the device answers its
// identification and its measured values from it.
#include <cstdlib>
#include <string_view>

#include "protocol/frame.h"
#include "sim/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::Transmitter device([] { return 0.0; });
  device.state().tag = "BEFORE";
  const auto state_before = device.state();
  const auto faults_before = device.faults();
  try {
    sim::state_from_json(device, text);
  } catch (const sim::StateFileError&) {
    if (!(device.state() == state_before) || !(device.faults() == faults_before)) std::abort();
    return 0;
  }
  sim::Transmitter again([] { return 0.0; });
  sim::state_from_json(again, sim::state_to_json(device));  // must not throw
  if (!(again.state() == device.state()) || !(again.faults() == device.faults())) std::abort();
  // Identification, primary variable, current and percent, dynamic variables.
  for (const std::uint8_t command : {0, 1, 2, 3})
    device.answer(protocol::encode_frame({protocol::FrameKind::request, device.address(), command, {}}));
  return 0;
}
