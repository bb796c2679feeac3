// Comparing two configurations by the one equality rule: the same bytes on
// the wire for the variable's type and size.
#include <gtest/gtest.h>

#include <string>

#include "tests/session/fixture.h"
#include "tolvis/config/compare.h"
#include "tolvis/config/upload.h"

namespace {

using tolvis::config::Dataset;
using tolvis::config::Json;

class Compare : public host_engine_test::OnSimulatedDevice {
 protected:
  Dataset uploaded() {
    session.connect();
    return tolvis::config::upload(session, "2026-12-13T01:40:00Z");
  }
  std::vector<std::string> differing(const Dataset& a, const Dataset& b) {
    std::vector<std::string> names;
    for (const auto& d : tolvis::config::compare(session.model(), a, b, tolvis::session::Language::en))
      names.push_back(d.name);
    return names;
  }
};

TEST_F(Compare, ValuesAreTheSameWhenTheyGoToTheDeviceAsTheSameBytes) {
  const Dataset held = uploaded();
  ASSERT_EQ(held.find("pressure_damping")->value.dump(), "0.4");
  struct Case {
    const char* what;
    const char* name;
    Json value;
    bool differs;
  };
  const Case cases[] = {
      {"the float's double digits", "pressure_damping", 0.4000000059604645, false},
      {"the next float up", "pressure_damping", 0.40000004, true},
      {"a whole number for a float", "upper_range_value", held.find("upper_range_value")->value, false},
      {"the same 1-byte enumeration", "alarm_selection_code_1", 0, false},
      {"another 1-byte enumeration value", "alarm_selection_code_1", 1, true},
      {"a text with its filling blanks", "tag", "PT-101  ", false},
      {"a text in small letters, sent as capitals", "tag", "pt-101", false},
  };
  for (const auto& c : cases) {
    Dataset changed = held;
    changed.find(c.name)->value = c.value;
    const auto names = differing(changed, held);
    EXPECT_EQ(names, c.differs ? std::vector<std::string>{c.name} : std::vector<std::string>{}) << c.what;
  }
}

// "0.4 s / 0.4 s" is no difference: a unit beside a value whose unit is fixed
// (the damping's seconds) means nothing; where a unit variable gives the
// unit, another unit is a difference.
TEST_F(Compare, AUnitCountsOnlyWhereAUnitVariableGivesIt) {
  const Dataset held = uploaded();
  Dataset changed = held;
  changed.find("pressure_damping")->unit = 21;
  EXPECT_TRUE(differing(changed, held).empty());
  changed.find("upper_range_value")->unit = 6;  // psi where the device has bar
  EXPECT_EQ(differing(changed, held), std::vector<std::string>{"upper_range_value"});
}

}  // namespace
