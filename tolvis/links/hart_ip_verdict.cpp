// What a message from a HART-IP server is to a client waiting for the
// response to its request (hart_ip_client.h, judge).
#include "tolvis/links/hart_ip_client.h"

namespace tolvis::links {

namespace hip = protocol::hart_ip;

namespace {

// Responses to this many earlier messages are taken as late answers to a
// try that timed out, and dropped.
constexpr std::uint16_t late_window = 16;

std::string id_name(std::uint8_t id) {
  switch (id) {
    case hip::message_id::session_initiate: return "session initiate";
    case hip::message_id::session_close: return "session close";
    case hip::message_id::keep_alive: return "keep-alive";
    case hip::message_id::pdu: return "PDU";
    default: return "message " + std::to_string(id);
  }
}

}  // namespace

Verdict judge(const hip::Header& h, std::uint16_t sequence, std::uint8_t id, std::uint8_t version) {
  if (h.type == hip::message_type::publish) return {Verdict::Kind::skip, {}};  // a burst message, not the answer
  if (h.type == hip::message_type::request) return {Verdict::Kind::skip, {}};  // not for a client
  const auto behind = static_cast<std::uint16_t>(sequence - h.sequence);
  if (behind != 0 && behind < late_window) return {Verdict::Kind::skip, {}};  // a late answer to an earlier try
  if (behind != 0)
    return {Verdict::Kind::refuse, "the answer to the " + id_name(id) + " carries sequence number " +
                                       std::to_string(h.sequence) + ", the request " + std::to_string(sequence) +
                                       ": refused"};
  // The server's word that the device behind it did not answer: no
  // answer, as on a wire.
  if (h.type == hip::message_type::nak &&
      (h.status == hip::status::device_silent || h.status == hip::status::wrong_address))
    return {Verdict::Kind::no_answer, {}};
  if (h.type == hip::message_type::error && h.status == hip::status::no_session && id != hip::message_id::session_close)
    return {Verdict::Kind::no_session, "the server has closed the session"};
  // A server that takes only version 2 refuses a version-1 initiate so.
  const bool wants_security = id == hip::message_id::session_initiate && version == hip::version &&
                              h.status == hip::status::version_unsupported;
  if (h.type == hip::message_type::error || h.type == hip::message_type::nak)
    return {Verdict::Kind::refuse, "the server refuses the " + id_name(id) + ": " + hip::status_text(h.status) +
                                       (h.type == hip::message_type::nak ? " (NAK)" : "") +
                                       (wants_security ? " (it may take only HART-IP version 2, TLS or DTLS with "
                                                         "a key: hart-ips:// and --psk-file)"
                                                       : "")};
  if (h.type != hip::message_type::response || h.id != id || h.version != version)
    return {Verdict::Kind::refuse, "the answer to the " + id_name(id) + " does not fit: " + hip::describe(h)};
  return {Verdict::Kind::answer, {}};
}

}  // namespace tolvis::links
