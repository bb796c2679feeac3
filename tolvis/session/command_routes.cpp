#include "tolvis/session/command_routes.h"

#include <algorithm>
#include <tuple>
#include <utility>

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

// The variables that a command's requests and replies name.
template <class Visit>
void each_data_item(const host::Ptr<host::IDDHartCommand>& command, Visit visit) {
  const auto transactions = command ? command->Transactions() : nullptr;
  for (std::int32_t t = 0; transactions && t < transactions->Count(); ++t) {
    const auto transaction = transactions->Item(t);
    for (const bool reply : {false, true}) {
      const auto list = reply ? transaction->Reply() : transaction->Request();
      for (std::int32_t i = 0; list && i < list->Count(); ++i)
        if (const auto item = list->Item(i)) visit(*item, reply);
    }
  }
}

// Adds the routes that one laid-out command (at one element) gives: where a
// transaction's frames have the first one's sizes to `fitting`, else to
// `other`.
template <class Carried>
void add_routes(const tolvis::codec::CommandLayout& layout, const Route& base, Carried& fitting, Carried& other) {
  if (layout.transactions.empty()) return;
  const auto& first = *std::min_element(layout.transactions.begin(), layout.transactions.end(),
                                        [](const auto& a, const auto& b) { return a.number < b.number; });
  const auto in_place_of = [](const tolvis::codec::FrameLayout& frame, const tolvis::codec::FieldLayout& field) {
    for (const auto& f : frame.fields)
      if (f.offset == field.offset && !f.is_constant()) return f.variable;
    return field.variable;
  };
  const auto route = [&](const tolvis::codec::TransactionLayout& t, std::string place) {
    Route r = base;
    r.transaction = t.number;
    r.in_place_of = std::move(place);
    return r;
  };
  for (const auto& t : layout.transactions) {
    // The device answers by the index, whichever transaction the host has in
    // mind: another transaction fits only where its frames have the first
    // one's sizes.
    auto& readers = (t.reply.size == first.reply.size ? fitting : other).readers;
    for (const auto& field : t.reply.fields)
      if (!field.is_constant()) readers[field.variable].push_back(route(t, in_place_of(first.reply, field)));
    auto& writers = (t.request.size == first.request.size ? fitting : other).writers;
    for (const auto& field : t.request.fields)
      if (!field.is_constant() && !field.info && !field.index)
        writers[field.variable].push_back(route(t, in_place_of(first.request, field)));
  }
}

// Reads go by READ commands only (another kind would change the device);
// writes by WRITE commands first, then by commands of the COMMAND kind.
// Then: the preferred selection, a command that needs no index, a
// transaction that carries the variable in the place of the variable most
// like it, the command registered first.
const Route* best_route(const std::vector<const Route*>& candidates, const std::string& wanted, bool for_write,
                        const Selection* preferred) {
  const Route* best = nullptr;
  auto rank = [&](const Route& r) {
    const int kind = for_write ? (r.operation == host::operation_write ? 0 : 1) : 0;
    const int chosen =
        preferred && r.selector == preferred->index_variable && r.selector_value == preferred->value ? 0 : 1;
    return std::make_tuple(kind, chosen, r.selector.empty() ? 0 : 1,
                           -static_cast<long>(common_prefix(r.in_place_of, wanted)), r.order);
  };
  for (const auto* route : candidates) {
    const bool usable = for_write ? route->operation != host::operation_read : route->operation == host::operation_read;
    if (usable && (!best || rank(*route) < rank(*best))) best = route;
  }
  return best;
}

}  // namespace

CommandRoutes::CommandRoutes(const hostlib::Model& model) : model_(model) {}

host::Ptr<host::IDDVariable> CommandRoutes::variable(const std::string& name) {
  const auto item = model_.kernel->find_built(name, host::kind_variable);
  auto found = item ? item->AsVariable() : nullptr;
  if (!found) throw SessionError("unknown variable '" + name + "'");
  return found;
}

host::Value CommandRoutes::value_now(const std::string& name) {
  const auto item = model_.kernel->find_built(name, host::kind_variable);
  const auto found = item ? item->AsVariable() : nullptr;
  return found ? found->Value() : host::Value();
}

std::shared_ptr<CommandRoutes::Built> CommandRoutes::built(const std::string& command_name) {
  auto& log = model_.component_model->error_log->messages;
  auto& kept = builds_[command_name];
  for (const auto& b : kept)
    if (std::all_of(b->followed.begin(), b->followed.end(),
                    [&](const auto& read) { return value_now(read.first) == read.second; })) {
      // What the build met unresolved is told again, as a new build would.
      log.insert(log.end(), b->logged.begin(), b->logged.end());
      return b;
    }
  const auto logged_before = log.size();
  auto fresh = model_.kernel->build_afresh(command_name, host::kind_command);
  auto b = std::make_shared<Built>();
  b->command = fresh.item ? fresh.item->AsCommand() : nullptr;
  for (const auto& name : fresh.looked_up) b->followed.emplace_back(name, value_now(name));
  b->arrays = std::move(fresh.arrays);
  b->logged.assign(log.begin() + static_cast<std::ptrdiff_t>(std::min(logged_before, log.size())), log.end());
  kept.push_back(b);
  return b;
}

CommandRoutes::Built& CommandRoutes::laid_out(Built& b) {
  if (!b.laid_out) {
    try {
      b.layout = tolvis::codec::layout_of(*b.command, tolvis::codec::kernel_types(model_.kernel));
    } catch (const tolvis::codec::LayoutError& e) {
      b.problem = e.what();
    }
    b.laid_out = true;
  }
  return b;
}

const std::vector<CommandEntry>& CommandRoutes::commands() {
  if (commands_.empty()) {
    QuietLog quiet(model_.component_model->error_log);
    for (const auto& item : model_.component_model->item_table->items) {
      const auto ref = item->ItemRef();
      if (!ref || ref->Kind() != host::kind_command) continue;
      const auto command = built(ref->Name())->command;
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
  const auto fresh = model_.kernel->build_afresh(entry(number).name, host::kind_command);
  return fresh.item ? fresh.item->AsCommand() : nullptr;
}

Described CommandRoutes::lay_out(std::int32_t number) {
  auto b = built(entry(number).name);
  laid_out(*b);
  if (!b->problem.empty()) throw SessionError(where(number) + ": " + b->problem);
  return {b->command, b->layout};
}

const std::vector<std::string>& CommandRoutes::selectors_of(std::int32_t number) {
  const auto [it, added] = selectors_.try_emplace(number);
  auto& selectors = it->second;  // clang before 16 lets no lambda capture a structured binding
  if (!added) return selectors;
  QuietLog quiet(model_.component_model->error_log);
  each_data_item(built(entry(number).name)->command, [&](host::IDDDataItem& item, bool reply) {
    const auto ref = item.ItemRef();
    if (!reply && item.IndexFlag() && ref && !contains(selectors, ref->Name())) selectors.push_back(ref->Name());
  });
  return selectors;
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

std::vector<CommandRoutes::Element>& CommandRoutes::elements() {
  if (elements_known_) return elements_;
  const auto add = [&](std::size_t command, const std::string& selector, std::int32_t value) {
    auto& element = elements_.emplace_back();
    element.command = command;
    element.selector = selector;
    element.selector_value = value;
  };
  for (std::size_t c = 0; c < commands().size(); ++c) {
    const auto& selecting = selectors_of(commands_[c].number);
    if (selecting.empty()) add(c, {}, 0);
    for (const auto index : selecting.empty() ? std::vector<std::int32_t>{} : index_values(selecting.front()))
      add(c, selecting.front(), index);
  }
  elements_known_ = true;
  return elements_;
}

template <class Act>
void CommandRoutes::at(const Element& element, Act act) {
  if (element.selector.empty()) return act();
  struct Restore {
    host::Ptr<host::IDDVariable> selector;
    host::Value saved;
    ~Restore() { selector->SetValue(saved); }
  } restore{variable(element.selector), {}};
  restore.saved = restore.selector->Value();
  restore.selector->SetValue(host::Value(element.selector_value));
  act();
}

std::string CommandRoutes::element_of(const std::string& array, std::int32_t index) {
  const auto item = model_.kernel->find_built(array, host::kind_array);
  const auto elements = item && item->AsArray() ? item->AsArray()->Elements() : nullptr;
  for (std::int32_t i = 0; elements && i < elements->Count(); ++i)
    if (const auto element = elements->Item(i); element && element->ElementIndex() == index)
      if (const auto ref = element->ItemRef()) return ref->Name();
  return {};
}

bool CommandRoutes::may_carry(const Element& element, const std::string& name) {
  if (element.scanned)
    return element.fitting.readers.count(name) > 0 || element.fitting.writers.count(name) > 0 ||
           element.other.readers.count(name) > 0 || element.other.writers.count(name) > 0;
  // Any build of the command names what all its elements carry (and the
  // element it was built at, which costs no more than a layout); an element
  // not built adds what its index selects in the arrays that the server
  // consulted.
  QuietLog quiet(model_.component_model->error_log);
  const auto& command = commands_[element.command];
  const auto& kept = builds_[command.name];
  const auto any = kept.empty() ? built(command.name) : kept.front();
  bool named = false;
  each_data_item(any->command, [&](host::IDDDataItem& item, bool) {
    const auto ref = item.ItemRef();
    named = named || (ref && ref->Name() == name);
  });
  if (named || element.selector.empty()) return named;
  return std::any_of(any->arrays.begin(), any->arrays.end(),
                     [&](const std::string& array) { return element_of(array, element.selector_value) == name; });
}

CommandRoutes::Element& CommandRoutes::scanned(Element& element) {
  if (element.scanned) return element;
  QuietLog quiet(model_.component_model->error_log);
  const auto& command = commands_[element.command];
  at(element, [&] {
    const auto b = built(command.name);
    laid_out(*b);
    if (b->problem.empty()) {
      const Route base{command.number, 0, command.operation, element.selector, element.selector_value, {},
                       element.command};
      add_routes(b->layout, base, element.fitting, element.other);
    } else {
      element.problem = where(command.number) + ": " + b->problem;
      if (!element.selector.empty())
        element.problem += " (at " + element.selector + " = " + std::to_string(element.selector_value) + ")";
    }
  });
  element.scanned = true;
  return element;
}

template <class Take>
std::vector<const Route*> CommandRoutes::candidates(const std::string& name, bool in_reply, Take take,
                                                    bool every_transaction) {
  std::vector<const Route*> found;
  for (auto& element : elements()) {
    if (!take(commands_[element.command], element) || !may_carry(element, name)) continue;
    const auto add = [&](const Carried& carried) {
      const auto& routes = in_reply ? carried.readers : carried.writers;
      if (const auto it = routes.find(name); it != routes.end())
        for (const auto& route : it->second) found.push_back(&route);
    };
    add(scanned(element).fitting);
    if (every_transaction) add(element.other);
  }
  return found;
}

const Route* CommandRoutes::read_route(const std::string& name, const Selection* preferred) {
  // In the order of the ranking: the preferred element, the commands
  // without an index, the elements of the others; each looked at only when
  // the one before carries nothing.
  const auto reading = [](const CommandEntry& c) { return c.operation == host::operation_read; };
  if (preferred)
    if (const auto* best = best_route(candidates(name, true,
                                                 [&](const CommandEntry& c, const Element& e) {
                                                   return reading(c) && e.selector == preferred->index_variable &&
                                                          e.selector_value == preferred->value;
                                                 }),
                                      name, false, preferred))
      return best;
  for (const bool indexed : {false, true})
    if (const auto* best = best_route(
            candidates(name, true,
                       [&](const CommandEntry& c, const Element& e) { return reading(c) && e.selector.empty() != indexed; }),
            name, false, preferred))
      return best;
  return nullptr;
}

std::vector<Route> CommandRoutes::read_routes(const std::string& name) {
  std::vector<Route> out;
  for (const auto* route :
       candidates(name, true, [](const CommandEntry& c, const Element&) { return c.operation == host::operation_read; }))
    out.push_back(*route);
  return out;
}

const Route* CommandRoutes::write_route(const std::string& name) {
  for (const bool writing : {true, false})
    for (const bool indexed : {false, true})
      if (const auto* best = best_route(candidates(name, false,
                                                   [&](const CommandEntry& c, const Element& e) {
                                                     return c.operation != host::operation_read &&
                                                            (c.operation == host::operation_write) == writing &&
                                                            e.selector.empty() != indexed;
                                                   }),
                                        name, true, nullptr))
        return best;
  return nullptr;
}

std::vector<Route> CommandRoutes::all_routes(const std::string& name, bool in_reply) {
  std::vector<Route> out;
  for (const auto* route :
       candidates(name, in_reply, [](const CommandEntry&, const Element&) { return true; }, true))
    out.push_back(*route);
  return out;
}

std::vector<std::string> CommandRoutes::layout_problems() {
  std::vector<std::string> problems;
  for (auto& element : elements())
    if (const auto& problem = scanned(element).problem; !problem.empty()) problems.push_back(problem);
  return problems;
}

}  // namespace tolvis::session
