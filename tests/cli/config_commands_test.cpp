// The configuration round trip through the program: upload, edit offline,
// download, compare; and how each refuses what it cannot use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_folder.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/session/json.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string unpadded(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ConfigCommands : public ::testing::Test {
 protected:
  // A folder of this test's own: two builds may run the tests at once.
  test_support::ScratchFolder scratch;

  // The same simulated transmitter for every run: its state lasts across
  // commands like a real device's.
  Outcome tolvis(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    tolvis::cli::Environment environment;
    environment.device = device;
    Outcome run;
    run.code = tolvis::cli::run_tolvis(args, in, out, err, environment);
    run.out = out.str();
    run.err = err.str();
    return run;
  }
  std::string path(const char* name) const { return (directory / name).string(); }

  std::filesystem::path directory = scratch.path();
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
};

TEST_F(ConfigCommands, UploadEditOfflineDownloadAndCompareMakeARoundTrip) {
  const auto a = path("a.json");
  const auto upload = tolvis({"upload", "-o", a});
  ASSERT_EQ(upload.code, 0) << upload.err;
  EXPECT_TRUE(contains(upload.out, "uploaded 34 values of PT-101")) << upload.out;

  const auto edit = tolvis({"--offline", a, "write", "pressure_damping=3.5", "tag=NEWTAG", "--trace"});
  ASSERT_EQ(edit.code, 0) << edit.err;
  EXPECT_FALSE(contains(edit.err, "-> ")) << "nothing is sent offline";
  EXPECT_EQ(edit.out, "pressure_damping = 3.5 s\ntag = NEWTAG\nwritten to " + a + "\n");
  EXPECT_DOUBLE_EQ(device->state().damping_s, 0.4);
  EXPECT_EQ(tolvis({"--offline", a, "read", "pressure_damping", "tag"}).out,
            "pressure_damping = 3.5 s\ntag = NEWTAG\n");
  const auto offline_menu = tolvis({"--offline", a, "menu"});
  EXPECT_TRUE(contains(offline_menu.out, "OFFLINE  [offline_root_menu]\n")) << offline_menu.out;
  EXPECT_TRUE(contains(offline_menu.out, "SET OUTPUT DAMP.: 3.5 s  [pressure_damping]")) << offline_menu.out;
  EXPECT_EQ(tolvis({"--offline", a}).out, offline_menu.out) << "the offline root menu is what no subcommand shows";

  const auto before = tolvis({"compare", a});
  EXPECT_EQ(before.code, 1) << before.err;
  EXPECT_TRUE(contains(before.out, "pressure_damping  SET OUTPUT DAMP.\n")) << before.out;
  EXPECT_TRUE(contains(before.out, "  file:   3.5 s\n")) << before.out;
  EXPECT_TRUE(contains(before.out, "device: 0.4 s\n")) << before.out;
  EXPECT_TRUE(contains(before.out, "2 values differ between " + a + " and the device\n")) << before.out;

  const auto lock_before = device->state().lock_value;
  const auto download = tolvis({"download", a});
  ASSERT_EQ(download.code, 0) << download.out << download.err;
  EXPECT_TRUE(contains(download.out, "pressure_damping: written, 3.5 s\n")) << download.out;
  EXPECT_TRUE(contains(download.out, "tag: written, NEWTAG\n")) << download.out;
  EXPECT_TRUE(contains(download.out, "2 values written")) << download.out;
  EXPECT_EQ(device->state().lock_value, lock_before);

  EXPECT_EQ(tolvis({"read", "pressure_damping", "tag"}).out, "pressure_damping = 3.5 s  [device status 0x40: configuration changed]\n"
            "tag = NEWTAG  [device status 0x40: configuration changed]\n");
  const auto after = tolvis({"compare", a});
  EXPECT_EQ(after.code, 0) << after.out << after.err;
  EXPECT_EQ(after.out, "the configuration is the same in " + a + " and the device\n");

  // Without -o the dataset goes to standard output; compared offline with
  // the edited file it is the same.
  const auto stdout_upload = tolvis({"upload"});
  ASSERT_EQ(stdout_upload.code, 0) << stdout_upload.err;
  EXPECT_EQ(tolvis::session::Json::parse(stdout_upload.out).at("format_version"), 1);
  std::ofstream(path("b.json")) << stdout_upload.out;
  EXPECT_EQ(tolvis({"--offline", path("b.json"), "compare", a}).code, 0);
}

TEST_F(ConfigCommands, AWriteProtectedDeviceRefusesTheDownloadWithTheVerdictAndStaysAsItWas) {
  const auto a = path("a.json");
  ASSERT_EQ(tolvis({"upload", "-o", a}).code, 0);
  ASSERT_EQ(tolvis({"--offline", a, "write", "pressure_damping=3.5", "tag=NEWTAG"}).code, 0);
  device->state().lock_value = sim::lock::write_protected;
  const auto refused = tolvis({"download", a});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "tolvis: Download aborted, device is in write protect mode.\n");
  const auto german = tolvis({"--lang", "de", "download", a});
  EXPECT_EQ(german.code, 1);
  EXPECT_EQ(german.err, "tolvis: Download abgebrochen: Schreibschutz aktiv\n");
  EXPECT_EQ(device->state().lock_value, sim::lock::write_protected);
  const auto compare = tolvis({"compare", a});
  EXPECT_EQ(compare.code, 1);
  EXPECT_TRUE(contains(compare.out, "device: 0.4 s\n")) << compare.out;
  EXPECT_TRUE(contains(compare.out, "device: PT-101\n")) << compare.out;
  EXPECT_EQ(unpadded(device->state().tag), "PT-101");
}

TEST_F(ConfigCommands, WhatCannotBeUsedIsRefusedWithNothingSentAndNothingChanged) {
  const auto a = path("a.json");
  ASSERT_EQ(tolvis({"upload", "-o", a}).code, 0);
  const auto good = file_text(a);
  std::ofstream(path("cut.json")) << good.substr(0, good.size() / 3);
  auto foreign = tolvis::session::Json::parse(good);
  foreign["device"]["device_type"] = 99;
  std::ofstream(path("foreign.json")) << foreign.dump(2);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"download", path("cut.json")}, 1, "no valid JSON"},
      {{"download", path("foreign.json")}, 1, "this server describes the Orvatek TENSIVO M (manufacturer 17, device type 0x0E)"},
      {{"download", path("missing.json")}, 1, "missing.json: cannot be read"},
      {{"--offline", path("cut.json"), "read", "tag"}, 1, "cut.json: the dataset is no valid JSON"},
      {{"--offline", a, "write", "sensor_table_index=12"}, 1, "sensor_table_index"},
      {{"--offline", a, "write", "tag=PT-1", "sensor_serial_number_matrix=1"}, 1, "is read only"},
      {{"--offline", a, "write", "polling_address=1"}, 1, "polling_address is not in the dataset"},
      {{"--offline", a, "read", "no_such_variable"}, 1, "unknown variable 'no_such_variable'"},
      {{"--offline", a, "run", "automatic_4mA"}, 2, "--offline works with menu, read, write, dump and compare"},
      {{"--offline", a, "download", a}, 2, "--offline works with menu, read, write, dump and compare"},
      {{"--offline", a, "upload"}, 2, "--offline works with menu, read, write, dump and compare"},
      {{"compare", path("foreign.json")}, 2, "foreign.json"},
      {{"compare"}, 2, "FILE is required"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back("--trace");
    const auto run = tolvis(args);
    const auto line = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.code, c.code) << line;
    EXPECT_TRUE(contains(run.err, c.message)) << line << "\n" << run.err;
    EXPECT_FALSE(contains(run.err, "-> ")) << line << ": nothing is sent\n" << run.err;
  }
  EXPECT_EQ(file_text(a), good) << "a refused offline write leaves the file as it was";
}

TEST_F(ConfigCommands, AUnitWrittenOfflineCarriesTheValuesInItAlongAndTheDownloadWritesItFirst) {
  const auto a = path("a.json");
  ASSERT_EQ(tolvis({"upload", "-o", a}).code, 0);
  const auto edit = tolvis({"--offline", a, "write", "pressure_unit_edit=mbar", "upper_range_value=2500"});
  ASSERT_EQ(edit.code, 0) << edit.err;
  EXPECT_EQ(tolvis({"--offline", a, "read", "pressure_unit", "lower_range_value", "upper_range_value"}).out,
            "pressure_unit = mbar\nlower_range_value = 0.0000 mbar\nupper_range_value = 2500.0000 mbar\n");
  const auto download = tolvis({"download", a});
  ASSERT_EQ(download.code, 0) << download.out << download.err;
  EXPECT_EQ(download.out.rfind("pressure_unit_edit: written", 0), 0u) << download.out;
  EXPECT_EQ(device->state().unit, 8);
  EXPECT_DOUBLE_EQ(device->state().upper_range_pa, 2.5e5);
  EXPECT_EQ(tolvis({"compare", a}).code, 0);
}

// Upper range 5 bar, the unit changed to psi offline: the file holds the same
// pressures in psi (as the device converts them), and the download leaves
// the device at 5 bar shown as 72.52 psi.
TEST_F(ConfigCommands, AnOfflineUnitChangeConvertsTheValuesThatFollowTheUnitAsTheDeviceDoes) {
  const auto a = path("a.json");
  device->state().upper_range_pa = 5.0e5;
  ASSERT_EQ(tolvis({"upload", "-o", a}).code, 0);
  const auto edit = tolvis({"--offline", a, "write", "pressure_unit_edit=psi"});
  ASSERT_EQ(edit.code, 0) << edit.err;
  const auto read =
      tolvis({"--offline", a, "read", "pressure_unit", "upper_range_value", "sensor_upper_limit", "pressure_damping"});
  EXPECT_EQ(read.out,
            "pressure_unit = psi\nupper_range_value = 72.5189 psi\nsensor_upper_limit = 145.0378 psi\n"
            "pressure_damping = 0.4 s\n")
      << read.err;
  const auto file = tolvis::session::Json::parse(file_text(a));
  for (const auto& entry : file["variables"])
    if (entry["name"] == "upper_range_value") {
      EXPECT_EQ(entry["unit"], 6);
      EXPECT_NEAR(entry["value"].get<double>(), 72.5189, 1e-4);
    }

  const auto before = tolvis({"compare", a});
  EXPECT_EQ(before.code, 1) << "the device is still in bar\n" << before.out;
  const auto download = tolvis({"download", a});
  ASSERT_EQ(download.code, 0) << download.out << download.err;
  EXPECT_EQ(download.out.rfind("pressure_unit_edit: written", 0), 0u) << download.out;
  EXPECT_EQ(device->state().unit, 6);
  EXPECT_NEAR(device->state().upper_range_pa, 5.0e5, 0.01) << "the same 5 bar, not 5 psi";
  EXPECT_NEAR(device->state().upper_sensor_limit_pa, 1.0e6, 1e-6) << "a limit the device keeps";
  // The download changed the configuration: the device says so beside the value.
  EXPECT_EQ(tolvis({"read", "upper_range_value"}).out,
            "upper_range_value = 72.5189 psi  [device status 0x40: configuration changed]\n");
  const auto after = tolvis({"compare", a});
  EXPECT_EQ(after.code, 0) << after.out;
}

// A dataset is read by machines: its "text" has the decimal point in every
// language; the screen has the language's mark, and takes it typed.
TEST_F(ConfigCommands, ADatasetsTextHasTheDecimalPointWhateverTheLanguage) {
  const auto a = path("a.json");
  ASSERT_EQ(tolvis({"--lang", "de", "upload", "-o", a}).code, 0);
  EXPECT_TRUE(contains(file_text(a), "\"text\": \"0.4 s\"")) << file_text(a);
  const auto edit = tolvis({"--lang", "de", "--offline", a, "write", "pressure_damping=3,5"});
  ASSERT_EQ(edit.code, 0) << edit.err;
  EXPECT_TRUE(contains(file_text(a), "\"text\": \"3.5 s\"")) << file_text(a);
  EXPECT_EQ(tolvis({"--lang", "de", "--offline", a, "read", "pressure_damping"}).out, "pressure_damping = 3,5 s\n");
}

TEST_F(ConfigCommands, AReplacementDeviceTakesTheDatasetAndTheUserIsTold) {
  const auto a = path("a.json");
  device->state().damping_s = 1.5;
  ASSERT_EQ(tolvis({"upload", "-o", a}).code, 0);
  device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  device->state().device_id = 0x0A0B0C;
  const auto download = tolvis({"download", a});
  ASSERT_EQ(download.code, 0) << download.out << download.err;
  EXPECT_TRUE(contains(download.out, "note: " + a + " was taken from device id 123456; this device's id is 658188\n"))
      << download.out;
  EXPECT_TRUE(contains(download.out, "pressure_damping: written, 1.5 s\n")) << download.out;
  EXPECT_DOUBLE_EQ(device->state().damping_s, 1.5);
}

TEST_F(ConfigCommands, DumpOfflineTakesTheDatasetsValues) {
  const auto a = path("a.json");
  device->state().unit = 8;  // mbar: the measured value's format follows it
  ASSERT_EQ(tolvis({"upload", "-o", a}).code, 0);
  const auto dump = tolvis({"--offline", a, "dump"});
  ASSERT_EQ(dump.code, 0) << dump.err;
  const auto model = tolvis::session::Json::parse(dump.out);
  EXPECT_EQ(model.at("variables").size(), 88u);
}

}  // namespace
