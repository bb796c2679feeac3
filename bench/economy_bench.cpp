// Wire economy: what each user action costs on a 1200 bit/s HART line, and
// the least that the command descriptions allow for it.
//
// For each action a fresh session talks to the in-process simulated
// transmitter; the line's exchanges and bytes are counted. The minimum is
// computed from the descriptions: the identification, the writes and method
// sends the action consists of, and for the values it needs the fewest READ
// commands (each at one element index) whose replies carry them all (a
// greedy cover of the needs by every READ command's reply layout at every
// element index). Its bytes are
// the frames' sizes by those layouts, with the preambles the device asks for
// (requests) and uses (replies). `ratio` = exchanges / minimum; 1.00 is the
// goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/hostlib/recorder.h"
#include "sim/in_process_transport.h"
#include "sim/transmitter.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/session/command_routes.h"
#include "tolvis/session/device_session.h"

namespace {

namespace session = tolvis::session;
namespace hostlib = platform::hostlib;

// What an action needs: values (each satisfied by any of its alternatives,
// e.g. either variable that reports the pressure unit), and exchanges it
// consists of whatever the host knows (writes, a method's own sends).
struct Needs {
  std::vector<std::vector<std::string>> inputs;  // values the fixed exchanges' requests carry: known before them
  std::vector<std::vector<std::string>> values;
  struct Fixed {
    std::int32_t command;
    std::int32_t element;  // the index the command selects; -1 for none
  };
  std::vector<Fixed> fixed;
};

struct Cost {
  double exchanges = 0;
  double bytes = 0;
};

constexpr std::size_t frame_overhead = 1 + 5 + 1 + 1 + 1;  // delimiter, long address, command, count, check
constexpr std::size_t short_overhead = 1 + 1 + 1 + 1 + 1;  // the same with a polling address

class Economy {
 public:
  Economy() { reset(); }

  void reset() {
    device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    s = std::make_unique<session::DeviceSession>(session::connect_server(session::default_server_file()),
                                                 sim::in_process_transport(device));
  }

  // The minimum: identification, the fixed exchanges, and a cover of the
  // needed values by READ commands. The description's own layouts give the
  // frame sizes.
  Cost minimum(const Needs& needs) {
    session::CommandRoutes routes(s->model());
    const std::size_t request_preambles = device->state().request_preambles;
    const std::size_t reply_preambles = device->state().response_preambles;
    Cost cost;
    std::set<std::string> known;  // what the replies counted so far bring
    const auto add = [&](std::int32_t command, std::int32_t element, std::int32_t transaction) {
      const auto selectors = routes.selectors_of(command);
      if (!selectors.empty() && element >= 0) {
        auto variable = s->model().component_model->item_table->find(selectors.front(), host::kind_variable);
        variable->AsVariable()->SetValue(host::Value(element));
      }
      const auto layout = routes.lay_out(command).layout;
      const auto t = session::CommandRoutes::pick(layout, transaction, routes.where(command));
      const std::size_t overhead = command == 0 ? short_overhead : frame_overhead;
      for (const auto& field : t.reply.fields) known.insert(field.variable);
      cost.exchanges += 1;
      cost.bytes += request_preambles + overhead + t.request.size + reply_preambles + overhead + t.reply.size;
    };
    add(0, -1, 0);
    cover(routes, needs.inputs, known, add);
    for (const auto& f : needs.fixed) add(f.command, f.element, 0);
    cover(routes, needs.values, known, add);
    return cost;
  }

  // Adds the fewest READ commands (greedily) whose replies bring every need
  // that `known` does not hold yet.
  template <class Add>
  void cover(session::CommandRoutes& routes, const std::vector<std::vector<std::string>>& needs,
             const std::set<std::string>& known, const Add& add) {
    // Every READ route, with what its reply carries.
    struct Candidate {
      std::int32_t command, transaction, element;
      std::set<std::string> carries;
    };
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, Candidate> candidates;
    for (const auto& need : needs)
      for (const auto& name : need)
        for (const auto& found : routes.read_routes(name)) {
          const auto* route = &found;
          // Every variable that the same reply carries.
          const auto key =
              std::make_tuple(route->command, route->transaction, route->selector.empty() ? -1 : route->selector_value);
          if (candidates.count(key)) continue;
          Candidate c{route->command, route->transaction, std::get<2>(key), {}};
          if (!route->selector.empty())
            s->model()
                .component_model->item_table->find(route->selector, host::kind_variable)
                ->AsVariable()
                ->SetValue(host::Value(route->selector_value));
          const auto layout = routes.lay_out(route->command).layout;
          const auto chosen = session::CommandRoutes::pick(layout, route->transaction, "");
          for (const auto& field : chosen.reply.fields) c.carries.insert(field.variable);
          candidates.emplace(key, std::move(c));
        }
    std::vector<std::vector<std::string>> open;
    for (const auto& need : needs)
      if (std::none_of(need.begin(), need.end(), [&](const std::string& n) { return known.count(n) > 0; }))
        open.push_back(need);
    while (!open.empty()) {
      const Candidate* best = nullptr;
      std::size_t best_count = 0;
      for (const auto& [key, c] : candidates) {
        std::size_t count = 0;
        for (const auto& need : open)
          if (std::any_of(need.begin(), need.end(), [&](const std::string& n) { return c.carries.count(n) > 0; }))
            ++count;
        if (count > best_count) best = &c, best_count = count;
      }
      if (!best) break;  // what no READ command carries is not counted
      add(best->command, best->element, best->transaction);
      std::erase_if(open, [&](const std::vector<std::string>& need) {
        return std::any_of(need.begin(), need.end(), [&](const std::string& n) { return best->carries.count(n) > 0; });
      });
    }
  }

  // The variable and what its display depends on (its unit by any of the
  // variables that report it).
  void add_shown(Needs& needs, const std::string& name) {
    needs.values.push_back({name});
    const auto units = values_of_unit(name);
    for (const auto& other : display_lookups(name))
      if (std::find(units.begin(), units.end(), other) == units.end()) needs.values.push_back({other});
    if (!units.empty()) needs.values.push_back(units);
  }

  std::vector<std::string> values_of_unit(const std::string& name) {
    session::HostValues values(s->model(), session::Language::en);
    return values.unit_variables(name);
  }
  std::vector<std::string> display_lookups(const std::string& name) {
    session::HostValues values(s->model(), session::Language::en);
    return values.display_dependencies(name);
  }

  std::shared_ptr<sim::Transmitter> device;
  std::unique_ptr<session::DeviceSession> s;
};

void report(benchmark::State& state, const Cost& made, const Cost& least) {
  state.counters["exchanges"] = made.exchanges;
  state.counters["bytes"] = made.bytes;
  state.counters["wire_s"] = protocol::wire_seconds(static_cast<std::size_t>(made.bytes));
  state.counters["min_exchanges"] = least.exchanges;
  state.counters["min_bytes"] = least.bytes;
  state.counters["min_wire_s"] = protocol::wire_seconds(static_cast<std::size_t>(least.bytes));
  state.counters["ratio"] = made.exchanges / least.exchanges;
}

Cost measured(const Economy& e) {
  return {static_cast<double>(e.s->exchanges()), static_cast<double>(e.s->line_bytes())};
}

std::vector<std::string> shown_variables(const hostlib::Model& model, const std::string& menu,
                                         std::set<std::string>& menus) {
  std::vector<std::string> out;
  if (!menus.insert(menu).second) return out;
  for (const auto& entry : tolvis::cli::view_of_menu(model, menu, session::Language::en).entries) {
    if (entry.kind == tolvis::cli::MenuEntryView::Kind::menu)
      for (auto& name : shown_variables(model, entry.name, menus)) out.push_back(std::move(name));
    if (entry.kind == tolvis::cli::MenuEntryView::Kind::variable &&
        tolvis::cli::is_readable(tolvis::cli::variable_named(model, entry.name)))
      out.push_back(entry.name);
  }
  return out;
}

void BM_EconomyReadOne(benchmark::State& state) {
  Economy e;
  Cost made, least;
  for (auto _ : state) {
    e.reset();
    e.s->read_for_display("measured_parameter");
    made = measured(e);
    Needs needs;
    e.add_shown(needs, "measured_parameter");
    least = e.minimum(needs);
  }
  report(state, made, least);
}
BENCHMARK(BM_EconomyReadOne)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EconomyRootMenu(benchmark::State& state) {
  Economy e;
  Cost made, least;
  for (auto _ : state) {
    e.reset();
    std::ostringstream out;
    e.s->upload(tolvis::cli::shown_variables(e.s->model(), "root_menu", session::Language::en));
    tolvis::cli::print_menu_tree(out, e.s->model(), "root_menu", session::Language::en, tolvis::cli::live_values(*e.s));
    made = measured(e);
    Needs needs;
    std::set<std::string> menus;
    for (const auto& name : shown_variables(e.s->model(), "root_menu", menus)) e.add_shown(needs, name);
    least = e.minimum(needs);
  }
  report(state, made, least);
}
BENCHMARK(BM_EconomyRootMenu)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EconomyUpload(benchmark::State& state) {
  Economy e;
  Cost made, least;
  for (auto _ : state) {
    e.reset();
    e.s->connect();
    const auto count = tolvis::cli::upload(*e.s);
    made = measured(e);
    Needs needs;
    const auto menu = e.s->server().kernel_information->StdMenuEntry(tolvis::cli::upload_menu_entry);
    for (const auto& entry : tolvis::cli::view_of_menu(e.s->model(), menu, session::Language::en).entries)
      if (entry.kind == tolvis::cli::MenuEntryView::Kind::variable &&
          tolvis::cli::is_readable(tolvis::cli::variable_named(e.s->model(), entry.name)))
        needs.values.push_back({entry.name});
    least = e.minimum(needs);
    state.counters["values"] = static_cast<double>(count);
  }
  report(state, made, least);
}
BENCHMARK(BM_EconomyUpload)->Iterations(3)->Unit(benchmark::kMillisecond);

// Writing the pressure unit: the write, what its request carries beside the
// unit (known only from the device), and the refresh relation's dependents.
void BM_EconomyWriteUnit(benchmark::State& state) {
  Economy e;
  Cost made, least;
  for (auto _ : state) {
    e.reset();
    e.s->connect();
    e.s->write("pressure_unit_edit", "mbar");
    made = measured(e);
    session::CommandRoutes routes(e.s->model());
    const auto* route = routes.write_route("pressure_unit_edit");
    Needs needs;
    needs.fixed.push_back({route->command, route->selector.empty() ? -1 : route->selector_value});
    e.s->model()
        .component_model->item_table->find(route->selector, host::kind_variable)
        ->AsVariable()
        ->SetValue(host::Value(route->selector_value));
    const auto t = session::CommandRoutes::pick(routes.lay_out(route->command).layout, route->transaction, "");
    std::set<std::string> echoed;
    for (const auto& field : t.reply.fields) echoed.insert(field.variable);
    for (const auto& field : t.request.fields)
      if (!field.is_constant() && !field.index && field.variable != "pressure_unit_edit")
        needs.inputs.push_back({field.variable});
    for (const auto& item : e.s->model().component_model->item_table->items) {
      const auto ref = item->ItemRef();
      if (!ref || ref->Kind() != host::kind_refresh_relation) continue;
      e.s->model().kernel->ensure_built(item);
      const auto relation = item->AsRefreshRelation();
      bool triggered = false;
      for (std::int32_t i = 0; i < relation->Triggers()->Count(); ++i)
        triggered = triggered || relation->Triggers()->Item(i)->Name() == "pressure_unit_edit";
      if (!triggered) continue;
      for (std::int32_t i = 0; i < relation->Dependents()->Count(); ++i)
        if (const auto name = relation->Dependents()->Item(i)->Name(); !echoed.count(name))
          needs.values.push_back({name});
    }
    least = e.minimum(needs);
  }
  report(state, made, least);
}
BENCHMARK(BM_EconomyWriteUnit)->Iterations(3)->Unit(benchmark::kMillisecond);

// Takes the applied pressure as the 4 mA value once, then aborts.
class TrimOnce final : public hostlib::MethodUi {
 public:
  hostlib::Answer ask(const hostlib::Dialog& dialog) override {
    if (dialog.kind != hostlib::Dialog::Kind::select) return hostlib::Answer::ok();
    return chosen_++ == 0 ? hostlib::Answer::choose(0) : hostlib::Answer::abort();
  }

 private:
  int chosen_ = 0;
};

// One pass of the 4 mA trim: the method's own sends (as its body makes
// them, recorded), and the values its prompt shows.
void BM_EconomyTrimPass(benchmark::State& state) {
  Economy e;
  Cost made, least;
  for (auto _ : state) {
    e.reset();
    TrimOnce user;
    Needs needs;
    {
      hostlib::RecordingScope recording;
      e.s->run_method("automatic_4mA", user);
      for (const auto& call : hostlib::recorder().calls())
        if (call.object_class == "MethodRuntime" && (call.operation == "Send" || call.operation == "SendCommandTrans"))
          needs.fixed.push_back({static_cast<std::int32_t>(call.arguments.at(0).to_integer()), -1});
    }
    made = measured(e);
    for (const auto& shown : {"measured_parameter"}) e.add_shown(needs, shown);
    // The prompt's value comes from the method's own command 1.
    needs.values.erase(needs.values.begin());
    least = e.minimum(needs);
  }
  report(state, made, least);
}
BENCHMARK(BM_EconomyTrimPass)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
