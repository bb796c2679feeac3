// HART frames as a device or a modem hands them over: decoded whole, and
// found in the bytes of a serial line (with the line's error marks).
#include <cstdlib>

#include "fuzz/fuzz.h"
#include "protocol/frame.h"
#include "tolvis/links/serial_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const auto frame = protocol::decode_frame(bytes);
    // What decodes encodes again to the same frame.
    std::size_t preambles = 0;
    while (preambles < size && data[preambles] == 0xFF) ++preambles;
    const auto again = protocol::decode_frame(protocol::encode_frame(frame, std::min<std::size_t>(preambles, 20)));
    if (again.command != frame.command || again.data != frame.data || again.kind != frame.kind ||
        !again.address.same_device(frame.address))
      std::abort();
    if (frame.kind == protocol::FrameKind::response) protocol::response_status(frame);
  } catch (const protocol::FrameError&) {
  }

  tolvis::links::MarkDecoder marks;
  tolvis::links::FrameCollector collector;
  for (const auto b : bytes) {
    const auto line_byte = marks.feed(b);
    if (!line_byte || !collector.feed(*line_byte)) continue;
    try {
      protocol::decode_frame(collector.frame());
    } catch (const protocol::FrameError&) {
    }
    collector.reset();
  }
  return 0;
}
