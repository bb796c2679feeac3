#include "tolvis/cli/suggestions.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include <CLI/CLI.hpp>

#include "platform/format/text.h"

namespace tolvis::cli {

namespace {

bool same_letter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Optimal string alignment: three rows of the Damerau-Levenshtein table.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  std::iota(last.begin(), last.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = same_letter(a[i - 1], b[j - 1]) ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && same_letter(a[i - 1], b[j - 2]) && same_letter(a[i - 2], b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

std::optional<std::string> nearest_name(std::string_view typed, const std::vector<std::string>& names) {
  const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
  std::optional<std::string> best;
  std::size_t best_distance = allowed + 1;
  for (const auto& name : names) {
    const auto distance = edit_distance(typed, name);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

std::string did_you_mean(std::string_view typed, const std::vector<std::string>& names) {
  const auto near = nearest_name(typed, names);
  if (!near) return {};
  if (platform::format::same_ignoring_case(*near, typed))
    return " (did you mean '" + *near + "'? names are case-sensitive)";
  return " (did you mean '" + *near + "'?)";
}

// A word where a subcommand belongs: the nearest subcommand, or the list.
std::string subcommand_hint(const CLI::App& app, const CLI::Error& e) {
  if (!dynamic_cast<const CLI::ExtrasError*>(&e) || app.get_parent() != nullptr) return {};
  const auto extras = app.remaining();
  if (extras.empty() || extras.front().starts_with("-")) return {};
  std::vector<std::string> names;
  for (const auto* command : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(command->get_name());
  if (const auto hint = did_you_mean(extras.front(), names); !hint.empty())
    return "; no subcommand is named '" + extras.front() + "'" + hint;
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
  return "; the subcommands are: " + list;
}

}  // namespace tolvis::cli
