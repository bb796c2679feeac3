#include "tolvis/config/compare.h"

#include "tolvis/codec/frame_layout.h"
#include "tolvis/config/model_check.h"
#include "tolvis/session/value_text.h"
#include "tolvis/values/equality.h"

namespace tolvis::config {

namespace {

constexpr const char* absent = "(not in it)";

std::string text_of(const platform::hostlib::Model& model, const Entry* entry, tolvis::session::Language language) {
  if (!entry) return absent;
  return shown_value(model, entry->name, checked_value(model, *entry), entry->unit, language,
                     tolvis::session::decimal_mark(language));
}

// The same value when it goes to the device as the same bytes; the units
// count only where a unit variable gives the value's unit (a "unit" beside a
// value with a fixed unit, such as the damping's seconds, means nothing).
bool same(const platform::hostlib::Model& model, const Entry& a, const Entry& b) {
  const host::Value value_a = checked_value(model, a);  // throws for an unknown variable or one without type
  const host::Value value_b = checked_value(model, b);
  const auto type_desc = model_variable(model, a.name)->TypeSpec();
  const tolvis::codec::VariableType type{type_desc->TypeCode(), type_desc->Size()};
  if (!tolvis::values::same_on_wire(type, value_a, value_b)) return false;
  return unit_variable(model, a.name).empty() || a.unit == b.unit;
}

}  // namespace

std::vector<Difference> compare(const platform::hostlib::Model& model, const Dataset& file, const Dataset& other,
                                tolvis::session::Language language) {
  std::vector<Difference> differences;
  const auto add = [&](const std::string& name, const Entry* ours, const Entry* theirs) {
    differences.push_back(
        {name, label_of(model, name, language), text_of(model, ours, language), text_of(model, theirs, language)});
  };
  for (const auto& entry : file.variables) {
    if (!is_configuration(model, entry.name)) continue;
    const auto* theirs = other.find(entry.name);
    if (!theirs || !same(model, entry, *theirs)) add(entry.name, &entry, theirs);
  }
  for (const auto& entry : other.variables)
    if (is_configuration(model, entry.name) && !file.find(entry.name)) add(entry.name, nullptr, &entry);
  return differences;
}

}  // namespace tolvis::config
