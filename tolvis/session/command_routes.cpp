#include "tolvis/session/command_routes.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "host/create.h"
#include "tolvis/session/session_error.h"

namespace tolvis::session {

namespace {

namespace hostlib = platform::hostlib;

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

// The host describes commands on its own account (to learn their numbers,
// their index variables, which of them carry a variable); what the server
// logs about unresolved elements meanwhile is dropped again, so that the log
// tells what the user's own requests met.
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

}  // namespace

CommandRoutes::CommandRoutes(const hostlib::Model& model) : model_(model) {}

host::Ptr<host::IDDVariable> CommandRoutes::variable(const std::string& name) {
  const auto item = model_.kernel->find_built(name, host::kind_variable);
  auto found = item ? item->AsVariable() : nullptr;
  if (!found) throw SessionError("unknown variable '" + name + "'");
  return found;
}

const std::vector<CommandEntry>& CommandRoutes::commands() {
  if (commands_.empty()) {
    QuietLog quiet(model_.component_model->error_log);
    for (const auto& item : model_.component_model->item_table->items) {
      const auto ref = item->ItemRef();
      if (!ref || ref->Kind() != host::kind_command) continue;
      auto command = host::create<host::IDDHartCommand>();
      model_.kernel->data_model()->ComputeCmdAttrs(model_.kernel, model_.component_model, ref->Name(), command);
      commands_.push_back({command->Number(), ref->Name(), command->Operation()});
    }
  }
  return commands_;
}

const CommandEntry& CommandRoutes::entry(std::int32_t number) {
  for (const auto& e : commands())
    if (e.number == number) return e;
  throw SessionError("the device description has no command " + std::to_string(number));
}

std::string CommandRoutes::where(std::int32_t number) {
  return "command " + std::to_string(number) + " (" + entry(number).name + ")";
}

host::Ptr<host::IDDHartCommand> CommandRoutes::describe(std::int32_t number) {
  auto command = host::create<host::IDDHartCommand>();
  model_.kernel->data_model()->ComputeCmdAttrs(model_.kernel, model_.component_model, entry(number).name, command);
  return command;
}

Described CommandRoutes::lay_out(std::int32_t number) {
  Described described{describe(number), {}};
  try {
    described.layout = tolvis::codec::layout_of(*described.command, tolvis::codec::kernel_types(model_.kernel));
  } catch (const tolvis::codec::LayoutError& e) {
    throw SessionError(where(number) + ": " + e.what());
  }
  return described;
}

const std::vector<std::string>& CommandRoutes::selectors_of(std::int32_t number) {
  auto [it, added] = selectors_.try_emplace(number);
  if (!added) return it->second;
  QuietLog quiet(model_.component_model->error_log);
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

std::vector<std::int32_t> CommandRoutes::index_values(const std::string& index_variable) {
  std::vector<std::int32_t> values;
  const auto type_desc = variable(index_variable)->TypeSpec();
  const auto list = type_desc ? type_desc->IndexValues() : nullptr;
  for (std::int32_t i = 0; list && i < list->Count(); ++i)
    if (const auto v = list->Item(i); v.is_integer()) values.push_back(static_cast<std::int32_t>(v.to_integer()));
  return values;
}

void CommandRoutes::check_selector(std::int32_t number, const std::string& index_variable, const host::Value& value) {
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

tolvis::codec::TransactionLayout CommandRoutes::pick(const tolvis::codec::CommandLayout& layout,
                                                     std::int32_t transaction, const std::string& place) {
  if (const auto* exact = layout.transaction(transaction)) return *exact;
  if (transaction <= 0 && !layout.transactions.empty())
    return *std::min_element(layout.transactions.begin(), layout.transactions.end(),
                             [](const auto& a, const auto& b) { return a.number < b.number; });
  std::string numbers;
  for (const auto& t : layout.transactions) numbers += (numbers.empty() ? "" : ", ") + std::to_string(t.number);
  throw SessionError(place + " has no transaction " + std::to_string(transaction) + " (it has " + numbers + ")");
}

void CommandRoutes::add_routes(const tolvis::codec::CommandLayout& layout, const CommandEntry& command,
                               const std::string& index_variable, std::int32_t index_value, std::size_t order) {
  if (layout.transactions.empty()) return;
  const auto& first = *std::min_element(layout.transactions.begin(), layout.transactions.end(),
                                        [](const auto& a, const auto& b) { return a.number < b.number; });
  const auto in_place_of = [](const tolvis::codec::FrameLayout& frame, const tolvis::codec::FieldLayout& field) {
    for (const auto& f : frame.fields)
      if (f.offset == field.offset && !f.is_constant()) return f.variable;
    return field.variable;
  };
  for (const auto& t : layout.transactions) {
    // The device answers by the index, whichever transaction the host has in
    // mind: another transaction fits only where its frames have the first
    // one's sizes.
    if (t.reply.size == first.reply.size)
      for (const auto& field : t.reply.fields)
        if (!field.is_constant())
          routes_.readers[field.variable].push_back({command.number, t.number, command.operation, index_variable,
                                                     index_value, in_place_of(first.reply, field), order});
    if (t.request.size == first.request.size)
      for (const auto& field : t.request.fields)
        if (!field.is_constant() && !field.info && !field.index)
          routes_.writers[field.variable].push_back({command.number, t.number, command.operation, index_variable,
                                                     index_value, in_place_of(first.request, field), order});
  }
}

const CommandRoutes::Routes& CommandRoutes::routes() {
  if (routes_known_) return routes_;
  QuietLog quiet(model_.component_model->error_log);
  std::size_t order = 0;
  for (const auto& command : commands()) {
    const auto& selecting = selectors_of(command.number);
    if (selecting.empty()) {
      try {
        add_routes(lay_out(command.number).layout, command, {}, 0, order);
      } catch (const SessionError& e) {
        layout_problems_.push_back(e.what());
      }
      ++order;
      continue;
    }
    const std::string& index_variable = selecting.front();
    ValueRestorer restore(variable(index_variable));
    for (const auto index : index_values(index_variable)) {
      variable(index_variable)->SetValue(host::Value(index));
      try {
        add_routes(lay_out(command.number).layout, command, index_variable, index, order);
      } catch (const SessionError& e) {
        layout_problems_.push_back(std::string(e.what()) + " (at " + index_variable + " = " + std::to_string(index) +
                                   ")");
      }
    }
    ++order;
  }
  routes_known_ = true;
  return routes_;
}

const std::vector<std::string>& CommandRoutes::layout_problems() {
  routes();
  return layout_problems_;
}

namespace {

// Reads go by READ commands only (another kind would change the device);
// writes by WRITE commands first, then by commands of the COMMAND kind.
// Then: the preferred selection, a command that needs no index, a
// transaction that carries the variable in the place of the variable most
// like it, the command registered first.
const Route* best_route(const std::vector<Route>* candidates, const std::string& wanted, bool for_write,
                        const Selection* preferred) {
  if (!candidates) return nullptr;
  const Route* best = nullptr;
  auto rank = [&](const Route& r) {
    const int kind = for_write ? (r.operation == host::operation_write ? 0 : 1) : 0;
    const int chosen =
        preferred && r.selector == preferred->index_variable && r.selector_value == preferred->value ? 0 : 1;
    return std::make_tuple(kind, chosen, r.selector.empty() ? 0 : 1,
                           -static_cast<long>(common_prefix(r.in_place_of, wanted)), r.order);
  };
  for (const auto& route : *candidates) {
    const bool usable = for_write ? route.operation != host::operation_read : route.operation == host::operation_read;
    if (usable && (!best || rank(route) < rank(*best))) best = &route;
  }
  return best;
}

}  // namespace

const Route* CommandRoutes::read_route(const std::string& name, const Selection* preferred) {
  const auto& known = routes().readers;
  const auto it = known.find(name);
  return best_route(it == known.end() ? nullptr : &it->second, name, false, preferred);
}

std::vector<Route> CommandRoutes::read_routes(const std::string& name) {
  std::vector<Route> out;
  const auto& known = routes().readers;
  if (const auto it = known.find(name); it != known.end())
    for (const auto& route : it->second)
      if (route.operation == host::operation_read) out.push_back(route);
  return out;
}

const Route* CommandRoutes::write_route(const std::string& name) {
  const auto& known = routes().writers;
  const auto it = known.find(name);
  return best_route(it == known.end() ? nullptr : &it->second, name, true, nullptr);
}

}  // namespace tolvis::session
