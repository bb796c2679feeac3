// Configuration datasets: what an upload writes, how the file reads back, and
// how a damaged or foreign file is refused with the place of each problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "sim/in_process_transport.h"
#include "tests/session/fixture.h"
#include "tests/support/scratch_folder.h"
#include "tolvis/config/dataset.h"
#include "tolvis/config/model_check.h"
#include "tolvis/config/upload.h"

namespace {

using host_engine_test::OnSimulatedDevice;
using tolvis::config::Dataset;
using tolvis::config::DatasetError;
using tolvis::config::Json;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string dataset_error(const std::function<void()>& call) {
  try {
    call();
  } catch (const DatasetError& e) {
    return e.what();
  }
  return "no DatasetError";
}

class ConfigDataset : public OnSimulatedDevice {
 protected:
  Dataset uploaded() {
    session.connect();
    return tolvis::config::upload(session, "2026-12-13T01:40:00Z");
  }
  Json uploaded_json() { return tolvis::config::dataset_json(uploaded()); }
  // The index of the variable's entry in a dataset's JSON.
  static std::size_t at(const Json& document, const std::string& name) {
    const auto& variables = document.at("variables");
    for (std::size_t i = 0; i < variables.size(); ++i)
      if (variables[i].at("name") == name) return i;
    throw std::out_of_range(name);
  }
};

TEST_F(ConfigDataset, AnUploadHoldsTheIdentityTheServerAndEveryUploadVariableWithUnitLabelAndText) {
  state().damping_s = 0.4;
  state().unit = 8;  // mbar
  const auto dataset = uploaded();
  EXPECT_EQ(dataset.device.manufacturer, 17);
  EXPECT_EQ(dataset.device.device_type, 14);
  EXPECT_EQ(dataset.device.device_revision, 1);
  EXPECT_EQ(dataset.device.device_id, 0x01E240);
  EXPECT_EQ(dataset.device.tag, "PT-101");
  EXPECT_EQ(dataset.server_name, "TOLVIS_R110e0101.dll");
  EXPECT_EQ(dataset.server_version, " 1.4.188.39");
  // The upload menu's 34 variables but the write-only ones.
  EXPECT_EQ(dataset.variables.size(), tolvis::config::upload_variables(session).size());
  EXPECT_GE(dataset.variables.size(), 30u);

  const auto* damping = dataset.find("pressure_damping");
  ASSERT_TRUE(damping);
  EXPECT_EQ(damping->value, Json(0.4));  // the float's shortest form, not 0.4000000059604645
  EXPECT_FALSE(damping->unit) << "a constant unit";
  EXPECT_EQ(damping->text, "0.4 s");
  const auto* lower = dataset.find("lower_range_value");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->unit, 8);
  EXPECT_TRUE(contains(lower->text, "mbar")) << lower->text;
  const auto* alarm = dataset.find("alarm_selection_code_1");
  ASSERT_TRUE(alarm);
  EXPECT_EQ(alarm->value, Json(0));  // the enumeration's code
  EXPECT_EQ(alarm->text, "MAX");
  EXPECT_EQ(dataset.find("tag")->value, Json("PT-101")) << "without the blanks that fill the field";
  EXPECT_EQ(dataset.find("date")->value, Json("2024-06-15"));

  // The file's text reads back as the same dataset.
  const auto text = tolvis::config::dataset_text(dataset);
  const auto again = tolvis::config::parse_dataset(text);
  EXPECT_EQ(tolvis::config::dataset_text(again), text);
  EXPECT_NO_THROW(tolvis::config::check_dataset(again, session.model()));
}

// Each damaged file is refused with a message that names the place; nothing
// else happens (the checks need no device).
TEST_F(ConfigDataset, AnUploadReadsByTheFewestCommandsEachOnceAndTellsItsProgress) {
  std::vector<std::pair<std::size_t, std::size_t>> steps;
  session.connect();
  tolvis::config::upload(session, "2026-12-13T01:40:00Z",
                         [&](std::size_t done, std::size_t total) { steps.emplace_back(done, total); });
  const auto sent = line->sent;
  EXPECT_EQ(std::set<protocol::Bytes>(sent.begin(), sent.end()).size(), sent.size()) << "a request sent twice";

  // The session's own planned upload of the same variables, on a fresh
  // session, needs no fewer exchanges.
  auto fresh_line = std::make_shared<host_engine_test::Line>();
  auto fresh_options = options();
  fresh_options.trace = [fresh_line](bool out, const protocol::Bytes& frame) {
    if (out) fresh_line->sent.push_back(frame);
  };
  tolvis::session::DeviceSession fresh{tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                       sim::in_process_transport(device), fresh_options};
  fresh.connect();
  EXPECT_TRUE(fresh.upload(tolvis::config::upload_variables(fresh)).empty());
  EXPECT_EQ(sent.size(), fresh_line->sent.size());

  ASSERT_FALSE(steps.empty());
  const auto total = tolvis::config::upload_variables(session).size();
  EXPECT_EQ(steps.back(), std::make_pair(total, total));
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].first, steps[i].first);
}

TEST_F(ConfigDataset, AnUploadThatCannotReadEveryValueFailsNamingEachMissingValue) {
  session.connect();
  device->faults().response_codes[15] = 64;  // command 15 refused: what only it carries stays unread
  std::string what = "no SessionError";
  try {
    uploaded();
  } catch (const tolvis::session::SessionError& e) {
    what = e.what();
  }
  ASSERT_TRUE(contains(what, "the upload is incomplete")) << what;
  std::size_t unread = 0;
  for (const auto& name : tolvis::config::upload_variables(session)) {
    const bool fresh = session.freshness(name).source == tolvis::session::Freshness::Source::device;
    unread += fresh ? 0 : 1;
    EXPECT_EQ(contains(what, "\n  " + name + ": "), !fresh)
        << name << " in:\n" << what;
  }
  EXPECT_GT(unread, 0u);
  // The range values travel in other commands too, which were asked instead.
  EXPECT_EQ(session.freshness("lower_range_value").source, tolvis::session::Freshness::Source::device);
  EXPECT_EQ(session.freshness("upper_range_value").source, tolvis::session::Freshness::Source::device);
}

TEST_F(ConfigDataset, ADamagedOrForeignDatasetIsRefusedNamingThePlace) {
  const auto good = uploaded_json();
  const auto text = good.dump(2);
  const auto damping = std::to_string(at(good, "pressure_damping"));
  const auto tag = std::to_string(at(good, "tag"));
  struct Case {
    const char* what;
    std::function<std::string()> file;
    std::vector<std::string> messages;
  };
  const auto edited = [&](const std::function<void(Json&)>& edit) {
    return [&good, edit] {
      Json copy = good;
      edit(copy);
      return copy.dump(2);
    };
  };
  const Case cases[] = {
      {"truncated", [&] { return text.substr(0, text.size() / 2); }, {"no valid JSON", "parse error"}},
      {"empty", [] { return std::string(); }, {"no valid JSON"}},
      {"a number beyond a double", [] { return std::string(R"({"format": 1e999})"); },
       {"no valid JSON", "number overflow parsing '1e999'"}},
      {"not an object", [] { return std::string("[1, 2]"); }, {"the document: must be an object, not a list"}},
      {"another format",
       edited([](Json& j) { j["format"] = "something-else"; }),
       {"\"format\"", "no tolvis configuration dataset"}},
      {"wrong format version",
       edited([](Json& j) { j["format_version"] = 2; }),
       {"\"format_version\": 2 is not a format version this tolvis reads (it reads 1)"}},
      {"format version as text", edited([](Json& j) { j["format_version"] = "1"; }), {"\"format_version\""}},
      {"device id as text",
       edited([](Json& j) { j["device"]["device_id"] = "123"; }),
       {"\"device\" \"device_id\": must be a whole number, not a text"}},
      {"no variables", edited([](Json& j) { j.erase("variables"); }), {"the key \"variables\" is missing"}},
      {"value of a wrong type",
       edited([&](Json& j) { j["variables"][at(good, "pressure_damping")]["value"] = Json::object(); }),
       {"variables[" + damping + "] (pressure_damping) \"value\": must be a number or a text, not an object"}},
      {"value missing",
       edited([&](Json& j) { j["variables"][at(good, "tag")].erase("value"); }),
       {"variables[" + tag + "] (tag): the key \"value\" is missing"}},
      {"a variable twice",
       edited([&](Json& j) { j["variables"].push_back(j["variables"][at(good, "tag")]); }),
       {"(tag): the variable is there twice"}},
      {"more problems than a screenful",
       edited([&](Json& j) {
         for (auto& entry : j["variables"]) entry["value"] = true;
       }),
       {"(" + std::to_string(good["variables"].size()) + " problems)", "\n  ... and " +
                                                                          std::to_string(good["variables"].size() - 20) +
                                                                          " more"}},
      {"over the size a dataset may have",
       [&] { return text + std::string(tolvis::config::max_dataset_bytes, ' '); },
       {"bytes; a dataset holds at most 4194304 bytes (4 MiB)"}},
      {"several problems at once",
       edited([&](Json& j) {
         j["variables"][at(good, "pressure_damping")]["value"] = true;
         j["variables"][at(good, "tag")]["name"] = 5;
         j["time"] = nullptr;
       }),
       {"3 problems", "(pressure_damping) \"value\": must be a number or a text, not true or false",
        "variables[" + tag + "] \"name\": must be a text, not a number", "\"time\": must be a text, not null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto message = dataset_error([&] { tolvis::config::parse_dataset(c.file()); });
    for (const auto& part : c.messages) EXPECT_TRUE(contains(message, part)) << message;
  }
}

TEST_F(ConfigDataset, ValuesThatDoNotFitTheirVariablesAreAllListedAtOnceAndAnotherDeviceTypeIsRefused) {
  const auto good = uploaded_json();
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"other device type",
       [](Json& j) { j["device"]["device_type"] = 15; },
       {"taken from manufacturer 17, device type 15, device revision 1; this server describes the Orvatek TENSIVO M "
        "(manufacturer 17, device type 0x0E)"}},
      {"unknown variable",
       [](Json& j) {
         j["variables"].push_back({{"name", "no_such_variable"}, {"value", 1}});
       },
       {"(no_such_variable): the device description has no such variable"}},
      {"numbers no device holds",
       [&](Json& j) {
         j["variables"][at(good, "pressure_damping")]["value"] = "nan";
         j["variables"][at(good, "lower_range_value")]["value"] = 1e39;
         j["variables"][at(good, "sensor_table_index")]["value"] = 3.5;
         j["variables"][at(good, "security_locking")]["value"] = -1;
       },
       {"4 problems", "(pressure_damping) \"value\": \"nan\" is not a number",
        "(lower_range_value) \"value\": 1e+39 is beyond the largest 4-byte float, 3.4028235e+38",
        "(sensor_table_index) \"value\": \"3.5\" is not a whole number", "(security_locking) \"value\":"}},
      {"a host variable",
       [](Json& j) {
         j["variables"].push_back({{"name", "__NDQ__abort_process"}, {"value", 1}});
       },
       {"(__NDQ__abort_process): not a variable of the upload menu UPLOAD_MENU_DTM"}},
      {"out of range, wrong type, too long, no such code",
       [&](Json& j) {
         j["variables"][at(good, "sensor_table_index")]["value"] = 12;  // 1 to 11
         j["variables"][at(good, "lower_range_value")]["value"] = "abc";
         j["variables"][at(good, "tag")]["value"] = "MUCH TOO LONG FOR A TAG";
         j["variables"][at(good, "alarm_selection_code_1")]["value"] = 77;
         j["variables"][at(good, "date")]["value"] = "2024-02-30";
       },
       {"5 problems", "(sensor_table_index) \"value\":", "(lower_range_value) \"value\":", "(tag) \"value\":",
        "(alarm_selection_code_1) \"value\":", "(date) \"value\":"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json copy = good;
    c.edit(copy);
    const auto dataset = tolvis::config::parse_dataset(copy.dump());
    const auto message = dataset_error([&] { tolvis::config::check_dataset(dataset, session.model()); });
    for (const auto& part : c.messages) EXPECT_TRUE(contains(message, part)) << message;
  }
  // A hand-edited value in the text a user types is taken like a typed one.
  Json typed = good;
  typed["variables"][at(good, "alarm_selection_code_1")]["value"] = "MIN";
  typed["variables"][at(good, "pressure_damping")]["value"] = "3.5";
  EXPECT_NO_THROW(tolvis::config::check_dataset(tolvis::config::parse_dataset(typed.dump()), session.model()));
}

TEST(ConfigFile, IsWrittenWhole) {
  const test_support::ScratchFolder scratch;
  const auto& directory = scratch.path();
  const auto file = directory / "a.json";
  tolvis::config::write_atomically(file, "first\n");
  tolvis::config::write_atomically(file, "second\n");
  std::stringstream text;
  {
    std::ifstream in(file);  // closed again before the folder goes: Windows removes no open file
    text << in.rdbuf();
  }
  EXPECT_EQ(text.str(), "second\n");
  // Nothing beside it: the temporary file was renamed over it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 1);
  // A place that cannot be written to is an error, and leaves nothing behind.
  const auto message = dataset_error([&] { tolvis::config::write_atomically(directory / "no" / "b.json", "x"); });
  EXPECT_TRUE(contains(message, "cannot be written")) << message;
  const auto unreadable = dataset_error([&] { tolvis::config::read_dataset(directory / "missing.json"); });
  EXPECT_TRUE(contains(unreadable, "missing.json: cannot be read")) << unreadable;
  // Neither a directory nor a file too large is read at all.
  const auto folder = dataset_error([&] { tolvis::config::read_dataset(directory); });
  EXPECT_TRUE(contains(folder, "is a directory, not a dataset file")) << folder;
  {
    std::ofstream big(directory / "big.json");
  }
  std::filesystem::resize_file(directory / "big.json", tolvis::config::max_dataset_bytes + 1);
  const auto big = dataset_error([&] { tolvis::config::read_dataset(directory / "big.json"); });
  EXPECT_TRUE(contains(big, "big.json: the dataset is 4194305 bytes; a dataset holds at most")) << big;
}

}  // namespace
