#include "tolvis/session/read_plan.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "host/relations.h"

namespace tolvis::session {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> names_in(const host::Ptr<host::IDDRelationItemList>& list) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; list && i < list->Count(); ++i)
    if (const auto ref = list->Item(i)) names.push_back(ref->Name());
  return names;
}

}  // namespace

std::string said(const ExchangeResult& result) {
  const auto code = "response code " + std::to_string(result.response_code);
  return result.response_text == code ? code : result.response_text + " (" + code + ")";
}

std::map<std::string, std::string> upload_by_fewest_commands(ReadParts parts, const std::vector<std::string>& names,
                                                             const std::function<void(std::size_t, std::size_t)>& progress) {
  auto& values = parts.values;
  auto& routes = parts.routes;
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
      failed.emplace(name, "no command of the device reads it" + parts.problems_note());
    else
      open.push_back(name);
  }
  const auto report = [&] {
    if (progress) progress(names.size() - open.size(), names.size());
  };
  if (!open.empty()) parts.connect();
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
      const auto result = parts.perform(route);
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

// What the device changed along with the written variable: the dependents
// of every refresh relation that the variable triggers, and values whose
// unit it is. Each distinct read goes once; what a reply since the write
// brought is not read again.
void read_back_after_writing(ReadParts parts, const std::string& written, std::vector<ExchangeResult>& results) {
  auto& values = parts.values;
  auto& routes = parts.routes;
  const auto& model = parts.model;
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
      results.push_back(parts.perform(*route));
    } catch (const SessionError& e) {
      throw SessionError(written + " was written, but reading back " + name + " failed: " + e.what());
    }
  }
}

// Reads what the variable's display depends on and no reply of this run
// brought yet (a unit only when none of its unit variables is fresh);
// true when something was read.
bool read_display_dependencies(ReadParts parts, const std::string& name) {
  auto& values = parts.values;
  auto& routes = parts.routes;
  bool read_any = false;
  const auto& units = values.unit_variables(name);
  const bool unit_known =
      std::any_of(units.begin(), units.end(), [&](const std::string& unit) { return values.is_fresh(unit); });
  for (const auto& other : values.display_dependencies(name)) {
    // A unit already known is skipped before its route is looked up: no
    // command is described for nothing.
    if (values.is_fresh(other) || (contains(units, other) && unit_known) || !routes.read_route(other)) continue;
    try {
      parts.read(other);
      read_any = true;
    } catch (const SessionError&) {
      // Shown as far as the host knows it: without the unit it lacks.
    }
  }
  return read_any;
}

}  // namespace tolvis::session
