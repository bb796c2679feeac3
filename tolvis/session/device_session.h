// A host's working session with one transmitter: the model built from the
// server, the way to the device, and the exchanges that keep the host's
// variables in step with the device.
//
// Every exchange is built from the server's command description at the
// moment of sending (conditional data items follow the host's current
// values, e.g. `variable_array_index` for commands 144 and 145): the request
// is encoded from the host's variable values, the reply decoded and stored
// into the host's variables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostlib/method_runtime.h"
#include "platform/hostlib/model.h"
#include "protocol/frame.h"
#include "sim/transmitter.h"
#include "tolvis/codec/frame_layout.h"
#include "tolvis/session/language.h"
#include "tolvis/session/server_connection.h"

namespace tolvis::session {

// Carries request frames to a device and brings its reply frames back.
class Transport {
 public:
  virtual ~Transport() = default;
  // The reply frame's bytes; empty when no reply came.
  virtual protocol::Bytes transact(const protocol::Bytes& request) = 0;
};

// What a failed exchange or a refused input reports to the user.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SessionOptions {
  Language language = Language::en;
  std::size_t preambles = protocol::default_preambles;
  std::uint8_t polling_address = 0;
  int retries = 2;  // further tries when the device does not answer
  // Called with every frame sent (true) and received (false).
  std::function<void(bool sent, const protocol::Bytes& frame)> trace;
  // How a running method waits in DelayFor; unset: the thread sleeps.
  std::shared_ptr<platform::hostlib::Sleeper> sleeper;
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
};

class DeviceSession {
 public:
  DeviceSession(ServerConnection server, std::shared_ptr<Transport> transport, SessionOptions options = {});

  // Identifies the device by its polling address (command 0) and uses its
  // unique address from then on. Refuses a device that is not the Orvatek
  // Tensivo M (manufacturer 17, device type 14). The first exchange
  // connects by itself when this was not called.
  void connect();
  // The device's unique address once connect() has learnt it.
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
  // returns the value stored. Throws SessionError for an unknown variable,
  // one that no READ command carries, a refusal by the device, and the
  // failures of `exchange`.
  host::Value read(std::string_view variable);
  // The same, asking the device again whatever the host holds (what a trend
  // or a status check needs).
  host::Value read_again(std::string_view variable);
  // Every value read so far counts as old: the next read asks the device.
  void forget_reads();
  // Writes a variable from its text form (checked against its type, limits
  // and enumeration first: a refused input sends nothing and changes
  // nothing), then reads again what the refresh relations name as dependent
  // on it, and the values whose unit it is. Returns the exchanges made; when
  // the device refuses the write (`refused`), it is the only one. An INDEX
  // variable, which only the host keeps, is set without an exchange.
  std::vector<ExchangeResult> write(std::string_view variable, std::string_view text);

  // The host's current value of a variable, shown in its display format or
  // as its enumeration text, with its unit; "(no value)" before the host
  // has one.
  std::string show(std::string_view variable);
  // A language-tagged text in the session's language.
  std::string localize(std::string_view text) const;

  // Runs a method to its end; dialogs go to `ui`. Throws SessionError for an
  // unknown method, or when the run fails on the host's side.
  void run_method(std::string_view method, platform::hostlib::MethodUi& ui);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The built-in simulated transmitter, in the same process.
std::shared_ptr<Transport> simulated_transport(std::shared_ptr<sim::Transmitter> device);

}  // namespace tolvis::session
