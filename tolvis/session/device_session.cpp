#include "tolvis/session/device_session.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "host/error.h"
#include "tolvis/codec/codec.h"
#include "tolvis/session/command_routes.h"
#include "tolvis/session/method_host.h"
#include "tolvis/session/value_text.h"

namespace tolvis::session {

namespace {

namespace hostlib = platform::hostlib;

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> names_in(const host::Ptr<host::IDDRelationItemList>& list) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; list && i < list->Count(); ++i)
    if (const auto ref = list->Item(i)) names.push_back(ref->Name());
  return names;
}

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
      hostlib::LinkReply reply;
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
      try {
        const auto result =
            impl_.perform(command, transaction, [&](const std::string& name) { return working.value(name); });
        if (result.response_code != 0)
          impl_.methods.note_response(command, result.response_code, result.response_text, result.refused);
        reply.response_code = result.response_code;
        reply.device_status = result.device_status;
        for (const auto& [variable, value] : result.values) reply.values.emplace_back(variable, value);
      } catch (const NoAnswer& e) {
        reply.answered = false;
        impl_.methods.note_failure(command, e.what());
      } catch (const BadReply& e) {
        reply.answered = false;
        impl_.methods.note_failure(command, e.what());
      } catch (const CommunicationError& e) {
        reply.comm_status = e.bits;
        impl_.methods.note_failure(command, e.what());
      }
      return reply;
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
        identity(described_identity(model, options.language)),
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

  void connect() {
    if (device) return;
    const auto described = routes.lay_out(0);
    const auto chosen = CommandRoutes::pick(described.layout, 0, routes.where(0));
    const protocol::Frame request{
        protocol::FrameKind::request, protocol::Address::polling(options.polling_address), 0, {}};
    const auto place = routes.where(0) + " at polling address " + std::to_string(options.polling_address);
    const auto reply = line.transact(request, place);
    auto result = reply_outcome(place, *described.command, chosen, reply, options.language);
    if (result.refused) throw SessionError(place + ": the device does not identify itself: " + result.response_text);
    std::map<std::string, std::int64_t> said;
    for (const auto& [name, value] : result.values)
      if (value.is_numeric()) said[name] = static_cast<std::int64_t>(value.to_number());
    for (const char* needed : {"manufacturer_id", "device_type", "device_id"})
      if (!said.count(needed)) throw SessionError(place + ": the identity reply carries no " + needed);
    if (said["manufacturer_id"] != identity.manufacturer || said["device_type"] != identity.device_type)
      throw SessionError(place + ": the device is manufacturer " + std::to_string(said["manufacturer_id"]) +
                         ", device type " + std::to_string(said["device_type"]) + ", not the " + identity.name + " (" +
                         std::to_string(identity.manufacturer) + ", " + std::to_string(identity.device_type) +
                         ") that this description serves");
    values.store_reply(result.values, line.exchanges(), 0);
    // The preambles the device needs in front of a request.
    if (const auto asked = said.find("request_preambles");
        asked != said.end() && asked->second >= static_cast<std::int64_t>(protocol::min_preambles) &&
        asked->second <= static_cast<std::int64_t>(protocol::max_preambles))
      line.set_preambles(static_cast<std::size_t>(asked->second));
    device = protocol::Address::of_device(identity.manufacturer, identity.device_type,
                                          static_cast<std::uint32_t>(said["device_id"]));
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
    connect();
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

  // Reads what the variable's display depends on and no reply of this run
  // brought yet (a unit only when none of its unit variables is fresh);
  // true when something was read.
  bool read_display_dependencies(const std::string& name) {
    bool read_any = false;
    const auto& units = values.unit_variables(name);
    const bool unit_known =
        std::any_of(units.begin(), units.end(), [&](const std::string& unit) { return values.is_fresh(unit); });
    for (const auto& other : values.display_dependencies(name)) {
      if (values.is_fresh(other) || !routes.read_route(other)) continue;
      if (contains(units, other) && unit_known) continue;
      try {
        read(other);
        read_any = true;
      } catch (const SessionError&) {
        // Shown as far as the host knows it: without the unit it lacks.
      }
    }
    return read_any;
  }

  // What the device answered: the code's text and the code (once, where the
  // command lists no text for it).
  static std::string said(const ExchangeResult& result) {
    const auto code = "response code " + std::to_string(result.response_code);
    return result.response_text == code ? code : result.response_text + " (" + code + ")";
  }

  // Reads the variables that this run has not read yet by the fewest
  // commands: again and again the command (and element) whose reply carries
  // most of those still missing. A variable that a reply did not bring (the
  // device refused the command, or sent no data) is asked for by its other
  // commands; one fails when none is left, or when its exchange failed on
  // the line (a device that does not answer is not asked again and again).
  std::map<std::string, std::string> upload(const std::vector<std::string>& names,
                                            const std::function<void(std::size_t, std::size_t)>& progress) {
    std::map<std::string, std::string> failed;
    std::vector<std::string> open;
    for (const auto& name : names) {
      if (contains(open, name)) continue;
      try {
        values.variable(name);
      } catch (const SessionError& e) {
        failed.emplace(name, e.what());
        continue;
      }
      if (!routes.read_route(name))
        failed.emplace(name, "no command of the device reads it" + problems_note());
      else
        open.push_back(name);
    }
    const auto report = [&] {
      if (progress) progress(names.size() - open.size(), names.size());
    };
    if (!open.empty()) connect();
    using Key = std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>;
    std::set<Key> tried;
    std::map<std::string, std::string> not_brought;  // why the last reply meant to bring it did not
    for (;;) {
      std::erase_if(open, [&](const std::string& name) { return values.is_fresh(name); });
      report();
      if (open.empty()) break;
      std::map<Key, std::pair<Route, std::vector<std::string>>> carriers;
      for (const auto& name : open)
        for (const auto& route : routes.read_routes(name)) {
          const Key key{route.command, route.transaction, route.selector, route.selector_value};
          if (tried.count(key)) continue;
          auto& [held, carried] = carriers.try_emplace(key, route, std::vector<std::string>{}).first->second;
          if (!contains(carried, name)) carried.push_back(name);
        }
      for (const auto& name : open)
        if (std::none_of(carriers.begin(), carriers.end(),
                         [&](const auto& carrier) { return contains(carrier.second.second, name); }))
          failed.emplace(name, not_brought[name]);
      std::erase_if(open, [&](const std::string& name) { return failed.count(name) > 0; });
      if (open.empty()) {
        report();
        break;
      }
      // Most carried; then the route that reading the first of them would take.
      const Route* first_choice = routes.read_route(open.front());
      const std::pair<Route, std::vector<std::string>>* best = nullptr;
      for (const auto& [key, entry] : carriers) {
        const bool preferred = first_choice && entry.first.command == first_choice->command &&
                               entry.first.transaction == first_choice->transaction &&
                               entry.first.selector == first_choice->selector &&
                               entry.first.selector_value == first_choice->selector_value;
        if (!best || entry.second.size() > best->second.size() ||
            (entry.second.size() == best->second.size() && preferred))
          best = &entry;
      }
      const auto& route = best->first;
      tried.insert(Key{route.command, route.transaction, route.selector, route.selector_value});
      try {
        const auto result = perform_route(route, {}, {});
        for (const auto& name : best->second)
          if (!values.is_fresh(name))
            not_brought[name] = routes.where(route.command) + ": " + said(result) + ": the device sent no value";
      } catch (const SessionError& e) {
        for (const auto& name : best->second) failed.emplace(name, e.what());
      }
      std::erase_if(open, [&](const std::string& name) { return failed.count(name) > 0; });
    }
    // A later reply may have brought what an earlier one did not.
    std::erase_if(failed, [&](const auto& entry) { return values.is_fresh(entry.first); });
    return failed;
  }

  std::vector<ExchangeResult> write(const std::string& name, std::string_view text) {
    values.variable(name);
    const auto attributes_now = values.attributes(name);
    const auto type_desc = attributes_now->TypeSpec();
    if (!type_desc) throw SessionError(name + ": no type");
    const host::Value value = parse_value(name, *type_desc, text);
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

  // What the device changed along with the written variable: the dependents
  // of every refresh relation that the variable triggers, and values whose
  // unit it is. Each distinct read goes once; what a reply since the write
  // brought is not read again.
  void read_back_after_writing(const std::string& written, std::vector<ExchangeResult>& results) {
    const auto since = results.front().exchange;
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
      if (variable_now && !variable_now->Value().is_empty() && contains(values.unit_variables(ref->Name()), written))
        add(ref->Name());
    }
    std::set<std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>> done;
    for (const auto& name : stale) {
      const auto fresh = values.freshness(name);
      if (fresh.source == Freshness::Source::device && fresh.exchange >= since) continue;  // a reply since brought it
      const Route* route = routes.read_route(name);
      if (!route) continue;  // only write commands carry it: nothing to read it by
      if (!done.emplace(route->command, route->transaction, route->selector, route->selector_value).second) continue;
      try {
        results.push_back(perform_route(*route, {}, {}));
      } catch (const SessionError& e) {
        throw SessionError(written + " was written, but reading back " + name + " failed: " + e.what());
      }
    }
  }

  ServerConnection server;
  SessionOptions options;
  hostlib::Model model;
  CommandRoutes routes;
  HostValues values;
  DeviceLine line;
  DeviceIdentity identity;
  std::optional<protocol::Address> device;
  // The element that a method's exchange going on selects.
  std::optional<Selection> method_selection;
  MethodHost methods;  // last: its runtime reaches into the parts above
};

DeviceSession::DeviceSession(ServerConnection server, std::shared_ptr<protocol::Transport> transport,
                             SessionOptions options)
    : impl_(std::make_shared<Impl>(std::move(server), std::move(transport), std::move(options))) {}

void DeviceSession::connect() { impl_->connect(); }

const DeviceIdentity& DeviceSession::expected_identity() const { return impl_->identity; }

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

std::vector<std::string> DeviceSession::layout_problems() { return impl_->routes.layout_problems(); }

std::uint64_t DeviceSession::exchanges() const { return impl_->line.exchanges(); }

std::uint64_t DeviceSession::line_bytes() const { return impl_->line.bytes(); }

std::size_t DeviceSession::preambles() const { return impl_->line.preambles(); }

}  // namespace tolvis::session
