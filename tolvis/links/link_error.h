// What a link reports when the way to the device fails: a server that
// refuses or goes away, an answer that does not fit, a port that vanishes.
// The links' own error family: the session above translates it into its own.
#pragma once

#include <stdexcept>

namespace tolvis::links {

class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How one exchange failed: nothing (readable) came back, or an answer came
// that is not the reply to the request.
class NoAnswer : public LinkError {
 public:
  using LinkError::LinkError;
};
class BadReply : public LinkError {
 public:
  using LinkError::LinkError;
};
// A write or command that went out once with no readable answer back: the
// device may have carried it out, so it is not sent again, and only a read
// can tell what the device holds.
class UnknownOutcome : public NoAnswer {
 public:
  using NoAnswer::NoAnswer;
};

}  // namespace tolvis::links
