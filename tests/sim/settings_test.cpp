// The simulated transmitter's settings from text and its state file.
#include "sim/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/system/system.h"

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
  // What the folder holds, by name.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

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
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"response_preambles\": 1}}", "state.response_preambles: expected a whole number from 2 to 20"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"request_preambles\": 21}}", "state.request_preambles: expected a whole number from 2 to 20"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"device_id\": 16777216}}", "state.device_id: expected a whole number from 0 to 16777215"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"final_assembly\": 16777216}}", "state.final_assembly"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"sensor_serial\": 16777216}}", "state.sensor_serial"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"serial_number\": 16777216}}", "state.serial_number"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"applied_pa\": 1e400}}", "number overflow"},
      {"{\"format\": \"tolvis simulated transmitter state 1\", \"state\": {\"simulation_current_ma\": 1e39}}", "state.simulation_current_ma: expected a number a float can hold"},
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

namespace {

// The state a fresh device reads from `file`.
sim::DeviceState state_in(const std::filesystem::path& file) {
  sim::Transmitter reader;
  EXPECT_TRUE(sim::load_state(reader, file)) << file;
  return reader.state();
}

}  // namespace

// An exchange reads the state, lets the device act and keeps what changed
// before it returns; an exchange that changes nothing leaves the file alone.
TEST(SimStateFile, EachExchangeReadsTheStateAndKeepsWhatChangedAtOnce) {
  ScratchFolder folder;
  const auto file = folder.path() / "device.json";
  const sim::StateFile state_file(file);
  sim::Transmitter device;
  state_file.exchange(device, [&] { device.state().tag = "FIRST"; });
  EXPECT_EQ(state_in(file).tag, "FIRST") << "kept at once";

  // Another program changes the file between two exchanges: the next one
  // starts from it, not from what this process held.
  sim::Transmitter other;
  sim::StateFile(file).exchange(other, [&] { other.state().message = "FROM THE OTHER"; });
  state_file.exchange(device, [&] { device.state().descriptor = "MINE"; });
  EXPECT_EQ(state_in(file).message, "FROM THE OTHER");
  EXPECT_EQ(state_in(file).descriptor, "MINE");
  EXPECT_EQ(state_in(file).tag, "FIRST");

  const auto written = std::filesystem::last_write_time(file);
  std::filesystem::last_write_time(file, written - std::chrono::hours(1));
  state_file.exchange(device, [] {});
  EXPECT_EQ(std::filesystem::last_write_time(file), written - std::chrono::hours(1)) << "rewritten for nothing";
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"device.json", "device.json.lock"}));

  // What the act throws comes out, and nothing of it is kept.
  EXPECT_THROW(state_file.exchange(device,
                                   [&] {
                                     device.state().tag = "HALF";
                                     throw std::runtime_error("cut short");
                                   }),
               std::runtime_error);
  EXPECT_EQ(state_in(file).tag, "FIRST");
}

// While another holder keeps the file, an exchange waits up to its timeout
// and then says the device is busy, the state untouched.
TEST(SimStateFile, AFileHeldByAnotherIsBusyAfterTheTimeout) {
  ScratchFolder folder;
  const auto file = folder.path() / "device.json";
  sim::Transmitter device;
  sim::StateFile(file).exchange(device, [&] { device.state().tag = "KEPT"; });
  bool acted = false;
  {
    const platform::system::FileLock held(folder.path() / "device.json.lock", std::chrono::milliseconds(0));
    try {
      sim::StateFile(file, {std::chrono::milliseconds(0), {}}).exchange(device, [&] { acted = true; });
      ADD_FAILURE() << "a held file was taken";
    } catch (const sim::StateFileError& e) {
      EXPECT_TRUE(contains(e.what(), "device " + file.string() + " is busy")) << e.what();
    }
  }
  EXPECT_FALSE(acted);
  sim::StateFile(file, {std::chrono::milliseconds(0), {}}).exchange(device, [&] { acted = true; });
  EXPECT_TRUE(acted) << "free again once the holder let go";
  EXPECT_EQ(state_in(file).tag, "KEPT");
}

#if !defined(_WIN32)

namespace {

// Runs `child` in a process of its own, which ends with its result (or a
// signal); it is ended by an alarm if it does not end by itself.
pid_t start_process(const std::function<bool()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    bool done = false;
    try {
      done = child();
    } catch (...) {
    }
    ::_exit(done ? 0 : 1);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace

// Two processes, each exchanging with the device through one state file,
// lose none of their updates: each exchange reads, acts and writes under
// the lock.
TEST(SimStateFile, TwoProcessesOnOneFileLoseNoUpdate) {
  ScratchFolder folder;
  const auto file = folder.path() / "device.json";
  sim::Transmitter device;
  sim::StateFile(file).exchange(device, [&] { device.state().sensor_serial = 0; });
  constexpr int each = 100;
  const auto count_up = [&] {
    sim::Transmitter own;
    const sim::StateFile state_file(file, {std::chrono::seconds(20), {}});
    for (int i = 0; i < each; ++i) state_file.exchange(own, [&] { ++own.state().sensor_serial; });
    return true;
  };
  const pid_t first = start_process(count_up);
  const pid_t second = start_process(count_up);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_status(first), 0);
  EXPECT_EQ(wait_status(second), 0);
  EXPECT_EQ(state_in(file).sensor_serial, 2u * each);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"device.json", "device.json.lock"}));
}

// A process ended by a signal while it saves leaves a whole state and no
// stray file: the signals that end a program wait for the rename, so the
// acknowledged write is kept; SIGKILL cannot wait, and leaves the state
// from before and its new file, which the next exchange removes. The kill
// comes at a fixed point, between the new state on the disk and the rename.
TEST(SimStateFile, ASignalDuringTheSaveLeavesAWholeStateAndNoStrayFile) {
  struct Case {
    int signal;
    const char* tag_after;
  };
  const Case cases[] = {{SIGINT, "NEW"}, {SIGTERM, "NEW"}, {SIGHUP, "NEW"}, {SIGKILL, "OLD"}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    const auto file = folder.path() / "device.json";
    sim::Transmitter device;
    sim::StateFile(file).exchange(device, [&] { device.state().tag = "OLD"; });
    const pid_t child = start_process([&] {
      std::signal(c.signal, SIG_DFL);  // as a program that does not catch it
      sim::Transmitter own;
      sim::StateFile(file, {std::chrono::seconds(20), [&] { ::raise(c.signal); }}).exchange(own, [&] {
        own.state().tag = "NEW";
      });
      return true;
    });
    ASSERT_GT(child, 0);
    const int status = wait_status(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.signal << ": status " << status;
    EXPECT_EQ(state_in(file).tag, c.tag_after) << c.signal;
    if (c.signal == SIGKILL) {
      EXPECT_EQ(folder.names(), (std::vector<std::string>{"device.json", "device.json.lock", "device.json.new"}));
      sim::StateFile(file).exchange(device, [] {});
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"device.json", "device.json.lock"})) << c.signal;
  }
}

#endif
