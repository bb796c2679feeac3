// "Did you mean": the known name nearest to a mistyped one, by edit distance
// (letters inserted, removed, changed or two neighbours swapped; letter case
// counts as no difference). One rule for item names of every kind and for
// the subcommands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace tolvis::cli {

// The edits that turn `a` into `b`, ignoring letter case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The name nearest to `typed`, when it is near enough to be what was meant:
// at most a third of the typed letters edited (at least one). The first of
// equally near names; nullopt when none is near.
std::optional<std::string> nearest_name(std::string_view typed, const std::vector<std::string>& names);

// " (did you mean 'x'?)", with "names are case-sensitive" when only the case
// differs; empty when no name is near.
std::string did_you_mean(std::string_view typed, const std::vector<std::string>& names);

// For a command line whose first unknown word stands where a subcommand
// belongs: "; no subcommand is named 'menuu' (did you mean 'menu'?)", or the
// list of the subcommands when none is near; empty for any other error.
std::string subcommand_hint(const CLI::App& app, const CLI::Error& error);

}  // namespace tolvis::cli
