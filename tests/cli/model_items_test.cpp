// Items named on the command line, against the server's own catalogues.
#include "tolvis/cli/model_items.h"

#include <gtest/gtest.h>

#include "server/dd_data_model.h"

namespace {

using tolvis::cli::UserError;

class ModelItems : public ::testing::Test {
 protected:
  void SetUp() override { platform::hostlib::init_all(data_model, model); }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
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

TEST_F(ModelItems, FindsItemsByExactNameAndCommandsByNumberOrName) {
  EXPECT_EQ(tolvis::cli::command_named(model, "144").name(), "read_unit_parameter");
  EXPECT_EQ(tolvis::cli::command_named(model, "read_pv").number, 1);
  EXPECT_EQ(tolvis::cli::method_named(model, "automatic_4mA").name(), "automatic_4mA");

  EXPECT_EQ(refusal_of([&] { tolvis::cli::command_named(model, "99"); }), "the device description has no command 99");
  EXPECT_EQ(refusal_of([&] { tolvis::cli::variable_named(model, "no_such_thing"); }),
            "unknown variable 'no_such_thing'");
  // Names are exact; the near miss is offered.
  EXPECT_EQ(refusal_of([&] { tolvis::cli::variable_named(model, "TAG"); }),
            "unknown variable 'TAG' (did you mean 'tag'? names are case-sensitive)");
  // A method is no variable, and a variable no menu.
  EXPECT_EQ(refusal_of([&] { tolvis::cli::variable_named(model, "automatic_4mA"); }),
            "unknown variable 'automatic_4mA'");
  EXPECT_EQ(refusal_of([&] { tolvis::cli::menu_named(model, "tag"); }), "unknown menu 'tag'");
}

TEST(Assignment, SplitsAtTheFirstEqualsSign) {
  EXPECT_EQ(tolvis::cli::split_assignment("message=A=B"), (std::pair<std::string, std::string>{"message", "A=B"}));
  EXPECT_EQ(tolvis::cli::split_assignment("tag="), (std::pair<std::string, std::string>{"tag", ""}));
  EXPECT_THROW(tolvis::cli::split_assignment("tag"), UserError);
  EXPECT_THROW(tolvis::cli::split_assignment("=5"), UserError);
}
