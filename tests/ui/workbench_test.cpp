// The workbench's answers from the device session: values with their age
// and marks, read once; a review that sends nothing; a send of the latest
// review only, then what the device holds.
#include <gtest/gtest.h>

#include "tests/session/fixture.h"
#include "tolvis/cli/ui_workbench.h"

namespace {

using tolvis::ui::Json;

class Workbench : public host_engine_test::OnSimulatedDevice {
 protected:
  double seconds = 100;
  tolvis::cli::DeviceWorkbench workbench{session, "sim", [this] { return seconds; }};

  static Json entry(const Json& menu, const std::string& name) {
    for (const auto& e : menu.at("entries"))
      if (e.value("name", "") == name) return e;
    return Json();
  }
};

TEST_F(Workbench, ShowsAMenuWithValuesUnitsAgesAndMarksReadingEachValueOnce) {
  const auto menu = workbench.menu("CALIBRATION");
  const auto damping = entry(menu, "pressure_damping");
  EXPECT_EQ(damping.at("text"), "0.4");
  EXPECT_EQ(damping.at("unit"), "s");
  EXPECT_EQ(damping.at("age_s"), 0.0);
  EXPECT_EQ(damping.at("edit").at("kind"), "number");
  EXPECT_TRUE(entry(menu, "measured_parameter").at("read_only").get<bool>()) << "read only in the menus";
  EXPECT_EQ(entry(menu, "alarm_selection_code_1").at("edit").at("kind"), "select");
  EXPECT_EQ(entry(menu, "automatic_4mA").at("kind"), "method");

  // Shown again later: nothing sent, the age grown.
  const auto exchanges = session.exchanges();
  seconds += 7.5;
  const auto again = workbench.menu("CALIBRATION");
  EXPECT_EQ(session.exchanges(), exchanges) << "values fresh from this run are not asked for again";
  EXPECT_EQ(entry(again, "pressure_damping").at("age_s"), 7.5);

  // Asked for: read again, new age.
  state().damping_s = 2.0;
  const auto refreshed = workbench.refresh("pressure_damping");
  EXPECT_GT(session.exchanges(), exchanges);
  EXPECT_EQ(refreshed.at("text"), "2.0");
  EXPECT_EQ(refreshed.at("age_s"), 0.0);
}

TEST_F(Workbench, MarksAValueThatCannotBeReadAndRefusesAnUnknownMenu) {
  const auto menu = workbench.menu("hart_specific");
  const auto address = entry(menu, "polling_address");
  EXPECT_FALSE(address.at("read").get<bool>());
  EXPECT_NE(address.at("problem").get<std::string>().find("write only"), std::string::npos);
  EXPECT_THROW(workbench.menu("no_such_menu"), tolvis::ui::RequestError);
}

TEST_F(Workbench, ReviewsEditsWithoutSendingAndSendsOnlyTheLatestReview) {
  workbench.menu("CALIBRATION");
  const auto exchanges = session.exchanges();
  const auto bad = workbench.review(Json{{"edits", {{{"name", "pressure_damping"}, {"text", "abc"}}}}});
  EXPECT_FALSE(bad.at("ok").get<bool>());
  EXPECT_TRUE(bad.at("review").is_null());
  EXPECT_NE(bad.at("items").at(0).at("problem").get<std::string>().find("not a number"), std::string::npos);

  const auto review = workbench.review(Json{
      {"edits", {{{"name", "pressure_damping"}, {"text", "1.5"}}, {{"name", "tag"}, {"text", "PT-202"}}}}});
  EXPECT_EQ(session.exchanges(), exchanges) << "a review sends nothing";
  ASSERT_TRUE(review.at("ok").get<bool>()) << review.dump();
  const auto& damping = review.at("items").at(0);
  EXPECT_EQ(damping.at("from"), "0.4");
  EXPECT_EQ(damping.at("to"), "1.5");
  EXPECT_EQ(damping.at("unit"), "s");
  EXPECT_EQ(damping.at("command"), 34);
  EXPECT_EQ(state().damping_s, 0.4);

  EXPECT_THROW(workbench.send("review-0"), tolvis::ui::RequestError);
  const auto sent = workbench.send(review.at("review").get<std::string>());
  EXPECT_EQ(state().damping_s, 1.5);
  EXPECT_EQ(state().tag.substr(0, 6), "PT-202");
  for (const auto& item : sent.at("items")) {
    EXPECT_EQ(item.at("outcome"), "sent") << item.dump();
    EXPECT_FALSE(item.at("changed_by_device").get<bool>()) << item.dump();
  }
  EXPECT_EQ(sent.at("items").at(0).at("holds"), "1.5");
  EXPECT_THROW(workbench.send(review.at("review").get<std::string>()), tolvis::ui::RequestError)
      << "a review is sent once";
}

TEST_F(Workbench, RefusesMalformedEdits) {
  const Json cases[] = {
      Json::object(),
      Json{{"edits", Json::array()}},
      Json{{"edits", {{{"name", "tag"}}}}},
      Json{{"edits", {{{"name", 3}, {"text", "x"}}}}},
      Json{{"edits", {{{"name", "tag"}, {"text", "A"}}, {{"name", "tag"}, {"text", "B"}}}}},
  };
  for (const auto& body : cases) EXPECT_THROW(workbench.review(body), tolvis::ui::RequestError) << body.dump();
  const auto read_only = workbench.review(Json{{"edits", {{{"name", "device_id"}, {"text", "5"}}}}});
  EXPECT_FALSE(read_only.at("ok").get<bool>());
}

TEST_F(Workbench, TellsWhoTheDeviceIsAndHowItIs) {
  const auto about = workbench.device();
  EXPECT_EQ(about.at("identity").at("tag"), "PT-101");
  EXPECT_EQ(about.at("identity").at("maker"), "Orvatek");
  EXPECT_EQ(about.at("identity").at("device_id"), "123456");
  EXPECT_EQ(about.at("status").at("severity"), "ok");
  EXPECT_EQ(about.at("root_menu"), "root_menu");
  state().applied_pa = 5e6;  // 50 bar, beyond the sensor
  const auto live = workbench.live();
  EXPECT_EQ(live.at("status").at("severity"), "error");
  EXPECT_EQ(live.at("value").at("unit"), "bar");
}

}  // namespace
