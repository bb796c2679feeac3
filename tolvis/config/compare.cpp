#include "tolvis/config/compare.h"

#include "tolvis/config/model_check.h"

namespace tolvis::config {

namespace {

constexpr const char* absent = "(not in it)";

std::string text_of(const platform::hostlib::Model& model, const Entry* entry, tolvis::session::Language language) {
  if (!entry) return absent;
  return shown_value(model, entry->name, checked_value(model, *entry), entry->unit, language);
}

bool same(const platform::hostlib::Model& model, const Entry& a, const Entry& b) {
  return raw_value(checked_value(model, a)) == raw_value(checked_value(model, b)) && a.unit == b.unit;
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
