// The workbench's configuration: an upload that is the command line's file,
// a comparison by the rule of `tolvis compare`, a download sent only after
// its review and only what the review showed, and a bad file refused before
// anything reaches the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/session/fixture.h"
#include "tests/support/tolvis_run.h"
#include "tolvis/cli/ui_workbench.h"

namespace {

using tolvis::ui::Json;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The dataset's text without its time stamp, the one line two uploads of
// the same device may differ in.
std::string without_time(std::string text) {
  const auto at = text.find("\"time\": ");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

class ConfigWorkbench : public host_engine_test::OnSimulatedDevice {
 protected:
  tolvis::cli::DeviceWorkbench workbench{session, "sim", [] { return 0.0; }};

  // The device's file with some values changed: {"name": new value}.
  Json file_with(const std::vector<std::pair<std::string, Json>>& changes, const char* key = "value") {
    auto dataset = Json::parse(workbench.upload_configuration().at("text").get<std::string>());
    for (const auto& [name, value] : changes) {
      bool found = false;
      for (auto& entry : dataset.at("variables"))
        if (entry.at("name") == name) entry[key] = value, found = true;
      EXPECT_TRUE(found) << name;
    }
    return Json{{"name", "changed.json"}, {"text", dataset.dump(2)}};
  }

  static std::vector<std::string> names(const Json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.at("name").get<std::string>());
    return out;
  }
};

TEST_F(ConfigWorkbench, UploadGivesTheFileThatTheCommandLineWrites) {
  session.connect();
  const auto before = session.exchanges();
  const auto upload = workbench.upload_configuration();
  EXPECT_EQ(upload.at("file_name"), "PT-101-123456.json");
  EXPECT_EQ(upload.at("values"), 34);
  EXPECT_LT(session.exchanges() - before, 34u) << "a reply that carries several values serves them all";

  tolvis::cli::Environment environment;
  environment.device = device;
  const auto cli = test_support::tolvis_run({"upload"}, environment);
  ASSERT_EQ(cli.code, 0) << cli.err;
  EXPECT_EQ(without_time(upload.at("text").get<std::string>()), without_time(cli.out));
  EXPECT_NE(without_time(cli.out), cli.out) << "the time stamp is taken out";

  // Read now: a value the device changed since is in the next upload.
  state().damping_s = 2.0;
  EXPECT_TRUE(contains(workbench.upload_configuration().at("text").get<std::string>(), "\"value\": 2.0"));
}

TEST_F(ConfigWorkbench, ComparesTheDeviceWithAFileAndShowsExactlyTheValuesThatDiffer) {
  const auto file = file_with({{"pressure_damping", 3.5}, {"tag", "NEWTAG"}});
  const auto compared = workbench.compare_configuration(file);
  ASSERT_EQ(names(compared.at("differences")), (std::vector<std::string>{"tag", "pressure_damping"})) << compared.dump();
  const auto& damping = compared.at("differences").at(1);
  EXPECT_EQ(damping.at("device"), "0.4 s");
  EXPECT_EQ(damping.at("file"), "3.5 s");
  EXPECT_EQ(damping.at("label"), "SET OUTPUT DAMP.");
  EXPECT_EQ(compared.at("file").at("name"), "changed.json");
  EXPECT_FALSE(compared.at("file").at("other_device").get<bool>());
  EXPECT_EQ(state().damping_s, 0.4) << "a comparison writes nothing";

  const auto same = workbench.compare_configuration(file_with({}));
  EXPECT_TRUE(same.at("differences").empty()) << same.dump();
  EXPECT_FALSE(same.at("file").at("other_device").get<bool>());

  auto other = Json::parse(file_with({}).at("text").get<std::string>());
  other["device"]["device_id"] = 654321;
  const auto replaced = workbench.compare_configuration(Json{{"text", other.dump()}});
  EXPECT_TRUE(replaced.at("file").at("other_device").get<bool>()) << "a file of another device is told as such";
  EXPECT_EQ(replaced.at("file").at("name"), "the file");
}

TEST_F(ConfigWorkbench, ComparesInTheSessionsLanguageNumberFormat) {
  auto german = options();
  german.language = tolvis::session::Language::de;
  tolvis::session::DeviceSession session_de{tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                            sim::in_process_transport(device), german};
  tolvis::cli::DeviceWorkbench workbench_de{session_de, "sim", [] { return 0.0; }};
  const auto compared = workbench_de.compare_configuration(file_with({{"pressure_damping", 3.5}}));
  ASSERT_EQ(compared.at("differences").size(), 1u) << compared.dump();
  EXPECT_EQ(compared.at("differences").at(0).at("file"), "3,5 s");
  EXPECT_EQ(compared.at("differences").at(0).at("device"), "0,4 s");
}

TEST_F(ConfigWorkbench, DownloadsOnlyAfterItsReviewThenTellsWhatTheDeviceHolds) {
  const auto file = file_with({{"pressure_damping", 3.5}, {"tag", "NEWTAG"}});
  const auto lock_before = state().lock_value;
  const auto review = workbench.review_download(file);
  ASSERT_TRUE(review.at("review").is_string()) << review.dump();
  ASSERT_EQ(names(review.at("items")), (std::vector<std::string>{"tag", "pressure_damping"}));
  EXPECT_EQ(review.at("items").at(1).at("from"), "0.4 s");
  EXPECT_EQ(review.at("items").at(1).at("to"), "3.5 s");
  EXPECT_EQ(state().damping_s, 0.4) << "a review sends nothing";
  EXPECT_EQ(state().tag.substr(0, 6), "PT-101");

  EXPECT_THROW(workbench.send_download("download-0"), tolvis::ui::RequestError);
  const auto sent = workbench.send_download(review.at("review").get<std::string>());
  EXPECT_TRUE(sent.at("ok").get<bool>()) << sent.dump();
  EXPECT_TRUE(sent.at("aborted").is_null());
  EXPECT_TRUE(sent.at("lock_put_back").get<bool>());
  ASSERT_EQ(names(sent.at("items")), (std::vector<std::string>{"tag", "pressure_damping"}));
  for (const auto& item : sent.at("items")) EXPECT_EQ(item.at("outcome"), "written") << item.dump();
  EXPECT_EQ(sent.at("items").at(0).at("holds"), "NEWTAG");
  EXPECT_EQ(sent.at("items").at(1).at("holds"), "3.5 s");
  EXPECT_EQ(state().damping_s, 3.5);
  EXPECT_EQ(state().tag.substr(0, 6), "NEWTAG");
  EXPECT_EQ(state().lock_value, lock_before) << "the lock is put back";
  EXPECT_THROW(workbench.send_download(review.at("review").get<std::string>()), tolvis::ui::RequestError)
      << "a review is sent once";

  // Nothing differs now: nothing to review, nothing to send.
  const auto again = workbench.review_download(file);
  EXPECT_TRUE(again.at("review").is_null());
  EXPECT_TRUE(again.at("items").empty());
}

TEST_F(ConfigWorkbench, TheReviewListsAUnitBeforeTheValuesInItAndTheDownloadSendsNoValueItDidNotList) {
  // The same numbers, now meant in mbar: the unit differs for every value in it.
  auto dataset = Json::parse(workbench.upload_configuration().at("text").get<std::string>());
  for (auto& entry : dataset.at("variables")) {
    if (entry.contains("unit")) entry["unit"] = 8;
    if (entry.at("name") == "pressure_unit_edit") entry["value"] = 8;
    if (entry.at("name") == "lower_range_value") entry["value"] = 0.5;
    if (entry.at("name") == "upper_range_value") entry["value"] = 2500.0;  // as the device converts it
  }
  const auto review = workbench.review_download(Json{{"name", "mbar.json"}, {"text", dataset.dump()}});
  const auto listed = names(review.at("items"));
  ASSERT_GE(listed.size(), 2u) << review.dump();
  EXPECT_EQ(listed.front(), "pressure_unit_edit") << "the unit is written first";
  for (const auto& item : review.at("items"))
    if (item.at("name") == "lower_range_value") {
      EXPECT_TRUE(contains(item.at("from").get<std::string>(), " bar")) << item.dump();
      EXPECT_TRUE(contains(item.at("to").get<std::string>(), " mbar")) << item.dump();
    }

  const auto sent = workbench.send_download(review.at("review").get<std::string>());
  EXPECT_TRUE(sent.at("ok").get<bool>()) << sent.dump();
  for (const auto& name : names(sent.at("items")))
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " was sent unreviewed";
  // Listed (its unit differed), but the device converted it to the file's number: not sent.
  const auto sent_names = names(sent.at("items"));
  EXPECT_NE(std::find(listed.begin(), listed.end(), "upper_range_value"), listed.end());
  EXPECT_EQ(std::find(sent_names.begin(), sent_names.end(), "upper_range_value"), sent_names.end());
  EXPECT_GE(sent.at("unchanged").get<int>(), 1);
  EXPECT_EQ(state().unit, 8);
  EXPECT_DOUBLE_EQ(state().lower_range_pa, 50.0);
}

TEST_F(ConfigWorkbench, AValueTheDeviceRefusesIsShownRefusedWithItsWordsAndTheLockIsPutBack) {
  // A 20 mA value below the 4 mA value: the device refuses it.
  const auto lock_before = state().lock_value;
  const auto review = workbench.review_download(file_with({{"lower_range_value", 2.0}, {"upper_range_value", 1.0}}));
  ASSERT_TRUE(review.at("review").is_string()) << review.dump();
  const auto sent = workbench.send_download(review.at("review").get<std::string>());
  EXPECT_FALSE(sent.at("ok").get<bool>());
  bool refused = false;
  for (const auto& item : sent.at("items"))
    if (item.at("outcome") == "refused") {
      refused = true;
      EXPECT_TRUE(contains(item.at("message").get<std::string>(), "response code")) << item.dump();
      EXPECT_TRUE(item.at("holds").is_string()) << "what the device holds is known: " << item.dump();
    }
  EXPECT_TRUE(refused) << sent.dump();
  EXPECT_TRUE(sent.at("lock_put_back").get<bool>());
  EXPECT_EQ(state().lock_value, lock_before);
}

TEST_F(ConfigWorkbench, AWriteProtectedDeviceRefusesTheDownloadWithItsVerdict) {
  const auto review = workbench.review_download(file_with({{"pressure_damping", 3.5}}));
  state().lock_value = sim::lock::write_protected;
  const auto sent = workbench.send_download(review.at("review").get<std::string>());
  EXPECT_EQ(sent.at("aborted"), "Download aborted, device is in write protect mode.");
  EXPECT_FALSE(sent.at("ok").get<bool>());
  EXPECT_TRUE(sent.at("items").empty());
  EXPECT_EQ(state().damping_s, 0.4);
  EXPECT_EQ(state().lock_value, sim::lock::write_protected);
}

TEST_F(ConfigWorkbench, ABadFileIsRefusedWithItsProblemsBeforeAnythingReachesTheDevice) {
  auto with_text = [](std::string text) { return Json{{"name", "bad.json"}, {"text", std::move(text)}}; };
  const struct {
    const char* what;
    Json body;
    std::string says;
  } cases[] = {
      {"no text", Json{{"name", "x.json"}}, "the request has no file text"},
      {"a text that is no string", Json{{"text", 5}}, "the request has no file text"},
      {"no JSON", with_text("{\"format\": "), "bad.json: "},
      {"another format", with_text(R"({"format": "other", "format_version": 1})"), "bad.json: "},
      {"a value of another type", file_with({{"pressure_damping", "fast"}}), "(pressure_damping) \"value\""},
      {"a unit other than the file's unit variable", file_with({{"upper_range_value", 6}}, "unit"),
       "(upper_range_value) \"unit\": 6 (psi), but the dataset's pressure_unit_edit is 7 (bar)"},
      {"a file far too large", with_text(std::string(tolvis::config::max_dataset_bytes + 1, ' ')), "bad.json: "},
  };
  const auto good = workbench.review_download(file_with({{"pressure_damping", 3.5}}));
  ASSERT_TRUE(good.at("review").is_string());
  for (const auto& c : cases) {
    const auto exchanges = session.exchanges();
    for (const bool download : {false, true}) {
      try {
        download ? workbench.review_download(c.body) : workbench.compare_configuration(c.body);
        ADD_FAILURE() << c.what << ": accepted";
      } catch (const tolvis::ui::RequestError& e) {
        EXPECT_TRUE(contains(e.what(), c.says)) << c.what << ": " << e.what();
      }
    }
    EXPECT_EQ(session.exchanges(), exchanges) << c.what << ": nothing reaches the device";
  }
  EXPECT_THROW(workbench.send_download(good.at("review").get<std::string>()), tolvis::ui::RequestError)
      << "a file refused after a review leaves nothing to send";
  EXPECT_EQ(state().damping_s, 0.4);
}

TEST_F(ConfigWorkbench, AFileCutShortAnywhereOrFromTheFuzzCorpusIsRefusedOrAnsweredNeverAFailure) {
  const auto whole = workbench.upload_configuration().at("text").get<std::string>();
  for (std::size_t cut = 0; cut < whole.rfind('}'); cut += 97) {
    const auto exchanges = session.exchanges();
    EXPECT_THROW(workbench.compare_configuration(Json{{"text", whole.substr(0, cut)}}), tolvis::ui::RequestError)
        << "cut at " << cut;
    EXPECT_EQ(session.exchanges(), exchanges) << "cut at " << cut;
  }
  const auto corpus = std::filesystem::path(TOLVIS_TEST_SOURCE_DIR) / ".." / "fuzz" / "corpus" / "dataset_reader";
  std::size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    try {
      const auto compared = workbench.compare_configuration(Json{{"text", text.str()}});
      EXPECT_TRUE(compared.at("differences").is_array()) << file.path();
    } catch (const tolvis::ui::RequestError&) {
      // refused with its reasons: as it should be for a damaged file
    }
  }
  EXPECT_GE(files, 3u) << "the corpus is there";
}

}  // namespace
