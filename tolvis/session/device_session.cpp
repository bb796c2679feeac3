#include "tolvis/session/device_session.h"

#include <utility>

#include "host/error.h"
#include "tolvis/codec/codec.h"
#include "tolvis/session/command_routes.h"
#include "tolvis/session/identification.h"
#include "tolvis/session/method_host.h"
#include "tolvis/session/read_plan.h"
#include "tolvis/session/value_text.h"

namespace tolvis::session {

namespace {

namespace hostlib = platform::hostlib;

LineOptions line_options(const SessionOptions& options) { return {options.preambles, options.retries, options.trace}; }

}  // namespace

struct DeviceSession::Impl {
  // The device link of the method runtime: a method's exchanges go through
  // this session, built from the method's working values.
  class Link final : public hostlib::DeviceLink {
   public:
    explicit Link(Impl& impl) : impl_(impl) {}
    hostlib::LinkReply exchange(std::int16_t command, std::int16_t transaction,
                                hostlib::WorkingValues& working) override {
      // What the method reads on the way goes through the element it selects.
      std::optional<Selection> selection;
      if (const auto& selectors = impl_.routes.selectors_of(command); !selectors.empty())
        if (const auto v = working.value(selectors.front()); v.is_integer())
          selection = Selection{selectors.front(), static_cast<std::int32_t>(v.to_integer())};
      struct Scope {
        std::optional<Selection>& held;
        std::optional<Selection> saved;
        ~Scope() { held = std::move(saved); }
      } scope{impl_.method_selection, std::exchange(impl_.method_selection, selection)};
      return method_reply(impl_.methods, command, [&] {
        return impl_.perform(command, transaction, [&](const std::string& name) { return working.value(name); });
      });
    }

   private:
    Impl& impl_;
  };

  Impl(ServerConnection connection, std::shared_ptr<protocol::Transport> way, SessionOptions session_options)
      : server(std::move(connection)),
        options(std::move(session_options)),
        model(checked_model(server)),
        routes(model),
        values(model, options.language),
        line(std::move(way), line_options(options)),
        served(described_device(model, options.language, server_name(server))),
        methods(model, method_services()) {}

  static hostlib::Model checked_model(const ServerConnection& server) {
    if (!server.data_model) throw SessionError("no server: the connection holds no data model");
    return registered_model(server);
  }

  hostlib::MethodServices method_services() {
    hostlib::MethodServices services;
    services.link = std::make_shared<Link>(*this);
    if (options.sleeper) services.sleeper = options.sleeper;
    services.localize = [language = options.language](std::string_view text) {
      return tolvis::session::localize(text, language);
    };
    // A method starts from the device's value of what it uses, not from an
    // empty one: a variable that the device tells and this run has not read
    // yet is read first (once per run).
    services.present_value = [this](const std::string& name) {
      if (!values.is_fresh(name) && routes.read_route(name)) try {
          read_by(name, method_selection ? &*method_selection : nullptr, false);
        } catch (const SessionError& e) {
          throw host::Error(host::E_FAIL, "tolvis", "the present value of " + name + " is not known: " + e.what());
        }
      return values.value(name);
    };
    services.show_value = [this](const std::string& name, const host::Value& value) {
      return values.show(name, value);
    };
    services.before_display = [this](const std::string& name) {
      if (read_display_dependencies(name))
        if (const auto item = model.kernel->find_built(name, host::kind_variable)) model.kernel->rebuild(item);
    };
    // What the user enters in a method is checked as a written value is.
    services.check_entry = [this](const std::string& name, const std::string& text) {
      return values.parse(name, text);
    };
    return services;
  }

  // --- identification

  // Identifies the device once; its command 0 reply is stored only when the description covers it.
  void connect() {
    if (device) return;
    const auto& at = options.unique_address;
    auto found = at ? identify(line, *at) : identify(line, options.polling_address);
    identified = found.identity;
    device = found.identity.long_address();
    if (served.covers(found.identity)) store_identity(found.reply);
  }

  void store_identity(const protocol::Frame& reply) {
    const auto lay_out = routes.lay_out(0);
    const auto chosen = CommandRoutes::pick(lay_out.layout, 0, routes.where(0));
    auto result = reply_outcome(routes.where(0), *lay_out.command, chosen, reply, options.language);
    values.store_reply(result.values, line.exchanges(), 0);
  }

  // Description work needs the device the description serves.
  void require_covered() {
    connect();
    if (!served.covers(*identified)) throw SessionError(not_covered_text(*identified, served));
  }

  // --- exchanges

  // The one frame builder: the request of the transaction chosen to the
  // device's address, its data encoded from `value_of`.
  protocol::Frame request_of(std::int32_t number, const tolvis::codec::TransactionLayout& chosen,
                             const tolvis::codec::ValueSource& value_of) {
    if (!device) throw SessionError("not connected: connect() learns the device's address first");
    protocol::Frame request{protocol::FrameKind::request, *device, static_cast<std::uint8_t>(number), {}};
    try {
      request.data = tolvis::codec::encode_request(chosen.request, value_of);
    } catch (const tolvis::codec::CodecError& e) {
      throw SessionError(routes.where(number) + ": " + e.what());
    }
    return request;
  }

  // One exchange of the command, its request built from `source` (the
  // host's values where the source has none). The index variables are set
  // first, as the source has them, since they decide what the command
  // carries; a request variable that the host has no value of is read from
  // the device first, by the element the command selects where it can. The
  // reply is stored; what a reply without data leaves unsaid is no longer
  // fresh.
  ExchangeResult perform(std::int32_t number, std::int32_t transaction, const tolvis::codec::ValueSource& source) {
    require_covered();
    std::vector<std::pair<std::string, host::Value>> selected;
    for (const auto& index_variable : routes.selectors_of(number))
      selected.emplace_back(index_variable, source(index_variable));
    const auto value_of = [&](const std::string& name) {
      for (const auto& [index_variable, value] : selected)
        if (index_variable == name) return value;
      auto value = source(name);
      return value.is_empty() ? values.value(name) : value;
    };
    Described described;
    tolvis::codec::TransactionLayout chosen;
    for (int pass = 0;; ++pass) {
      for (const auto& [index_variable, value] : selected) {
        routes.check_selector(number, index_variable, value);
        values.variable(index_variable)->SetValue(value);
      }
      described = routes.lay_out(number);
      chosen = CommandRoutes::pick(described.layout, transaction, routes.where(number));
      std::vector<std::string> missing;
      for (const auto& field : chosen.request.fields)
        if (!field.is_constant() && value_of(field.variable).is_empty()) missing.push_back(field.variable);
      if (missing.empty()) break;
      if (pass > 0) throw SessionError(routes.where(number) + ": " + missing.front() + " has no value to send");
      std::optional<Selection> preferred;
      if (!selected.empty() && selected.front().second.is_integer())
        preferred = Selection{selected.front().first, static_cast<std::int32_t>(selected.front().second.to_integer())};
      for (const auto& name : missing) {
        if (!value_of(name).is_empty()) continue;  // an earlier read brought it
        try {
          read_by(name, preferred ? &*preferred : nullptr, false);
        } catch (const SessionError& e) {
          throw SessionError(routes.where(number) + " needs a value of " + name +
                             ", which the host does not hold: " + e.what());
        }
      }
    }
    // A write or command whose answer is lost may have been carried out:
    // sent once (a read tells what the device holds).
    const auto resend = described.layout.operation == host::operation_read ? tolvis::links::Resend::allowed
                                                                             : tolvis::links::Resend::never;
    const auto reply = line.transact(request_of(number, chosen, value_of), routes.where(number), resend);
    auto result = reply_outcome(routes.where(number), *described.command, chosen, reply, options.language);
    result.exchange = line.exchanges();
    values.store_reply(result.values, result.exchange, number);
    if (result.stored.empty()) {
      std::vector<std::string> unsaid;
      for (std::size_t i = 2; i < chosen.reply.fields.size(); ++i)
        if (!chosen.reply.fields[i].is_constant()) unsaid.push_back(chosen.reply.fields[i].variable);
      values.mark_stale(unsaid);
    }
    return result;
  }

  ExchangeResult perform_route(const Route& route, const std::string& overridden, const host::Value& value) {
    return perform(route.command, route.transaction, [&](const std::string& name) {
      if (name == route.selector) return host::Value(route.selector_value);
      if (name == overridden) return value;
      return values.value(name);
    });
  }

  // --- reading and writing

  host::Value read_by(const std::string& name, const Selection* preferred, bool again) {
    values.variable(name);
    if (!again && values.is_fresh(name)) return values.value(name);
    const Route* route = routes.read_route(name, preferred);
    if (!route) throw SessionError(name + ": no command of the device reads it" + problems_note());
    const auto result = perform_route(*route, {}, {});
    if (result.refused) throw SessionError(routes.where(route->command) + " refused: " + said(result));
    if (!values.is_fresh(name))
      throw SessionError(routes.where(route->command) + ": " + said(result) + ": the device sent no value of " + name);
    return values.value(name);
  }

  host::Value read(const std::string& name) { return read_by(name, nullptr, false); }

  // Where the description could not be laid out, a missing route may be why.
  std::string problems_note() {
    const auto& problems = routes.layout_problems();
    if (problems.empty()) return {};
    std::string note = " (descriptions that could not be laid out: " + problems.front();
    if (problems.size() > 1) note += ", and " + std::to_string(problems.size() - 1) + " more";
    return note + ")";
  }

  void read_for_display(const std::string& name) {
    read(name);
    read_display_dependencies(name);
  }

  bool read_display_dependencies(const std::string& name) {
    return tolvis::session::read_display_dependencies(read_parts(), name);
  }

  std::map<std::string, std::string> upload(const std::vector<std::string>& names,
                                            const std::function<void(std::size_t, std::size_t)>& progress) {
    return upload_by_fewest_commands(read_parts(), names, progress);
  }

  std::vector<ExchangeResult> write(const std::string& name, std::string_view text) {
    values.variable(name);
    const auto attributes_now = values.attributes(name);
    const auto type_desc = attributes_now->TypeSpec();
    if (!type_desc) throw SessionError(name + ": no type");
    const host::Value value = parse_value(name, *type_desc, text, decimal_mark(options.language));
    const Route* route = routes.write_route(name);
    if (!route) {
      // An index variable only selects what the host asks for: it is the
      // host's own, set here without the device.
      if (type_desc->TypeCode() == host::type_index) {
        values.store_own(name, value);
        return {};
      }
      throw SessionError(name + ": no command of the device writes it" + problems_note());
    }
    if (const auto handling = attributes_now->Handling();
        handling && handling->Flag(host::handling_read) && !handling->Flag(host::handling_write))
      throw SessionError(name + " is read only");
    std::vector<ExchangeResult> results{perform_route(*route, name, value)};
    if (!results.front().refused) read_back_after_writing(name, results);
    return results;
  }

  void read_back_after_writing(const std::string& written, std::vector<ExchangeResult>& results) {
    tolvis::session::read_back_after_writing(read_parts(), written, results);
  }

  ReadParts read_parts() {
    return {model,
            routes,
            values,
            [this] { connect(); },
            [this](const Route& route) { return perform_route(route, {}, {}); },
            [this](const std::string& name) { read(name); },
            [this] { return problems_note(); }};
  }

  ServerConnection server;
  SessionOptions options;
  hostlib::Model model;
  CommandRoutes routes;
  HostValues values;
  DeviceLine line;
  DescribedDevice served;  // the device the description serves
  std::optional<protocol::DeviceIdentity> identified;
  std::optional<protocol::Address> device;
  // The element that a method's exchange going on selects.
  std::optional<Selection> method_selection;
  MethodHost methods;  // last: its runtime reaches into the parts above
};

DeviceSession::DeviceSession(ServerConnection server, std::shared_ptr<protocol::Transport> transport,
                             SessionOptions options)
    : impl_(std::make_shared<Impl>(std::move(server), std::move(transport), std::move(options))) {}

void DeviceSession::connect() { impl_->connect(); }

const DescribedDevice& DeviceSession::expected_identity() const { return impl_->served; }

const protocol::DeviceIdentity& DeviceSession::device_identity() {
  impl_->connect();
  return *impl_->identified;
}

bool DeviceSession::covered() { return impl_->served.covers(device_identity()); }

protocol::UniversalReply DeviceSession::universal(std::uint8_t command) {
  impl_->connect();
  return universal_exchange(impl_->line, *impl_->device, command);
}

std::optional<protocol::Address> DeviceSession::device_address() const { return impl_->device; }

const platform::hostlib::Model& DeviceSession::model() const { return impl_->model; }

const ServerConnection& DeviceSession::server() const { return impl_->server; }

Language DeviceSession::language() const { return impl_->options.language; }

host::Ptr<host::IDDHartCommand> DeviceSession::describe_command(std::int32_t number) {
  return impl_->routes.describe(number);
}

tolvis::codec::CommandLayout DeviceSession::layout(std::int32_t number) { return impl_->routes.lay_out(number).layout; }

protocol::Bytes DeviceSession::request_frame(std::int32_t number, std::int32_t transaction) {
  auto& impl = *impl_;
  if (!impl.device) throw SessionError("not connected: connect() learns the device's address first");
  for (const auto& index_variable : impl.routes.selectors_of(number))
    impl.routes.check_selector(number, index_variable, impl.values.value(index_variable));
  const auto described = impl.routes.lay_out(number);
  const auto chosen = CommandRoutes::pick(described.layout, transaction, impl.routes.where(number));
  const auto request =
      impl.request_of(number, chosen, [&](const std::string& name) { return impl.values.value(name); });
  return impl.line.encode(request, impl.routes.where(number));
}

ExchangeResult DeviceSession::exchange(std::int32_t number, std::int32_t transaction) {
  auto& impl = *impl_;
  return impl.perform(number, transaction, [&](const std::string& name) { return impl.values.value(name); });
}

host::Value DeviceSession::read(std::string_view variable) { return impl_->read(std::string(variable)); }

host::Value DeviceSession::read_again(std::string_view variable) {
  return impl_->read_by(std::string(variable), nullptr, true);
}

void DeviceSession::read_for_display(std::string_view variable) { impl_->read_for_display(std::string(variable)); }

void DeviceSession::forget_reads() { impl_->values.mark_all_stale(); }

Freshness DeviceSession::freshness(std::string_view variable) const {
  return impl_->values.freshness(std::string(variable));
}

std::map<std::string, std::string> DeviceSession::upload(
    const std::vector<std::string>& variables, const std::function<void(std::size_t, std::size_t)>& progress) {
  return impl_->upload(variables, progress);
}

std::vector<ExchangeResult> DeviceSession::write(std::string_view variable, std::string_view text) {
  return impl_->write(std::string(variable), text);
}

std::string DeviceSession::show(std::string_view variable) { return impl_->values.show(std::string(variable)); }

std::string DeviceSession::show(std::string_view variable, const host::Value& value) {
  return impl_->values.show(std::string(variable), value);
}

std::string DeviceSession::localize(std::string_view text) const {
  return tolvis::session::localize(text, impl_->options.language);
}

MethodOutcome DeviceSession::run_method(std::string_view method, platform::hostlib::MethodUi& ui,
                                        MethodRunOptions options) {
  return impl_->methods.run(std::string(method), ui, options);
}

std::vector<Route> DeviceSession::routes_of(std::string_view variable, bool in_reply) {
  return impl_->routes.all_routes(std::string(variable), in_reply);
}

std::vector<std::string> DeviceSession::layout_problems() { return impl_->routes.layout_problems(); }

std::uint64_t DeviceSession::exchanges() const { return impl_->line.exchanges(); }

std::uint64_t DeviceSession::line_bytes() const { return impl_->line.bytes(); }

std::size_t DeviceSession::preambles() const { return impl_->line.preambles(); }

}  // namespace tolvis::session
