#include "tolvis/session/device_session.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "host/create.h"
#include "host/error.h"
#include "tolvis/codec/codec.h"
#include "tolvis/session/value_text.h"

namespace tolvis::session {

namespace {

namespace hostlib = platform::hostlib;

// The transmitter this server describes: Orvatek (HART manufacturer code 17),
// Tensivo M (device type 14).
constexpr std::uint8_t tensivo_manufacturer = 17;
constexpr std::uint8_t tensivo_device_type = 14;

constexpr const char* no_value_text = "(no value)";

// How an exchange failed on the way to the device; a running method is told
// apart from other failures (its runtime reacts to them by its reactions).
class NoAnswer : public SessionError {
 public:
  using SessionError::SessionError;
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

std::string hex_byte(std::uint8_t byte) { return "0x" + protocol::to_hex(std::span(&byte, 1)); }

std::string communication_error_text(std::uint8_t bits) {
  static constexpr std::pair<std::uint8_t, const char*> names[] = {
      {protocol::comm_error::vertical_parity, "vertical parity error"},
      {protocol::comm_error::overrun, "overrun error"},
      {protocol::comm_error::framing, "framing error"},
      {protocol::comm_error::longitudinal_parity, "longitudinal parity error"},
      {protocol::comm_error::buffer_overflow, "buffer overflow"},
  };
  std::string text;
  for (const auto& [bit, name] : names)
    if (bits & bit) text += (text.empty() ? "" : ", ") + std::string(name);
  if (text.empty()) text = "unspecified";
  return "the device reports a communication error: " + text + " (" + hex_byte(bits) + ")";
}

bool is_error_type(std::int32_t type) { return type >= host::response_data_entry_error; }

std::vector<std::string> names_in(const host::Ptr<host::IDDRelationItemList>& list) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; list && i < list->Count(); ++i)
    if (const auto ref = list->Item(i)) names.push_back(ref->Name());
  return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::size_t common_prefix(const std::string& a, const std::string& b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// Restores a variable's value when the scope ends, however it ends.
class ValueRestorer {
 public:
  explicit ValueRestorer(host::Ptr<host::IDDVariable> variable)
      : variable_(std::move(variable)), saved_(variable_->Value()) {}
  ~ValueRestorer() { variable_->SetValue(saved_); }
  ValueRestorer(const ValueRestorer&) = delete;
  ValueRestorer& operator=(const ValueRestorer&) = delete;

 private:
  host::Ptr<host::IDDVariable> variable_;
  host::Value saved_;
};

// The host describes commands on its own account too (to learn their
// numbers, their index variables, which of them carry a variable); what the
// server logs about unresolved elements meanwhile is dropped again, so that
// the log tells what the user's own requests met.
class QuietLog {
 public:
  explicit QuietLog(std::shared_ptr<hostlib::ErrorLog> log) : log_(std::move(log)), size_(log_->messages.size()) {}
  ~QuietLog() { log_->messages.resize(std::min(size_, log_->messages.size())); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  std::shared_ptr<hostlib::ErrorLog> log_;
  std::size_t size_;
};

// The method runtime is installed once; each run brings its own user.
class ForwardingUi final : public hostlib::MethodUi {
 public:
  hostlib::Answer ask(const hostlib::Dialog& dialog) override {
    if (!current) throw host::Error(host::E_UNEXPECTED, "tolvis", "a dialog with no method running");
    return current->ask(dialog);
  }
  hostlib::MethodUi* current = nullptr;
};

class SimulatedTransport final : public Transport {
 public:
  explicit SimulatedTransport(std::shared_ptr<sim::Transmitter> device) : device_(std::move(device)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override { return device_->answer(request); }

 private:
  std::shared_ptr<sim::Transmitter> device_;
};

}  // namespace

struct DeviceSession::Impl {
  // One way a variable travels: in the request or the reply of a transaction,
  // with the element index that selects it when an index variable does.
  struct Route {
    std::int32_t command = 0;
    std::int32_t transaction = 0;
    std::int32_t operation = 0;
    std::string selector;  // the index variable; empty when none selects
    std::int32_t selector_value = 0;
    // What the command's first transaction carries in this place: the device
    // answers by the index alone, not by the transaction.
    std::string in_place_of;
    std::size_t order = 0;  // registration order of the command, then index order
  };
  struct Routes {
    std::map<std::string, std::vector<Route>> readers, writers;
  };
  struct CommandEntry {
    std::int32_t number = 0;
    std::string name;
    std::int32_t operation = 0;
  };
  struct Described {
    host::Ptr<host::IDDHartCommand> command;
    tolvis::codec::CommandLayout layout;
  };
  struct Outcome {
    ExchangeResult result;
    std::vector<tolvis::codec::FieldValue> values;  // what the reply gives the host's variables
  };

  // The device link of the method runtime: a method's exchanges go through
  // this session, built from the method's working values.
  class Link final : public hostlib::DeviceLink {
   public:
    explicit Link(Impl& impl) : impl_(impl) {}
    hostlib::LinkReply exchange(std::int16_t command, std::int16_t transaction,
                                hostlib::WorkingValues& working) override {
      hostlib::LinkReply reply;
      try {
        auto outcome =
            impl_.perform(command, transaction, [&](const std::string& name) { return working.value(name); });
        impl_.store(outcome.values);
        reply.response_code = outcome.result.response_code;
        reply.device_status = outcome.result.device_status;
        for (auto& [variable, value] : outcome.values) reply.values.emplace_back(variable, value);
      } catch (const NoAnswer&) {
        reply.answered = false;
      } catch (const BadReply&) {
        reply.answered = false;
      } catch (const CommunicationError& e) {
        reply.comm_status = e.bits;
      }
      return reply;
    }

   private:
    Impl& impl_;
  };

  Impl(ServerConnection connection, std::shared_ptr<Transport> way, SessionOptions session_options)
      : server(std::move(connection)), transport(std::move(way)), options(std::move(session_options)) {
    if (!server.data_model) throw SessionError("no server: the connection holds no data model");
    if (!transport) throw SessionError("no transport to the device");
    model = hostlib::make_model(server.data_model);
    hostlib::init_all(server.data_model, model);
    hostlib::MethodServices services;
    services.link = std::make_shared<Link>(*this);
    services.ui = ui;
    if (options.sleeper) services.sleeper = options.sleeper;
    services.localize = [language = options.language](std::string_view text) {
      return tolvis::session::localize(text, language);
    };
    runs = hostlib::install_method_runtime(model.kernel, std::move(services));
  }

  ~Impl() {
    // The runtime's services point back here; they must not outlive us.
    if (model.component_model) model.component_model->runtime_factory = nullptr;
  }

  // --- the model

  host::Ptr<host::IDDVariable> variable(const std::string& name) {
    const auto item = model.kernel->find_built(name, host::kind_variable);
    auto found = item ? item->AsVariable() : nullptr;
    if (!found) throw SessionError("unknown variable '" + name + "'");
    return found;
  }

  host::Value host_value(const std::string& name) { return variable(name)->Value(); }

  // The variable's attributes as the server builds them now: some follow
  // other variables' values (a display format, the handling of a locked
  // variable), so a fresh object is asked each time.
  host::Ptr<host::IDDVariable> attributes(const std::string& name) {
    variable(name);
    auto fresh = host::create<host::IDDVariable>();
    server.data_model->ComputeVarAttrs(model.kernel, model.component_model, name, fresh);
    return fresh;
  }

  std::vector<std::int32_t> index_values(const std::string& index_variable) {
    std::vector<std::int32_t> values;
    const auto type_desc = variable(index_variable)->TypeSpec();
    const auto list = type_desc ? type_desc->IndexValues() : nullptr;
    for (std::int32_t i = 0; list && i < list->Count(); ++i)
      if (const auto v = list->Item(i); v.is_integer()) values.push_back(static_cast<std::int32_t>(v.to_integer()));
    return values;
  }

  void store(const std::vector<tolvis::codec::FieldValue>& values) {
    for (const auto& [name, value] : values) {
      variable(name)->SetValue(value);
      stored_at[name] = ++stores;
    }
  }

  // --- commands

  const std::vector<CommandEntry>& commands() {
    if (command_table.empty()) {
      QuietLog quiet(model.component_model->error_log);
      for (const auto& item : model.component_model->item_table->items) {
        const auto ref = item->ItemRef();
        if (!ref || ref->Kind() != host::kind_command) continue;
        auto command = host::create<host::IDDHartCommand>();
        server.data_model->ComputeCmdAttrs(model.kernel, model.component_model, ref->Name(), command);
        command_table.push_back({command->Number(), ref->Name(), command->Operation()});
      }
    }
    return command_table;
  }

  const CommandEntry& command_entry(std::int32_t number) {
    for (const auto& entry : commands())
      if (entry.number == number) return entry;
    throw SessionError("the device description has no command " + std::to_string(number));
  }

  std::string where(std::int32_t number) {
    return "command " + std::to_string(number) + " (" + command_entry(number).name + ")";
  }

  // A new command object every time: building appends transactions to what
  // an object holds, and conditional items follow the current values.
  host::Ptr<host::IDDHartCommand> describe(std::int32_t number) {
    auto command = host::create<host::IDDHartCommand>();
    server.data_model->ComputeCmdAttrs(model.kernel, model.component_model, command_entry(number).name, command);
    return command;
  }

  Described lay_out(std::int32_t number) {
    Described described{describe(number), {}};
    try {
      described.layout = tolvis::codec::layout_of(*described.command, tolvis::codec::kernel_types(model.kernel));
    } catch (const tolvis::codec::LayoutError& e) {
      throw SessionError(where(number) + ": " + e.what());
    }
    return described;
  }

  // The index variables that select what the command carries (INDEX items of
  // its requests); fixed by the description, so kept once found.
  const std::vector<std::string>& selectors_of(std::int32_t number) {
    auto [it, added] = selectors.try_emplace(number);
    if (!added) return it->second;
    QuietLog quiet(model.component_model->error_log);
    const auto transactions = describe(number)->Transactions();
    for (std::int32_t t = 0; transactions && t < transactions->Count(); ++t) {
      const auto request = transactions->Item(t)->Request();
      for (std::int32_t i = 0; request && i < request->Count(); ++i) {
        const auto item = request->Item(i);
        const auto ref = item->ItemRef();
        if (item->IndexFlag() && ref && !contains(it->second, ref->Name())) it->second.push_back(ref->Name());
      }
    }
    return it->second;
  }

  void check_selector(std::int32_t number, const std::string& index_variable, const host::Value& value) {
    const auto allowed = index_values(index_variable);
    std::string list;
    for (const auto v : allowed) list += (list.empty() ? "" : ", ") + std::to_string(v);
    if (value.is_empty())
      throw SessionError(where(number) + ": the index variable " + index_variable +
                         " holds no value; set it to the element to carry (" + list + ")");
    const double number_value = value.is_numeric() ? value.to_number() : -1;
    if (std::find(allowed.begin(), allowed.end(), number_value) == allowed.end())
      throw SessionError(where(number) + ": " + index_variable + " = " + value.describe() +
                         " selects no element (allowed: " + list + ")");
  }

  // The transaction asked for; 0 (or less) stands for the command's first,
  // the one that carries the selected value in the indexed commands.
  static tolvis::codec::TransactionLayout pick(const tolvis::codec::CommandLayout& layout, std::int32_t transaction,
                                               const std::string& place) {
    if (const auto* exact = layout.transaction(transaction)) return *exact;
    if (transaction <= 0 && !layout.transactions.empty())
      return *std::min_element(layout.transactions.begin(), layout.transactions.end(),
                               [](const auto& a, const auto& b) { return a.number < b.number; });
    std::string numbers;
    for (const auto& t : layout.transactions) numbers += (numbers.empty() ? "" : ", ") + std::to_string(t.number);
    throw SessionError(place + " has no transaction " + std::to_string(transaction) + " (it has " + numbers + ")");
  }

  // --- the wire

  protocol::Frame transact(const protocol::Frame& request, const std::string& place) {
    protocol::Bytes bytes;
    try {
      bytes = protocol::encode_frame(request, options.preambles);
    } catch (const protocol::FrameError& e) {
      throw SessionError(place + ": " + e.what());
    }
    const int tries = 1 + std::max(0, options.retries);
    std::string garbled;
    for (int attempt = 0; attempt < tries; ++attempt) {
      if (options.trace) options.trace(true, bytes);
      const protocol::Bytes answer = transport->transact(bytes);
      if (answer.empty()) continue;
      if (options.trace) options.trace(false, answer);
      protocol::Frame reply;
      try {
        reply = protocol::decode_frame(answer);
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
    if (!garbled.empty())
      throw BadReply(place + ": no readable answer in " + std::to_string(tries) + " tries; the last: " + garbled);
    throw NoAnswer(place + ": device does not answer (" + std::to_string(tries) + " tries)");
  }

  // The type and the text of a response code, as the command describes it.
  std::pair<std::int32_t, std::string> response_of(host::IDDHartCommand& command, std::uint8_t code) {
    const auto codes = command.ResponseCodes();
    for (std::int32_t i = 0; codes && i < codes->Count(); ++i)
      if (const auto listed = codes->Item(i); listed->Value() == code)
        return {listed->Type(), tolvis::session::localize(listed->Description(), options.language)};
    if (code == 0) return {host::response_success, {}};
    // A code the description does not list: taken as an error, so that
    // nothing of its reply is stored.
    return {host::response_misc_error, "response code " + std::to_string(code)};
  }

  Outcome outcome_of(std::int32_t number, const Described& described, const tolvis::codec::TransactionLayout& chosen,
                     const protocol::Frame& reply) {
    protocol::ResponseStatus status;
    try {
      status = protocol::response_status(reply);
    } catch (const protocol::FrameError& e) {
      throw BadReply(where(number) + ": " + e.what());
    }
    if (status.communication_error)
      throw CommunicationError(where(number) + ": " + communication_error_text(status.code), status.code);
    Outcome out;
    out.result.command = number;
    out.result.transaction = chosen.number;
    out.result.response_code = status.code;
    out.result.device_status = status.device_status;
    const auto [type, text] = response_of(*described.command, status.code);
    out.result.response_text = text;
    out.result.refused = status.code != 0 && is_error_type(type);
    const auto& fields = chosen.reply.fields;
    const bool status_only = status.code != 0 && (out.result.refused || reply.data.size() == 2);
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
      throw BadReply(where(number) + ", transaction " + std::to_string(chosen.number) +
                     ": malformed reply: " + e.what());
    }
    for (std::size_t i = 2; i < out.values.size(); ++i) out.result.stored.push_back(out.values[i].variable);
    return out;
  }

  void connect() {
    const auto described = lay_out(0);
    const auto chosen = pick(described.layout, 0, where(0));
    const protocol::Frame request{
        protocol::FrameKind::request, protocol::Address::polling(options.polling_address), 0, {}};
    const auto place = where(0) + " at polling address " + std::to_string(options.polling_address);
    const auto outcome = outcome_of(0, described, chosen, transact(request, place));
    if (outcome.result.response_code != 0 && outcome.result.refused)
      throw SessionError(place + ": the device does not identify itself: " + outcome.result.response_text);
    std::map<std::string, std::int64_t> identity;
    for (const auto& [name, value] : outcome.values)
      if (value.is_numeric()) identity[name] = static_cast<std::int64_t>(value.to_number());
    for (const char* needed : {"manufacturer_id", "device_type", "device_id"})
      if (!identity.count(needed)) throw SessionError(place + ": the identity reply carries no " + needed);
    if (identity["manufacturer_id"] != tensivo_manufacturer || identity["device_type"] != tensivo_device_type)
      throw SessionError(place + ": the device is manufacturer " + std::to_string(identity["manufacturer_id"]) +
                         ", device type " + std::to_string(identity["device_type"]) +
                         ", not the Orvatek Tensivo M (17, 14) that this description serves");
    store(outcome.values);
    device = protocol::Address::of_device(tensivo_manufacturer, tensivo_device_type,
                                          static_cast<std::uint32_t>(identity["device_id"]));
  }

  // One exchange of the command, its request built from `source` (the
  // host's values where the source has none). The index variables are set
  // first, as the source has them, since they decide what the command
  // carries; a request variable that the host has no value of is read from
  // the device first.
  Outcome perform(std::int32_t number, std::int32_t transaction, const tolvis::codec::ValueSource& source) {
    if (!device) connect();
    std::vector<std::pair<std::string, host::Value>> selected;
    for (const auto& index_variable : selectors_of(number))
      selected.emplace_back(index_variable, source(index_variable));
    const auto value_of = [&](const std::string& name) {
      for (const auto& [index_variable, value] : selected)
        if (index_variable == name) return value;
      auto value = source(name);
      return value.is_empty() ? host_value(name) : value;
    };
    Described described;
    tolvis::codec::TransactionLayout chosen;
    for (int pass = 0;; ++pass) {
      for (const auto& [index_variable, value] : selected) {
        check_selector(number, index_variable, value);
        variable(index_variable)->SetValue(value);
      }
      described = lay_out(number);
      chosen = pick(described.layout, transaction, where(number));
      std::vector<std::string> missing;
      for (const auto& field : chosen.request.fields)
        if (!field.is_constant() && value_of(field.variable).is_empty()) missing.push_back(field.variable);
      if (missing.empty()) break;
      if (pass > 0) throw SessionError(where(number) + ": " + missing.front() + " has no value to send");
      for (const auto& name : missing) {
        if (!value_of(name).is_empty()) continue;  // an earlier read brought it
        try {
          read(name);
        } catch (const SessionError& e) {
          throw SessionError(where(number) + " needs a value of " + name +
                             ", which the host does not hold: " + e.what());
        }
      }
    }
    protocol::Bytes data;
    try {
      data = tolvis::codec::encode_request(chosen.request, value_of);
    } catch (const tolvis::codec::CodecError& e) {
      throw SessionError(where(number) + ": " + e.what());
    }
    const protocol::Frame request{protocol::FrameKind::request, *device, static_cast<std::uint8_t>(number),
                                  std::move(data)};
    return outcome_of(number, described, chosen, transact(request, where(number)));
  }

  // --- routes: which command carries a variable

  void add_routes(const tolvis::codec::CommandLayout& layout, const CommandEntry& command,
                  const std::string& index_variable, std::int32_t index_value, std::size_t& order) {
    if (layout.transactions.empty()) return;
    const auto& first = *std::min_element(layout.transactions.begin(), layout.transactions.end(),
                                          [](const auto& a, const auto& b) { return a.number < b.number; });
    const auto in_place_of = [](const tolvis::codec::FrameLayout& frame, const tolvis::codec::FieldLayout& field) {
      for (const auto& f : frame.fields)
        if (f.offset == field.offset && !f.is_constant()) return f.variable;
      return field.variable;
    };
    for (const auto& t : layout.transactions) {
      // The device answers by the index, whichever transaction the host has
      // in mind: another transaction fits only where its frames have the
      // first one's sizes.
      if (t.reply.size == first.reply.size)
        for (const auto& field : t.reply.fields)
          if (!field.is_constant())
            readers_and_writers.readers[field.variable].push_back({command.number, t.number, command.operation,
                                                                   index_variable, index_value,
                                                                   in_place_of(first.reply, field), order});
      if (t.request.size == first.request.size)
        for (const auto& field : t.request.fields)
          if (!field.is_constant() && !field.info && !field.index)
            readers_and_writers.writers[field.variable].push_back({command.number, t.number, command.operation,
                                                                   index_variable, index_value,
                                                                   in_place_of(first.request, field), order});
    }
    ++order;
  }

  const Routes& routes() {
    if (routes_known) return readers_and_writers;
    QuietLog quiet(model.component_model->error_log);
    std::size_t order = 0;
    for (const auto& command : commands()) {
      const auto& selecting = selectors_of(command.number);
      if (selecting.empty()) {
        try {
          add_routes(lay_out(command.number).layout, command, {}, 0, order);
        } catch (const SessionError&) {
          // A description that cannot be laid out carries nothing usable.
        }
        continue;
      }
      const std::string& index_variable = selecting.front();
      ValueRestorer restore(variable(index_variable));
      for (const auto index : index_values(index_variable)) {
        variable(index_variable)->SetValue(host::Value(index));
        try {
          add_routes(lay_out(command.number).layout, command, index_variable, index, order);
        } catch (const SessionError&) {
        }
      }
    }
    routes_known = true;
    return readers_and_writers;
  }

  // Reads go by READ commands only (another kind would change the device);
  // writes by WRITE commands first, then by commands of the COMMAND kind.
  // Then: a command that needs no index first, a transaction that carries
  // the variable in the place of the variable most like it, the command
  // registered first.
  const Route* best_route(const std::vector<Route>* candidates, const std::string& wanted, bool for_write) {
    if (!candidates) return nullptr;
    const Route* best = nullptr;
    auto rank = [&](const Route& r) {
      const int kind = for_write ? (r.operation == host::operation_write ? 0 : 1) : 0;
      return std::make_tuple(kind, r.selector.empty() ? 0 : 1, -static_cast<long>(common_prefix(r.in_place_of, wanted)),
                             r.order);
    };
    for (const auto& route : *candidates) {
      const bool usable = for_write ? route.operation != host::operation_read : route.operation == host::operation_read;
      if (usable && (!best || rank(route) < rank(*best))) best = &route;
    }
    return best;
  }

  const Route* read_route(const std::string& name) {
    const auto& known = routes().readers;
    const auto it = known.find(name);
    return best_route(it == known.end() ? nullptr : &it->second, name, false);
  }

  const Route* write_route(const std::string& name) {
    const auto& known = routes().writers;
    const auto it = known.find(name);
    return best_route(it == known.end() ? nullptr : &it->second, name, true);
  }

  Outcome perform_route(const Route& route, const std::string& overridden, const host::Value& value) {
    return perform(route.command, route.transaction, [&](const std::string& name) {
      if (name == route.selector) return host::Value(route.selector_value);
      if (name == overridden) return value;
      return host_value(name);
    });
  }

  // --- reading and writing

  host::Value read(const std::string& name) {
    variable(name);
    const Route* route = read_route(name);
    if (!route) throw SessionError(name + ": no command of the device reads it");
    const auto outcome = perform_route(*route, {}, {});
    store(outcome.values);
    if (outcome.result.refused)
      throw SessionError(where(route->command) + " refused: " + outcome.result.response_text + " (response code " +
                         std::to_string(outcome.result.response_code) + ")");
    return host_value(name);
  }

  std::vector<ExchangeResult> write(const std::string& name, std::string_view text) {
    variable(name);
    const auto attributes_now = attributes(name);
    const auto type_desc = attributes_now->TypeSpec();
    if (!type_desc) throw SessionError(name + ": no type");
    const host::Value value = parse_value(name, *type_desc, text);
    const Route* route = write_route(name);
    if (!route) {
      // An index variable only selects what the host asks for: it is the
      // host's own, set here without the device.
      if (type_desc->TypeCode() == host::type_index) {
        variable(name)->SetValue(value);
        stored_at[name] = ++stores;
        return {};
      }
      throw SessionError(name + ": no command of the device writes it");
    }
    if (const auto handling = attributes_now->Handling();
        handling && handling->Flag(host::handling_read) && !handling->Flag(host::handling_write))
      throw SessionError(name + " is read only");
    const auto outcome = perform_route(*route, name, value);
    store(outcome.values);
    std::vector<ExchangeResult> results{outcome.result};
    if (!outcome.result.refused) read_back_after_writing(name, results);
    return results;
  }

  // What the device changed along with the written variable: the dependents
  // of every refresh relation that the variable triggers, and values whose
  // unit it is. Variables that the same exchange reads are read once.
  void read_back_after_writing(const std::string& written, std::vector<ExchangeResult>& results) {
    std::vector<std::string> stale;
    const auto add = [&](const std::string& name) {
      if (!contains(stale, name)) stale.push_back(name);
    };
    for (const auto& item : model.component_model->item_table->items) {
      const auto ref = item->ItemRef();
      if (!ref || ref->Kind() != host::kind_refresh_relation) continue;
      model.kernel->ensure_built(item);
      const auto relation = item->AsRefreshRelation();
      if (relation && contains(names_in(relation->Triggers()), written))
        for (const auto& dependent : names_in(relation->Dependents())) add(dependent);
    }
    for (const auto& item : model.component_model->item_table->items) {
      const auto ref = item->ItemRef();
      if (!ref || ref->Kind() != host::kind_variable) continue;
      const auto variable_now = item->AsVariable();
      if (variable_now && !variable_now->Value().is_empty() && contains(unit_variables(ref->Name()), written))
        add(ref->Name());
    }
    std::set<std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>> done;
    for (const auto& name : stale) {
      const Route* route = read_route(name);
      if (!route) continue;  // only write commands carry it: nothing to read it by
      if (!done.emplace(route->command, route->transaction, route->selector, route->selector_value).second) continue;
      try {
        const auto outcome = perform_route(*route, {}, {});
        store(outcome.values);
        results.push_back(outcome.result);
      } catch (const SessionError& e) {
        throw SessionError(written + " was written, but reading back " + name + " failed: " + e.what());
      }
    }
  }

  // --- showing

  // The variables that may hold the unit of `name`: the unit variable of a
  // unit relation naming it, and the enumerations that a refresh relation
  // reads again when that unit variable is written (the device reports the
  // same unit through them: `pressure_unit` beside `pressure_unit_edit`).
  // Whichever the host heard of last is the current unit.
  const std::vector<std::string>& unit_variables(const std::string& name) {
    auto [it, added] = units.try_emplace(name);
    if (!added) return it->second;
    auto& found = it->second;
    const auto add = [&](const std::string& unit) {
      if (!contains(found, unit)) found.push_back(unit);
    };
    const auto& items = model.component_model->item_table->items;
    for (const auto& item : items) {
      const auto ref = item->ItemRef();
      if (!ref || ref->Kind() != host::kind_unit_relation) continue;
      model.kernel->ensure_built(item);
      const auto relation = item->AsUnitRelation();
      if (!relation || !relation->UnitItem() || !contains(names_in(relation->Dependents()), name)) continue;
      const std::string unit = relation->UnitItem()->Name();
      add(unit);
      for (const auto& other : items) {
        const auto other_ref = other->ItemRef();
        if (!other_ref || other_ref->Kind() != host::kind_refresh_relation) continue;
        model.kernel->ensure_built(other);
        const auto refresh = other->AsRefreshRelation();
        if (!refresh || !contains(names_in(refresh->Triggers()), unit)) continue;
        for (const auto& dependent : names_in(refresh->Dependents())) {
          const auto type_desc = variable(dependent)->TypeSpec();
          if (type_desc && type_desc->TypeCode() == host::type_enumerated) add(dependent);
        }
      }
    }
    return found;
  }

  std::string show(const std::string& name) {
    const auto value = host_value(name);
    if (value.is_empty()) return no_value_text;
    const auto attributes_now = attributes(name);
    const auto type_desc = attributes_now->TypeSpec();
    std::string text = type_desc ? format_value(value, *type_desc, options.language) : value.describe();
    std::string unit = attributes_now->ConstantUnit();
    if (unit.empty()) {
      std::string freshest;
      for (const auto& candidate : unit_variables(name))
        if (!host_value(candidate).is_empty() && (freshest.empty() || stored_at[candidate] > stored_at[freshest]))
          freshest = candidate;
      if (!freshest.empty()) {
        const auto unit_value = host_value(freshest);
        if (const auto unit_spec = variable(freshest)->TypeSpec(); unit_spec && unit_value.is_numeric())
          unit = enum_text(*unit_spec, static_cast<std::int32_t>(unit_value.to_number()), options.language);
      }
    }
    return unit.empty() ? text : text + " " + unit;
  }

  // --- methods

  void run_method(const std::string& name, hostlib::MethodUi& user) {
    if (!model.component_model->item_table->find(name, host::kind_method))
      throw SessionError("unknown method '" + name + "'");
    // A fresh Obj per run: the runtime ties one run's working values and
    // abort methods to it.
    host::Ptr<host::Unknown> obj = host::create<host::IDDMethod>();
    struct RunScope {
      Impl& impl;
      host::Ptr<host::Unknown> obj;
      hostlib::MethodUi* previous;
      ~RunScope() {
        impl.runs->end(obj);
        impl.ui->current = previous;
      }
    } scope{*this, obj, ui->current};
    ui->current = &user;
    host::Bool16 in_abort = host::False16;
    try {
      server.data_model->ExecuteMethodBody(model.kernel, model.component_model, name, obj, in_abort);
    } catch (const host::Error& e) {
      throw SessionError("method " + name + ": " + e.what());
    }
  }

  ServerConnection server;
  std::shared_ptr<Transport> transport;
  SessionOptions options;
  hostlib::Model model;
  std::shared_ptr<ForwardingUi> ui = std::make_shared<ForwardingUi>();
  std::shared_ptr<hostlib::MethodRuns> runs;
  std::optional<protocol::Address> device;
  std::vector<CommandEntry> command_table;
  std::map<std::int32_t, std::vector<std::string>> selectors;
  Routes readers_and_writers;
  bool routes_known = false;
  std::map<std::string, std::vector<std::string>> units;
  // When the session last stored each variable, by a running count.
  std::map<std::string, std::uint64_t> stored_at;
  std::uint64_t stores = 0;
};

DeviceSession::DeviceSession(ServerConnection server, std::shared_ptr<Transport> transport, SessionOptions options)
    : impl_(std::make_shared<Impl>(std::move(server), std::move(transport), std::move(options))) {}

void DeviceSession::connect() { impl_->connect(); }

std::optional<protocol::Address> DeviceSession::device_address() const { return impl_->device; }

const platform::hostlib::Model& DeviceSession::model() const { return impl_->model; }

const ServerConnection& DeviceSession::server() const { return impl_->server; }

Language DeviceSession::language() const { return impl_->options.language; }

host::Ptr<host::IDDHartCommand> DeviceSession::describe_command(std::int32_t number) { return impl_->describe(number); }

tolvis::codec::CommandLayout DeviceSession::layout(std::int32_t number) { return impl_->lay_out(number).layout; }

protocol::Bytes DeviceSession::request_frame(std::int32_t number, std::int32_t transaction) {
  auto& impl = *impl_;
  if (!impl.device) throw SessionError("not connected: connect() learns the device's address first");
  for (const auto& index_variable : impl.selectors_of(number))
    impl.check_selector(number, index_variable, impl.host_value(index_variable));
  const auto described = impl.lay_out(number);
  const auto chosen = Impl::pick(described.layout, transaction, impl.where(number));
  protocol::Frame request{protocol::FrameKind::request, *impl.device, static_cast<std::uint8_t>(number), {}};
  try {
    request.data =
        tolvis::codec::encode_request(chosen.request, [&](const std::string& name) { return impl.host_value(name); });
    return protocol::encode_frame(request, impl.options.preambles);
  } catch (const tolvis::codec::CodecError& e) {
    throw SessionError(impl.where(number) + ": " + e.what());
  } catch (const protocol::FrameError& e) {
    throw SessionError(impl.where(number) + ": " + e.what());
  }
}

ExchangeResult DeviceSession::exchange(std::int32_t number, std::int32_t transaction) {
  auto& impl = *impl_;
  auto outcome = impl.perform(number, transaction, [&](const std::string& name) { return impl.host_value(name); });
  impl.store(outcome.values);
  return outcome.result;
}

host::Value DeviceSession::read(std::string_view variable) { return impl_->read(std::string(variable)); }

// Every read asks the device for now: `read_again` and `forget_reads` name
// the wish where it matters.
host::Value DeviceSession::read_again(std::string_view variable) { return impl_->read(std::string(variable)); }

void DeviceSession::forget_reads() {}

std::vector<ExchangeResult> DeviceSession::write(std::string_view variable, std::string_view text) {
  return impl_->write(std::string(variable), text);
}

std::string DeviceSession::show(std::string_view variable) { return impl_->show(std::string(variable)); }

std::string DeviceSession::localize(std::string_view text) const {
  return tolvis::session::localize(text, impl_->options.language);
}

void DeviceSession::run_method(std::string_view method, platform::hostlib::MethodUi& ui) {
  impl_->run_method(std::string(method), ui);
}

std::shared_ptr<Transport> simulated_transport(std::shared_ptr<sim::Transmitter> device) {
  if (!device) throw std::invalid_argument("simulated_transport: no device");
  return std::make_shared<SimulatedTransport>(std::move(device));
}

}  // namespace tolvis::session
