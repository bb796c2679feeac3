#include "tolvis/session/host_values.h"

#include <algorithm>
#include <utility>

#include "tolvis/session/session_error.h"
#include "tolvis/session/value_text.h"

namespace tolvis::session {

namespace {

namespace hostlib = platform::hostlib;

constexpr const char* no_value_text = "(no value)";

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

HostValues::HostValues(const hostlib::Model& model, Language language) : model_(model), language_(language) {}

host::Ptr<host::IDDVariable> HostValues::variable(const std::string& name) {
  const auto item = model_.kernel->find_built(name, host::kind_variable);
  auto found = item ? item->AsVariable() : nullptr;
  if (!found) throw SessionError("unknown variable '" + name + "'");
  return found;
}

host::Value HostValues::value(const std::string& name) { return variable(name)->Value(); }

void HostValues::store_reply(const std::vector<tolvis::codec::FieldValue>& values, std::uint64_t exchange,
                             std::int32_t command) {
  // A reply's second field is its device status byte.
  std::optional<std::uint8_t> status;
  if (values.size() >= 2 && values[1].value.is_integer())
    status = static_cast<std::uint8_t>(values[1].value.to_integer());
  for (const auto& [name, value] : values) {
    variable(name)->SetValue(value);
    stored_at_[name] = ++stores_;
    freshness_[name] = {Freshness::Source::device, exchange, command, status};
  }
}

void HostValues::store_own(const std::string& name, const host::Value& value) {
  variable(name)->SetValue(value);
  stored_at_[name] = ++stores_;
  freshness_[name] = {Freshness::Source::host, 0, -1};
}

void HostValues::mark_stale(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto& f = freshness_[name];
    if (f.source == Freshness::Source::device) f.source = Freshness::Source::stale;
  }
}

void HostValues::mark_all_stale() {
  for (auto& [name, f] : freshness_)
    if (f.source == Freshness::Source::device) f.source = Freshness::Source::stale;
}

Freshness HostValues::freshness(const std::string& name) const {
  const auto it = freshness_.find(name);
  return it == freshness_.end() ? Freshness{} : it->second;
}

bool HostValues::is_fresh(const std::string& name) const {
  const auto source = freshness(name).source;
  return source == Freshness::Source::device || source == Freshness::Source::host;
}

host::Ptr<host::IDDVariable> HostValues::attributes(const std::string& name) {
  variable(name);
  return model_.kernel->build_afresh(name, host::kind_variable).item->AsVariable();
}

std::vector<std::string> HostValues::display_dependencies(const std::string& name) {
  variable(name);
  const auto built = model_.kernel->build_afresh(name, host::kind_variable);
  const auto fresh = built.item->AsVariable();
  std::vector<std::string> out;
  for (const auto& other : built.looked_up)
    if (other != name && !contains(out, other)) out.push_back(other);
  if (fresh->ConstantUnit().empty())
    for (const auto& unit : unit_variables(name))
      if (!contains(out, unit)) out.push_back(unit);
  return out;
}

const std::vector<std::string>& HostValues::unit_variables(const std::string& name) {
  auto [it, added] = units_.try_emplace(name);
  if (!added) return it->second;
  auto& found = it->second;
  const auto add = [&](const std::string& unit) {
    if (!contains(found, unit)) found.push_back(unit);
  };
  const auto& items = model_.component_model->item_table->items;
  for (const auto& item : items) {
    const auto ref = item->ItemRef();
    if (!ref || ref->Kind() != host::kind_unit_relation) continue;
    model_.kernel->ensure_built(item);
    const auto relation = item->AsUnitRelation();
    if (!relation || !relation->UnitItem() || !contains(names_in(relation->Dependents()), name)) continue;
    const std::string unit = relation->UnitItem()->Name();
    add(unit);
    for (const auto& other : items) {
      const auto other_ref = other->ItemRef();
      if (!other_ref || other_ref->Kind() != host::kind_refresh_relation) continue;
      model_.kernel->ensure_built(other);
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

std::string HostValues::show(const std::string& name) { return show(name, value(name)); }

std::string HostValues::show(const std::string& name, const host::Value& shown) {
  if (shown.is_empty()) return no_value_text;
  const auto attributes_now = attributes(name);
  const auto type_desc = attributes_now->TypeSpec();
  std::string text = type_desc ? format_value(shown, *type_desc, language_) : shown.describe();
  std::string unit = attributes_now->ConstantUnit();
  if (unit.empty()) {
    std::string freshest;
    for (const auto& candidate : unit_variables(name))
      if (!value(candidate).is_empty() && (freshest.empty() || stored_at_[candidate] > stored_at_[freshest]))
        freshest = candidate;
    if (!freshest.empty()) {
      const auto unit_value = value(freshest);
      if (const auto unit_spec = variable(freshest)->TypeSpec(); unit_spec && unit_value.is_numeric())
        unit = enum_text(*unit_spec, static_cast<std::int32_t>(unit_value.to_number()), language_);
    }
  }
  return unit.empty() ? text : text + " " + unit;
}

host::Value HostValues::parse(const std::string& name, std::string_view text) {
  const auto attributes_now = attributes(name);
  const auto type_desc = attributes_now->TypeSpec();
  if (!type_desc) throw SessionError(name + ": no type");
  return parse_value(name, *type_desc, text);
}

}  // namespace tolvis::session
