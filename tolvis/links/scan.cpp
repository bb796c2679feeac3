#include "tolvis/links/scan.h"

#include <algorithm>
#include <variant>

#include "tolvis/links/exchanger.h"

namespace tolvis::links {

namespace {

// What came back for a request: a reply without a communication error, the
// reason the last answer could not be used, or nothing at all.
using Answer = std::variant<std::monostate, protocol::Frame, std::string>;

// Asks up to 1 + `retries` times: on a shared line an answer of another
// device, a damaged one or a communication error is asked again like a
// missing one, not taken as the end.
Answer ask(Exchanger& line, const protocol::Frame& request, int retries) {
  Answer last;
  for (int attempt = 0; attempt <= retries; ++attempt) {
    try {
      auto reply = line.exchange(request, "scan");
      if (!reply.data.empty() && (reply.data[0] & protocol::comm_error::flag)) {
        last = std::string("the device reports a communication error");
        continue;
      }
      return reply;
    } catch (const NoAnswer&) {
    } catch (const BadReply& e) {
      last = std::string(e.what());
    }
  }
  return last;
}

std::optional<std::string> tag_of(Exchanger& line, const protocol::DeviceIdentity& identity, int retries) {
  const protocol::Frame request{protocol::FrameKind::request, identity.long_address(), 13, {}};
  const auto answer = ask(line, request, retries);
  const auto* reply = std::get_if<protocol::Frame>(&answer);
  if (!reply || reply->data.size() < 8 || reply->data[0] != 0) return std::nullopt;
  try {
    auto tag = protocol::get_packed_ascii(std::span(reply->data).subspan(2, 6));
    while (!tag.empty() && tag.back() == ' ') tag.pop_back();
    return tag;
  } catch (const protocol::EncodingError&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<ScanEntry> scan(protocol::Transport& link, std::uint8_t first, std::uint8_t last, int retries,
                            std::size_t preambles) {
  // The caller's link, not owned here; each try is one exchange, since ask
  // retries more than the exchanger would.
  Exchanger line(std::shared_ptr<protocol::Transport>(std::shared_ptr<void>(), &link), {preambles, 0, {}});
  std::vector<ScanEntry> found;
  for (unsigned address = first; address <= last; ++address) {
    ScanEntry entry{static_cast<std::uint8_t>(address), std::nullopt, {}, std::nullopt};
    const protocol::Frame identify{protocol::FrameKind::request, protocol::Address::polling(entry.polling_address),
                                   0, {}};
    line.set_preambles(preambles);
    const auto answer = ask(line, identify, retries);
    if (std::holds_alternative<std::monostate>(answer)) continue;
    if (const auto* why = std::get_if<std::string>(&answer)) {
      entry.unreadable = *why;
      found.push_back(entry);
      continue;
    }
    try {
      entry.identity = protocol::decode_identity(std::get<protocol::Frame>(answer).data);
    } catch (const protocol::IdentityError& e) {
      entry.unreadable = e.what();
      found.push_back(entry);
      continue;
    }
    const auto needed =
        std::clamp<std::size_t>(entry.identity->request_preambles, protocol::min_preambles, protocol::max_preambles);
    line.set_preambles(std::max(preambles, needed));
    entry.tag = tag_of(line, *entry.identity, retries);
    found.push_back(entry);
  }
  return found;
}

}  // namespace tolvis::links
