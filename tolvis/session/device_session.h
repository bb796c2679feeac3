// A host's working session with one transmitter: the model built from the
// server, the way to the device, and the exchanges that keep the host's
// variables in step with the device.
//
// Every exchange is built from the server's command description at the
// moment of sending (conditional data items follow the host's current
// values, e.g. `variable_array_index` for commands 144 and 145): the request
// is encoded from the host's variable values, the reply decoded and stored
// into the host's variables.
//
// A run is economical with the line: the device is identified once, and a
// value that a reply of this run brought is not asked for again unless the
// user asks to read again (`read_again`, `forget_reads`).
//
// The session is made of parts with one job each, owned here and not
// pointing back: CommandRoutes (commands and which of them carry a
// variable), DeviceLine (frames, preambles, retries, trace), HostValues
// (values with their freshness, units, display) and MethodHost (the method
// runtime).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostlib/method_runtime.h"
#include "platform/hostlib/model.h"
#include "protocol/frame.h"
#include "protocol/identity.h"
#include "protocol/universal_commands.h"
#include "tolvis/codec/frame_layout.h"
#include "tolvis/session/command_routes.h"
#include "tolvis/session/device_identity.h"
#include "tolvis/session/device_line.h"
#include "tolvis/session/host_values.h"
#include "tolvis/session/language.h"
#include "tolvis/session/method_host.h"
#include "tolvis/session/server_connection.h"
#include "tolvis/session/session_error.h"

namespace tolvis::session {

struct SessionOptions {
  Language language = Language::en;
  // The preambles of the identification; later requests carry as many as
  // the device asks for in its reply to command 0.
  std::size_t preambles = protocol::default_preambles;
  std::uint8_t polling_address = 0;
  // Set: the device is identified at this unique address instead (a
  // device behind a HART-IP gateway or multiplexer).
  std::optional<protocol::Address> unique_address;
  int retries = tolvis::links::default_retries;  // further tries when the device does not answer
  // Called with every frame sent (true) and received (false).
  std::function<void(bool sent, const protocol::Bytes& frame)> trace;
  // How a running method waits in DelayFor; unset: the thread sleeps.
  std::shared_ptr<platform::hostlib::Sleeper> sleeper;
};

class DeviceSession {
 public:
  DeviceSession(ServerConnection server, std::shared_ptr<protocol::Transport> transport, SessionOptions options = {});

  // Identifies the device by its polling address (command 0), once per
  // session, and uses its long address and the preambles it asks for from
  // then on. Any HART device is identified; description work (every
  // exchange of a described command) is refused with both identities named
  // when the device is not the one the loaded description serves
  // (`expected_identity`). The first exchange connects by itself when this
  // was not called.
  void connect();
  // The device that the loaded description serves.
  const DescribedDevice& expected_identity() const;
  // The identity the device gave (connects first).
  const protocol::DeviceIdentity& device_identity();
  // The loaded description serves the device (connects first).
  bool covered();
  // A universal command without request data (1, 2, 3, 12, 13, 15, 20, 48),
  // which every HART device answers whatever the description; a reply
  // whose response code is an error carries no values (`not_implemented`
  // for code 64). Throws NoAnswer, BadReply, CommunicationError.
  protocol::UniversalReply universal(std::uint8_t command);
  // The device's long address once connect() has learnt it.
  std::optional<protocol::Address> device_address() const;

  const platform::hostlib::Model& model() const;
  const ServerConnection& server() const;
  Language language() const;

  // The command's description as the server builds it now (on a new command
  // object each time), and its layout. Throws SessionError for a number the
  // description does not have, or a description that cannot be laid out
  // (an index variable that selects no element).
  host::Ptr<host::IDDHartCommand> describe_command(std::int32_t number);
  tolvis::codec::CommandLayout layout(std::int32_t number);
  // The request frame that `exchange` would send, from the host's current
  // values; nothing is sent. Needs connect() first.
  protocol::Bytes request_frame(std::int32_t number, std::int32_t transaction);

  // One exchange of transaction `transaction` of the command; 0 stands for
  // the command's first transaction (1 of commands 144 and 145, the one
  // carrying the selected value). The request is built from the host's
  // values; a request variable that has none is read from the device first.
  // Throws SessionError when the device does not answer, answers with a
  // communication error, or answers what cannot be decoded; a response code
  // other than 0 is returned, and an error code stores nothing but the two
  // status bytes (into `response_code` and `device_status`).
  ExchangeResult exchange(std::int32_t number, std::int32_t transaction);

  // Reads a variable from the device through a READ command whose reply
  // carries it (setting an index variable first where one selects it), and
  // returns the value stored; a value that a reply of this run brought
  // already is returned without an exchange. Throws SessionError for an
  // unknown variable, one that no READ command carries, a refusal by the
  // device, a reply that brings no value of it (a warning without data: the
  // message is the device's text), and the failures of `exchange`.
  host::Value read(std::string_view variable);
  // The same, asking the device again whatever the host holds.
  host::Value read_again(std::string_view variable);
  // Reads the variable (as `read`) and, where its display follows other
  // variables (its display format, its unit), those that no reply of this
  // run brought yet; each once.
  void read_for_display(std::string_view variable);
  // Every value read so far counts as old: the next read asks the device.
  void forget_reads();
  // Where the host's value of the variable came from in this run.
  Freshness freshness(std::string_view variable) const;

  // Reads each variable of the list not read yet in this run, each command
  // (and element index) once: a reply that brings several of them serves
  // them all; a variable a reply did not bring is asked for by its other
  // commands. `progress` hears of each step (done, total). Returns the
  // variables that could not be read, each with the reason (which does not
  // repeat the variable's name).
  std::map<std::string, std::string> upload(
      const std::vector<std::string>& variables,
      const std::function<void(std::size_t done, std::size_t total)>& progress = {});
  // Writes a variable from its text form (checked against its type, limits
  // and enumeration first: a refused input sends nothing and changes
  // nothing), then reads again what the refresh relations name as dependent
  // on it, and the values whose unit it is. Returns the exchanges made; when
  // the device refuses the write (`refused`), it is the only one. Each
  // distinct read-back goes once, and not for what the write's own reply
  // brought. An INDEX
  // variable, which only the host keeps, is set without an exchange.
  std::vector<ExchangeResult> write(std::string_view variable, std::string_view text);

  // The host's current value of a variable, shown in its display format or
  // as its enumeration text, with its unit; "(no value)" before the host
  // has one.
  std::string show(std::string_view variable);
  // A value that the variable held at some point (what one exchange
  // brought), shown in the same way.
  std::string show(std::string_view variable, const host::Value& value);
  // A language-tagged text in the session's language.
  std::string localize(std::string_view text) const;

  // Runs a method to its end; dialogs go to `ui`. Throws SessionError for an
  // unknown method, a download hook without `options.download_hooks`
  // (nothing is sent then), or when the run fails on the host's side.
  MethodOutcome run_method(std::string_view method, platform::hostlib::MethodUi& ui, MethodRunOptions options = {});

  // Every command (and element), of any kind, whose replies (`in_reply`) or
  // requests carry the variable, found as the session finds the routes it
  // reads and writes by; nothing is sent, index variables are restored.
  std::vector<Route> routes_of(std::string_view variable, bool in_reply);
  // The command descriptions that cannot be laid out, at any element; empty
  // for a sound description.
  std::vector<std::string> layout_problems();
  // The line's figures so far: exchanges (each frame sent), bytes both ways,
  // and the preambles requests now start with.
  std::uint64_t exchanges() const;
  std::uint64_t line_bytes() const;
  std::size_t preambles() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tolvis::session
