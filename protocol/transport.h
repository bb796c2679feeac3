// The one seam between whoever sends HART frames and whatever carries them:
// a request frame out, the reply frame back. Below every link and the
// simulated device alike, so that both implement it without knowing each
// other or the session above them.
#pragma once

#include "protocol/frame.h"

namespace protocol {

// How a link carries a frame. An FSK line (a serial modem, and the simulated
// transmitter standing for one) needs preambles before the delimiter to find
// the frame; HART-IP carries the frame from its delimiter to its check byte.
enum class Framing { preambles, from_delimiter };

// Carries request frames to a device and brings its reply frames back.
class Transport {
 public:
  virtual ~Transport() = default;
  // The reply frame's bytes; empty when no reply came.
  virtual Bytes transact(const Bytes& request) = 0;
  // What the request frames given to transact() start with.
  virtual Framing framing() const { return Framing::preambles; }
};

}  // namespace protocol
