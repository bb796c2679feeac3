// The line to the device: request frames out, reply frames back, with the
// preambles the device asks for, the retries of a lost or damaged answer and
// the trace of every frame; and what a reply means by its command's
// description (response code, status, the values of its data).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "protocol/frame.h"
#include "protocol/transport.h"
#include "tolvis/codec/codec.h"
#include "tolvis/links/exchanger.h"
#include "tolvis/session/language.h"
#include "tolvis/session/session_error.h"

namespace tolvis::session {

// How an exchange failed on the way to the device; a running method tells
// them apart from other failures (its runtime reacts to them by its
// reactions).
class NoAnswer : public SessionError {
 public:
  using SessionError::SessionError;
};
// A write or command sent once without a readable answer: the device may
// have carried it out; only a read can tell.
class UnknownOutcome : public NoAnswer {
 public:
  using NoAnswer::NoAnswer;
};
class BadReply : public SessionError {
 public:
  using SessionError::SessionError;
};
class CommunicationError : public SessionError {
 public:
  CommunicationError(const std::string& what, std::uint8_t error_bits) : SessionError(what), bits(error_bits) {}
  std::uint8_t bits;
};

struct ExchangeResult {
  std::int32_t command = 0;
  std::int32_t transaction = 0;
  std::uint8_t response_code = 0;  // 0: success
  std::uint8_t device_status = 0;
  std::string response_text;  // the command's description of the code, in the session's language
  bool refused = false;       // a response code of error type: the reply's data were not stored
  // Variables whose values the reply brought, in reply order: its data
  // fields after the two status bytes (which go to `response_code` and
  // `device_status` as well).
  std::vector<std::string> stored;
  // The values this reply brought, by variable, as the device sent them
  // (the two status fields included).
  std::vector<tolvis::codec::FieldValue> values;
  // The exchange's number in this run, counted from 1.
  std::uint64_t exchange = 0;
};

// Preambles, retries and the trace of the line: the exchanger's options.
using LineOptions = tolvis::links::ExchangerOptions;

// The session's side of the exchanger: the links' errors become the
// session's (NoAnswer, BadReply, SessionError), their messages unchanged.
class DeviceLine {
 public:
  DeviceLine(std::shared_ptr<protocol::Transport> transport, LineOptions options);

  // Sends the request and returns the device's reply frame, asked again
  // (up to `retries` more times) when no answer or a damaged one came.
  // Throws NoAnswer, BadReply (an answer of another kind, address or
  // command), or SessionError (a request that cannot be framed).
  // Under Resend::never (a write, a command) a lost or damaged answer is
  // NoAnswer after the one try, its message saying that the outcome is
  // unknown.
  protocol::Frame transact(const protocol::Frame& request, const std::string& place,
                           tolvis::links::Resend resend = tolvis::links::Resend::allowed);
  // The request's bytes as `transact` sends them; SessionError when it
  // cannot be framed.
  protocol::Bytes encode(const protocol::Frame& request, const std::string& place) const;

  // The preambles a request starts with: what the device asks for once
  // identified.
  void set_preambles(std::size_t preambles) { exchanger_.set_preambles(preambles); }
  std::size_t preambles() const { return exchanger_.preambles(); }

  // The exchanges made so far (each request sent and its answer, retries
  // counted once more each) and the bytes on the line both ways.
  std::uint64_t exchanges() const { return exchanger_.exchanges(); }
  std::uint64_t bytes() const { return exchanger_.bytes(); }

 private:
  tolvis::links::Exchanger exchanger_;
};

// What the reply to `chosen` (a transaction of `command`) says: response code
// and its meaning by the description, device status, and the values of its
// data fields. A refusal, or a warning with no data, brings the two status
// fields only. Throws CommunicationError for a device that reports one, and
// BadReply for a reply that does not fit its layout.
ExchangeResult reply_outcome(const std::string& place, host::IDDHartCommand& command,
                             const tolvis::codec::TransactionLayout& chosen, const protocol::Frame& reply,
                             Language language);

// What response code 16 "access restricted" tells the user: the device, or
// a HART-IP gateway before it (a read-only one refuses every command that
// is no read), let the command through to nothing. Empty for other codes.
std::string access_refusal_note(std::uint8_t response_code);

}  // namespace tolvis::session
