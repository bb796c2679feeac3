// The one exchanger of the program: a request frame out with the preambles
// the device asks for, asked again (up to `retries` more times) when no
// answer or a damaged one came, and the reply checked to be the response of
// the device and command asked. Sessions and `scan` exchange through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/frame.h"
#include "protocol/transport.h"
#include "tolvis/links/link_error.h"

namespace tolvis::links {

// Further tries of a request when the device does not answer.
inline constexpr int default_retries = 2;

// Whether a request goes out again when its answer is lost or damaged: a
// read may; a write or a command (a trim, a zero setting) may have been
// carried out although its answer never came, and is sent once.
enum class Resend { allowed, never };

struct ExchangerOptions {
  std::size_t preambles = protocol::default_preambles;
  int retries = default_retries;  // further tries when the device does not answer
  // Called with every frame sent (true) and received (false).
  std::function<void(bool sent, const protocol::Bytes& frame)> trace;
};

class Exchanger {
 public:
  // Throws LinkError without a transport.
  Exchanger(std::shared_ptr<protocol::Transport> transport, ExchangerOptions options);

  // The request's bytes on the line; LinkError, after `place`, for a request
  // that cannot be framed.
  protocol::Bytes encode(const protocol::Frame& request, const std::string& place) const;

  // The device's reply frame to `request`. Throws NoAnswer, BadReply (an
  // answer of another kind, address or command, or none readable), or
  // LinkError (a request that cannot be framed, a link that fails); each
  // message starts with `place`. Under Resend::never a lost or damaged
  // answer is UnknownOutcome after the one try.
  protocol::Frame exchange(const protocol::Frame& request, const std::string& place,
                           Resend resend = Resend::allowed);

  // The preambles a request starts with: what the device asks for once
  // identified.
  void set_preambles(std::size_t preambles) { options_.preambles = preambles; }
  std::size_t preambles() const { return options_.preambles; }

  // The exchanges made so far (each request sent and its answer, retries
  // counted once more each) and the bytes on the line both ways.
  std::uint64_t exchanges() const { return exchanges_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::shared_ptr<protocol::Transport> transport_;
  ExchangerOptions options_;
  std::uint64_t exchanges_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace tolvis::links
