// The one seam between whoever sends HART frames and whatever carries them:
// a request frame out, the reply frame back. Below every link and the
// simulated device alike, so that both implement it without knowing each
// other or the session above them.
#pragma once

#include "protocol/frame.h"

namespace protocol {

// Carries request frames to a device and brings its reply frames back.
class Transport {
 public:
  virtual ~Transport() = default;
  // The reply frame's bytes; empty when no reply came.
  virtual Bytes transact(const Bytes& request) = 0;
};

}  // namespace protocol
