#include "tolvis/links/exchanger.h"

#include <algorithm>

namespace tolvis::links {

Exchanger::Exchanger(std::shared_ptr<protocol::Transport> transport, ExchangerOptions options)
    : transport_(std::move(transport)), options_(std::move(options)) {
  if (!transport_) throw LinkError("no transport to the device");
}

protocol::Bytes Exchanger::encode(const protocol::Frame& request, const std::string& place) const {
  try {
    // The preambles are checked even for a link that leaves them out.
    const auto bytes = protocol::encode_frame(request, options_.preambles);
    if (transport_->framing() == protocol::Framing::preambles) return bytes;
    const auto frame = protocol::without_preambles(bytes);
    return protocol::Bytes(frame.begin(), frame.end());
  } catch (const protocol::FrameError& e) {
    throw LinkError(place + ": " + e.what());
  }
}

protocol::Frame Exchanger::exchange(const protocol::Frame& request, const std::string& place, Resend resend) {
  const protocol::Bytes bytes = encode(request, place);
  const int tries = resend == Resend::never ? 1 : 1 + std::max(0, options_.retries);
  std::string garbled;
  const std::size_t least_preambles =
      transport_->framing() == protocol::Framing::preambles ? protocol::min_preambles : 0;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (options_.trace) options_.trace(true, bytes);
    ++exchanges_;
    bytes_ += bytes.size();
    const protocol::Bytes answer = transport_->transact(bytes);
    if (answer.empty()) continue;
    bytes_ += answer.size();
    if (options_.trace) options_.trace(false, answer);
    protocol::Frame reply;
    try {
      reply = protocol::decode_frame(answer, least_preambles);
    } catch (const protocol::FrameError& e) {
      // Damaged on the line: asked again like a missing answer.
      garbled = e.what();
      continue;
    }
    if (reply.kind != protocol::FrameKind::response) throw BadReply(place + ": the answer is no response frame");
    if (!reply.address.same_device(request.address))
      throw BadReply(place + ": the answer comes from another address than the one asked");
    if (reply.command != request.command)
      throw BadReply(place + ": the answer is one to command " + std::to_string(reply.command));
    return reply;
  }
  if (resend == Resend::never)
    throw UnknownOutcome(place + ": " + (garbled.empty() ? "no answer" : "a damaged answer (" + garbled + ")") +
                         "; whether the device carried the request out is unknown, so it was not sent again");
  if (!garbled.empty())
    throw BadReply(place + ": no readable answer in " + std::to_string(tries) + " tries; the last: " + garbled);
  throw NoAnswer(place + ": device does not answer (" + std::to_string(tries) + " tries)");
}

}  // namespace tolvis::links
