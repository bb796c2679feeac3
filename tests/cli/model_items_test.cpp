// Items named on the command line, and values parsed by their variable's type,
// against the server's own catalogues.
#include "app/cli/model_items.h"

#include <gtest/gtest.h>

#include "server/dd_data_model.h"

namespace {

using tolvis_cli::UserError;

class ModelItems : public ::testing::Test {
 protected:
  void SetUp() override { platform::hart::init_all(data_model, model); }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hart::Model model = platform::hart::make_model(data_model);
};

// The message of the UserError that `f` throws.
template <class F>
std::string refusal_of(F&& f) {
  try {
    f();
  } catch (const UserError& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

}  // namespace

TEST_F(ModelItems, ParsesAValueByItsVariablesTypeAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* variable;
    const char* text;
    std::optional<host::Value> value;  // nullopt: refused
    const char* refusal = "";
  };
  const Case cases[] = {
      {"pressure_damping", " 2.5 ", host::Value(2.5f)},
      {"pressure_damping", "2.5 s", std::nullopt, "is not a number"},
      {"pressure_damping", "1e39", std::nullopt, "does not fit a FLOAT"},
      {"variable_array_index", "116", host::Value(std::int32_t{116})},
      {"variable_array_index", "256", std::nullopt, "out of range (0 to 255)"},
      {"variable_array_index", "-1", std::nullopt, "out of range"},
      {"variable_array_index", "1.5", std::nullopt, "is not a whole number"},
      {"alarm_selection_code_1", "2", host::Value(std::int32_t{2})},
      {"alarm_selection_code_1", "3", std::nullopt, "no value of the enumeration (0, 1, 2)"},
      // Four unsigned bytes go beyond a 32-bit integer.
      {"sensor_serial_number_matrix", "4294967295", host::Value(4294967295.0)},
      {"sensor_serial_number_matrix", "4294967296", std::nullopt, "out of range"},
      {"tag", "PT-102", host::Value("PT-102")},
      {"tag", "PT-102-XYZ", std::nullopt, "longer than 8 characters"},
      {"date", "24.12.2024", host::Value("2024-12-24")},
      {"date", "2024-13-01", std::nullopt, "is not a date"},
  };
  for (const auto& c : cases) {
    const auto& variable = tolvis_cli::variable_named(model, c.variable);
    if (c.value) {
      EXPECT_EQ(tolvis_cli::parse_value(variable, c.text), *c.value) << c.variable << " " << c.text;
    } else {
      const auto message = refusal_of([&] { tolvis_cli::parse_value(variable, c.text); });
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
      EXPECT_NE(message.find(c.variable), std::string::npos) << message;
    }
  }
}

TEST_F(ModelItems, FindsItemsByExactNameAndCommandsByNumberOrName) {
  EXPECT_EQ(tolvis_cli::command_named(model, "144").name(), "read_unit_parameter");
  EXPECT_EQ(tolvis_cli::command_named(model, "read_pv").number, 1);
  EXPECT_EQ(tolvis_cli::method_named(model, "automatic_4mA").name(), "automatic_4mA");

  EXPECT_EQ(refusal_of([&] { tolvis_cli::command_named(model, "99"); }), "the device description has no command 99");
  EXPECT_EQ(refusal_of([&] { tolvis_cli::variable_named(model, "no_such_thing"); }),
            "unknown variable 'no_such_thing'");
  // Names are exact; the near miss is offered.
  EXPECT_EQ(refusal_of([&] { tolvis_cli::variable_named(model, "TAG"); }),
            "unknown variable 'TAG' (did you mean 'tag'? names are case-sensitive)");
  // A method is no variable, and a variable no menu.
  EXPECT_EQ(refusal_of([&] { tolvis_cli::variable_named(model, "automatic_4mA"); }),
            "unknown variable 'automatic_4mA'");
  EXPECT_EQ(refusal_of([&] { tolvis_cli::menu_named(model, "tag"); }), "unknown menu 'tag'");
}

TEST(Assignment, SplitsAtTheFirstEqualsSign) {
  EXPECT_EQ(tolvis_cli::split_assignment("message=A=B"), (std::pair<std::string, std::string>{"message", "A=B"}));
  EXPECT_EQ(tolvis_cli::split_assignment("tag="), (std::pair<std::string, std::string>{"tag", ""}));
  EXPECT_THROW(tolvis_cli::split_assignment("tag"), UserError);
  EXPECT_THROW(tolvis_cli::split_assignment("=5"), UserError);
}
