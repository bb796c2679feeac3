// What a failed exchange or a refused input reports to the user.
#pragma once

#include <stdexcept>

namespace tolvis::session {

class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolvis::session
