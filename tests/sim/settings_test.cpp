// The simulated transmitter's settings from text and its state file.
#include "sim/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ScratchFolder {
 public:
  ScratchFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("tolvis-sim-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

TEST(SimSettings, EachSettingChangesWhatItNames) {
  struct Case {
    const char* setting;
    std::function<bool(const sim::Transmitter&)> holds;
  };
  // clang-format off
  const Case cases[] = {
      {"write_protect=on", [](const sim::Transmitter& d) { return d.write_protected(); }},
      {"write_protect=off", [](const sim::Transmitter& d) { return !d.write_protected(); }},
      {"pressure=1.5 bar", [](const sim::Transmitter& d) { return d.state().applied_pa == 1.5e5; }},
      {"pressure=-200mbar", [](const sim::Transmitter& d) { return d.state().applied_pa == -2.0e4; }},
      {"pressure = 10 PSI", [](const sim::Transmitter& d) { return std::abs(d.state().applied_pa - 68947.57) < 1e-6; }},
      {"response.1=8", [](const sim::Transmitter& d) { return d.faults().response_codes.at(1) == 8; }},
      {"response.145=0x10", [](const sim::Transmitter& d) { return d.faults().response_codes.at(145) == 16; }},
      {"silent.48=on", [](const sim::Transmitter& d) { return d.faults().silent_commands.count(48) == 1; }},
      {"silent=on", [](const sim::Transmitter& d) { return d.faults().no_answer; }},
      {"checksum.3=bad", [](const sim::Transmitter& d) { return d.faults().bad_check_commands.count(3) == 1; }},
      {"checksum=bad", [](const sim::Transmitter& d) { return d.faults().wrong_check_byte; }},
      {"comm_error=0x08", [](const sim::Transmitter& d) { return d.faults().communication_error == 0x08; }},
      {"polling_address=3", [](const sim::Transmitter& d) { return d.multidrop(); }},
      {"request_preambles=12", [](const sim::Transmitter& d) { return d.state().request_preambles == 12; }},
      {"response_preambles=7", [](const sim::Transmitter& d) { return d.state().response_preambles == 7; }},
      {"tag=ft-7", [](const sim::Transmitter& d) { return d.state().tag == "FT-7"; }},
  };
  // clang-format on
  for (const auto& c : cases) {
    sim::Transmitter device;
    sim::apply_setting(device, c.setting);
    EXPECT_TRUE(c.holds(device)) << c.setting;
  }
  // A later setting undoes an earlier one.
  sim::Transmitter device;
  sim::apply_settings(
      device, {"response.1=8", "silent.2=on", "checksum.3=bad", "response.1=off", "silent.2=off", "checksum.3=good"});
  EXPECT_EQ(device.faults(), sim::Faults{});
}

TEST(SimSettings, AWrongSettingIsRefusedWithWhatIsExpectedAndChangesNothing) {
  struct Case {
    const char* setting;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"write_protect", "expected NAME=VALUE"},
      {"write_protect=yes", "expected on or off"},
      {"pressure=1.5", "needs its unit"},
      {"pressure=1.5 furlong", "unknown pressure unit 'furlong'"},
      {"pressure=bar", "expected a pressure with its unit"},
      {"response=8", "name the command"},
      {"response.1=256", "from 0 to 255"},
      {"response.x=8", "from 0 to 255"},
      {"silent.1=maybe", "expected on or off"},
      {"checksum.1=on", "expected bad or good"},
      {"polling_address=16", "from 0 to 15"},
      {"write_protect.3=on", "takes no command number"},
      {"tag=PT-1010101", "exceeds 8"},
      {"tag=ä", "character 'ä'"},
      {"temperature=20", "unknown setting 'temperature'"},
      {"pressure=", "the value is missing"},
  };
  // clang-format on
  for (const auto& c : cases) {
    sim::Transmitter device;
    try {
      sim::apply_setting(device, c.setting);
      ADD_FAILURE() << c.setting << " was taken";
    } catch (const sim::SettingError& e) {
      EXPECT_TRUE(contains(e.what(), c.message)) << c.setting << ": " << e.what();
    }
    EXPECT_EQ(device.state(), sim::DeviceState{}) << c.setting;
    EXPECT_EQ(device.faults(), sim::Faults{}) << c.setting;
  }
  EXPECT_TRUE(contains(sim::settings_help(), "write_protect=on|off"));
}

TEST(SimStateFile, KeepsTheWholeStateAndTheFaultsFromRunToRun) {
  ScratchFolder folder;
  const auto file = folder.path() / "device.json";
  sim::Transmitter first;
  EXPECT_FALSE(sim::load_state(first, file)) << "no file yet: a factory-new device";
  sim::apply_settings(first, {"write_protect=on", "pressure=2 bar", "response.1=8", "silent.3=on", "tag=PT-7"});
  first.state().fixed_current_ma = 5.5f;
  first.state().date = {31, 1, 2025};
  first.state().sensor_table[4] = 4242;
  sim::save_state(first, file);

  sim::Transmitter second;
  ASSERT_TRUE(sim::load_state(second, file));
  EXPECT_EQ(second.state(), first.state());
  EXPECT_EQ(second.faults(), first.faults());
  // Nothing but the file itself is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(SimStateFile, ADamagedFileIsAClearErrorAndTheDeviceStaysAsItWas) {
  ScratchFolder folder;
  struct Case {
    const char* content;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"", "not valid JSON"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"tag\": ", "not valid JSON"},
      {"[1, 2]", "not a state of the simulated transmitter"},
      {"{\"state\": {}}", "not a state of the simulated transmitter"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"unit\": 300}}", "state.unit: expected a whole number from 0 to 255"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"tag\": 5}}", "state.tag: expected a text"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"colour\": 5}}", "unknown key 'colour'"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"faults\": {\"response_codes\": {\"x\": 1}}}", "command numbers 0 to 255"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"date\": {\"day\": 0, \"month\": 1, \"year\": 2000}}}", "state.date"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"sensor_table_index\": 0}}", "sensor_table_index"},
  };
  // clang-format on
  const auto file = folder.path() / "device.json";
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.content;
    sim::Transmitter device;
    device.state().tag = "KEPT";
    try {
      sim::load_state(device, file);
      ADD_FAILURE() << c.content << " was taken";
    } catch (const sim::StateFileError& e) {
      EXPECT_TRUE(contains(e.what(), c.message)) << c.content << ": " << e.what();
      EXPECT_TRUE(contains(e.what(), file.string())) << "the message names the file";
    }
    EXPECT_EQ(device.state().tag, "KEPT");
  }
  sim::Transmitter device;
  EXPECT_THROW(sim::load_state(device, folder.path()), sim::StateFileError) << "a folder is no state file";
  EXPECT_THROW(sim::save_state(device, folder.path() / "no" / "such" / "folder.json"), sim::StateFileError);
}
