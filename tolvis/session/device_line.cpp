#include "tolvis/session/device_line.h"

#include <algorithm>
#include <utility>

#include "protocol/status.h"

namespace tolvis::session {

namespace {

std::string hex_byte(std::uint8_t byte) { return "0x" + protocol::to_hex(std::span(&byte, 1)); }

std::string communication_error_text(std::uint8_t bits) {
  return "the device reports a communication error: " + protocol::comm_error_text(bits) + " (" + hex_byte(bits) + ")";
}

bool is_error_type(std::int32_t type) { return type >= host::response_data_entry_error; }

// The type and the text of a response code, as the command describes it.
std::pair<std::int32_t, std::string> response_of(host::IDDHartCommand& command, std::uint8_t code, Language language) {
  const auto codes = command.ResponseCodes();
  for (std::int32_t i = 0; codes && i < codes->Count(); ++i)
    if (const auto listed = codes->Item(i); listed->Value() == code)
      return {listed->Type(), localize(listed->Description(), language)};
  if (code == 0) return {host::response_success, {}};
  // A code the description does not list: taken as an error, so that
  // nothing of its reply is stored.
  return {host::response_misc_error, "response code " + std::to_string(code)};
}

}  // namespace

DeviceLine::DeviceLine(std::shared_ptr<protocol::Transport> transport, LineOptions options) try
    : exchanger_(std::move(transport), std::move(options)) {
} catch (const tolvis::links::LinkError& e) {
  throw SessionError(e.what());
}

namespace {

// The links' errors in the session's family, with their messages as they are.
template <class Action>
auto as_session_errors(Action&& action) {
  try {
    return action();
  } catch (const tolvis::links::UnknownOutcome& e) {
    throw UnknownOutcome(e.what());
  } catch (const tolvis::links::NoAnswer& e) {
    throw NoAnswer(e.what());
  } catch (const tolvis::links::BadReply& e) {
    throw BadReply(e.what());
  } catch (const tolvis::links::LinkError& e) {
    throw SessionError(e.what());
  }
}

}  // namespace

protocol::Frame DeviceLine::transact(const protocol::Frame& request, const std::string& place,
                                     tolvis::links::Resend resend) {
  return as_session_errors([&] { return exchanger_.exchange(request, place, resend); });
}

protocol::Bytes DeviceLine::encode(const protocol::Frame& request, const std::string& place) const {
  return as_session_errors([&] { return exchanger_.encode(request, place); });
}

ExchangeResult reply_outcome(const std::string& place, host::IDDHartCommand& command,
                             const tolvis::codec::TransactionLayout& chosen, const protocol::Frame& reply,
                             Language language) {
  protocol::ResponseStatus status;
  try {
    status = protocol::response_status(reply);
  } catch (const protocol::FrameError& e) {
    throw BadReply(place + ": " + e.what());
  }
  if (status.communication_error)
    throw CommunicationError(place + ": " + communication_error_text(status.code), status.code);
  ExchangeResult out;
  out.command = reply.command;
  out.transaction = chosen.number;
  out.response_code = status.code;
  out.device_status = status.device_status;
  const auto [type, text] = response_of(command, status.code, language);
  out.response_text = text;
  out.refused = status.code != 0 && is_error_type(type);
  const auto& fields = chosen.reply.fields;
  const bool status_only = status.code != 0 && (out.refused || reply.data.size() == 2);
  if (status_only) {
    // A refusal (or a warning without data) brings the status bytes only.
    if (fields.size() >= 2 && !fields[0].is_constant() && !fields[1].is_constant()) {
      out.values.push_back({fields[0].variable, host::Value(static_cast<std::int32_t>(status.code))});
      out.values.push_back({fields[1].variable, host::Value(static_cast<std::int32_t>(status.device_status))});
    }
    return out;
  }
  try {
    out.values = tolvis::codec::decode_reply(chosen.reply, reply.data);
  } catch (const tolvis::codec::CodecError& e) {
    throw BadReply(place + ", transaction " + std::to_string(chosen.number) + ": malformed reply: " + e.what());
  }
  for (std::size_t i = 2; i < out.values.size(); ++i) out.stored.push_back(out.values[i].variable);
  return out;
}

std::string access_refusal_note(std::uint8_t response_code) {
  if (response_code != protocol::response_code::access_restricted) return {};
  return "the device or its gateway refused access: the command changed nothing";
}

}  // namespace tolvis::session
