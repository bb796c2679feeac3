// What a link reports when the way to the device fails: a server that
// refuses or goes away, an answer that does not fit, a port that vanishes.
#pragma once

#include "tolvis/session/device_session.h"

namespace tolvis::links {

class LinkError : public tolvis::session::SessionError {
 public:
  using tolvis::session::SessionError::SessionError;
};

}  // namespace tolvis::links
