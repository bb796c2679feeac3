// The nearest name to a mistyped one: edit distance with swapped neighbours
// as one edit and letter case as none, and the limit of what counts as near.
#include "tolvis/cli/suggestions.h"

#include <gtest/gtest.h>

namespace {

TEST(Suggestions, EditDistanceCountsInsertionsRemovalsChangesAndSwapsIgnoringCase) {
  struct Case {
    const char *a, *b;
    std::size_t distance;
  };
  const Case cases[] = {
      {"", "", 0},         {"menu", "menu", 0}, {"MENU", "menu", 0}, {"menuu", "menu", 1}, {"men", "menu", 1},
      {"mxnu", "menu", 1}, {"raed", "read", 1}, {"", "abc", 3},      {"fly", "info", 4},   {"kitten", "sitting", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tolvis::cli::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(tolvis::cli::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(Suggestions, OnlyANameNearEnoughIsSuggested) {
  const std::vector<std::string> names{"menu", "read", "write", "pressure_damping", "pressure_unit_edit"};
  struct Case {
    const char* typed;
    const char* suggested;  // nullptr: none
  };
  const Case cases[] = {
      {"menuu", "menu"},
      {"pressure_dampng", "pressure_damping"},
      {"Pressure_Damping", "pressure_damping"},
      {"fly", nullptr},
      {"x", nullptr},
      {"pressure", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = tolvis::cli::nearest_name(c.typed, names);
    if (c.suggested)
      EXPECT_EQ(found, std::optional<std::string>(c.suggested)) << c.typed;
    else
      EXPECT_FALSE(found) << c.typed << " -> " << *found;
  }
  EXPECT_EQ(tolvis::cli::did_you_mean("MENU", names), " (did you mean 'menu'? names are case-sensitive)");
  EXPECT_EQ(tolvis::cli::did_you_mean("reed", names), " (did you mean 'read'?)");
  EXPECT_EQ(tolvis::cli::did_you_mean("nothing_like_it", names), "");
}

}  // namespace
