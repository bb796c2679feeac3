// What each HART-IP message gets from the server: the header checked, the
// session initiated, kept or closed, a PDU put through to the device.
#include "protocol/hart_ip_audit.h"
#include "protocol/identity.h"
#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

std::optional<hip::Message> HartIpServer::Impl::handle(std::span<const std::uint8_t> bytes, SessionState& state,
                                                       bool& close_after) {
  hip::Header h;
  try {
    h = hip::decode_header(bytes);
  } catch (const hip::MessageError& e) {
    log(std::string("malformed header: ") + e.what());
    hip::Header unknown;
    if (bytes.size() >= 6) unknown.sequence = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    if (bytes.size() >= 3) unknown.id = bytes[2];
    close_after = true;
    return answer_to(unknown, hip::message_type::error, hip::status::too_few_bytes);
  }
  if (h.byte_count != bytes.size()) {
    log("byte count " + std::to_string(h.byte_count) + " of a message of " + std::to_string(bytes.size()));
    return answer_to(h, hip::message_type::error, hip::status::too_few_bytes);
  }
  if (h.type != hip::message_type::request) return std::nullopt;
  const protocol::Bytes body(bytes.begin() + hip::header_size, bytes.end());
  // Another version's session initiate is answered (below); any other
  // message of a version other than the session's is refused.
  if (h.id == hip::message_id::session_initiate) return session_initiate(h, body, state, close_after);
  auto answer = [&](std::uint8_t type, std::uint8_t status, protocol::Bytes answer_body = {}) {
    auto m = answer_to(h, type, status, std::move(answer_body));
    m.header.version = state.version;
    return m;
  };
  if (h.version != state.version) return answer(hip::message_type::error, hip::status::version_unsupported);
  switch (h.id) {
    case hip::message_id::session_close:
      if (!state.open) return answer(hip::message_type::error, hip::status::no_session);
      state.open = false;
      close_after = true;
      return answer(hip::message_type::response, hip::status::success);
    case hip::message_id::keep_alive:
      if (!state.open) return answer(hip::message_type::error, hip::status::no_session);
      return answer(hip::message_type::response, hip::status::success);
    case hip::message_id::pdu: {
      if (!state.open) return answer(hip::message_type::error, hip::status::no_session);
      state.used = true;
      auto answered = pdu(h, body);
      answered.header.version = state.version;
      audit(state, body, answered);
      record_pdu(state, answered.header.type == hip::message_type::response);
      return answered;
    }
    case hip::read_audit_log: {
      if (!state.open) return answer(hip::message_type::error, hip::status::no_session);
      auto answered = read_audit_log(h, body);
      answered.header.version = state.version;
      return answered;
    }
    default:
      log("unknown message id " + std::to_string(h.id));
      return answer(hip::message_type::error, hip::status::unknown_message);
  }
}

hip::Message HartIpServer::Impl::session_initiate(const hip::Header& h, const protocol::Bytes& body,
                                                  SessionState& state, bool& close_after) {
  hip::SessionInitiate asked;
  try {
    asked = hip::decode_session_initiate(body);
  } catch (const hip::MessageError&) {
    // Another version's initiate that we cannot read is refused as such.
    return answer_to(h, hip::message_type::error,
                     h.version != hip::version ? hip::status::version_unsupported : hip::status::too_few_bytes);
  }
  if (asked.master_type > 1) return answer_to(h, hip::message_type::error, hip::status::invalid_selection);
  if (state.open) return answer_to(h, hip::message_type::error, hip::status::session_exists);
  const bool secure = h.version == hip::secure_version;
  if (secure) {
    if (auto refused = secure_refusal(h, body, state, close_after)) return *refused;
  } else if (tls) {
    // Version 1 would carry the device's traffic in plaintext, unkeyed.
    log("session initiate of version " + std::to_string(h.version) + " from " + state.client +
        " refused: this server takes only version 2 (TLS with its key)");
    close_after = true;
    return answer_to(h, hip::message_type::error, hip::status::version_unsupported);
  }
  if (const auto full = make_room(state.peer)) {
    log("session refused for " + state.peer.to_string() + ": " + *full);
    close_after = true;
    return answer_to(h, hip::message_type::error, hip::status::sessions_exhausted);
  }
  const auto requested = asked.inactivity;
  const auto granted = std::clamp(requested, options.min_inactivity, options.max_inactivity);
  state.open = true;
  state.used = false;
  state.inactivity = granted;
  state.opened = state.last = ServerClock::now();
  state.number = ++sessions_opened;
  state.version = secure ? hip::secure_version : hip::version;
  state.upgrade = secure && state.stream;  // DTLS is there from the first datagram
  asked.inactivity = granted;
  record_opened(state);
  // A client of a later version gets a response in ours with the warning
  // "version not supported", its body echoed: it may go on in our version
  // (a response, not an error, so that a standard client carries on).
  const auto status = h.version != state.version ? hip::status::version_unsupported
                      : granted == requested     ? hip::status::success
                                                 : hip::status::nearest_value;
  if (h.version != state.version) log("session initiate of version " + std::to_string(h.version) + ": answered in 1");
  auto answer = answer_to(h, hip::message_type::response, status, hip::encode_session_initiate(asked));
  answer.header.version = state.version;
  return answer;
}

std::optional<hip::Message> HartIpServer::Impl::secure_refusal(const hip::Header& h, const protocol::Bytes& body,
                                                               const SessionState& state, bool& close_after) const {
  std::string why;
  if (!tls)
    why = "this server has no key (serve --psk-file)";
  else if (!state.stream && !state.inside_dtls)
    why = "over UDP version 2 is DTLS from the first datagram, never plaintext";
  else
    return std::nullopt;
  log("version-2 session initiate from " + state.client + " refused: " + why);
  close_after = true;
  auto answer = answer_to(h, hip::message_type::response, hip::status::security_not_ready, body);
  answer.header.version = hip::secure_version;
  return answer;
}

hip::Message HartIpServer::Impl::pdu(const hip::Header& h, const protocol::Bytes& body) {
  // The token-passing PDU is the frame from its delimiter on; leading FF
  // bytes are taken all the same (as Wireshark's dissector takes them).
  protocol::Frame frame;
  try {
    frame = protocol::decode_frame(body, 0);
  } catch (const protocol::FrameError& e) {
    log(std::string("PDU refused: ") + e.what());
    return answer_to(h, hip::message_type::nak, hip::status::malformed_pdu);
  }
  if (frame.kind != protocol::FrameKind::request)
    return answer_to(h, hip::message_type::nak, hip::status::malformed_pdu);
  if (auto refused = refusal(frame)) {
    log("command " + std::to_string(frame.command) + " refused: the server is read-only");
    return answer_to(h, hip::message_type::response, hip::status::success, std::move(*refused));
  }
  const auto bare = protocol::without_preambles(body);
  protocol::Bytes request(bare.begin(), bare.end());
  if (device->framing() == protocol::Framing::preambles)
    request.insert(request.begin(), protocol::default_preambles, 0xFF);
  protocol::Bytes reply;
  try {
    reply = device->transact(request);
  } catch (const std::exception& e) {
    log(std::string("the device's link failed: ") + e.what());
    return answer_to(h, hip::message_type::nak, hip::status::device_silent);
  }
  if (reply.empty()) {
    const bool known = frame.address.unique ? device_unique && device_unique->same_device(frame.address)
                                            : device_polling && *device_polling == frame.address.polling_address;
    const bool other = frame.address.unique ? device_unique && !known : device_polling && !known;
    return answer_to(h, hip::message_type::nak, other ? hip::status::wrong_address : hip::status::device_silent);
  }
  learn_device(frame, reply);
  const auto answer = protocol::without_preambles(reply);  // never sent over IP
  return answer_to(h, hip::message_type::response, hip::status::success, protocol::Bytes(answer.begin(), answer.end()));
}

void HartIpServer::Impl::learn_device(const protocol::Frame& request, const protocol::Bytes& reply) {
  try {
    const auto answer = protocol::decode_frame(reply, 0);
    if (answer.address.unique) device_unique = answer.address;
    if (answer.kind == protocol::FrameKind::response) {
      const auto status = protocol::response_status(answer);
      if (!status.communication_error) device_status = status.device_status;
    }
    if (request.command == 0 && answer.command == 0) {
      const auto identity = protocol::decode_identity(answer.data);
      device_unique = identity.long_address();
      if (identity.config_change_counter) config_changes = *identity.config_change_counter;
      if (!request.address.unique) device_polling = request.address.polling_address;
    }
  } catch (const protocol::FrameError&) {
    // Passed on as it came: the client judges it.
  } catch (const protocol::IdentityError&) {
    // No identity in it (a response code, say): nothing learnt.
  }
}

}  // namespace tolvis::links
