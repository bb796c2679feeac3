// The simulated transmitter behind `--device sim:FILE`: the file is the
// device's memory, written before each answer comes back, and shared with
// other programs under its lock.
#include "tolvis/cli/sim_device.h"

#include <gtest/gtest.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <chrono>
#include <filesystem>
#include <sstream>

#include "platform/system/system.h"
#include "protocol/frame.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/links/link_error.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SimDeviceFile : public ::testing::Test {
 protected:
  SimDeviceFile() {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~SimDeviceFile() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // The state a fresh device reads from the file.
  sim::DeviceState stored() const {
    sim::Transmitter reader;
    EXPECT_TRUE(sim::load_state(reader, file));
    return reader.state();
  }
  // Command 19 (write final assembly number, 3 bytes) to the device.
  static protocol::Bytes write_final_assembly(const tolvis::cli::SimDevice& sim, std::uint32_t number) {
    return protocol::encode_frame({protocol::FrameKind::request,
                                   sim.device()->address(),
                                   19,
                                   {static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 8),
                                    static_cast<std::uint8_t>(number)}});
  }

  const fs::path folder = fs::temp_directory_path() / ("tolvis-sim-device-" + std::to_string(::getpid()));
  const fs::path file = folder / "device.json";
};

// What the device acknowledges is in the file when the answer comes back:
// a run cut short afterwards (Ctrl-C in the interactive session) loses
// nothing. --sim settings are kept at once as well.
TEST_F(SimDeviceFile, AnAcknowledgedWriteIsInTheFileBeforeTheAnswerComesBack) {
  const tolvis::cli::SimDevice sim(tolvis::cli::parse_device("sim:" + file.string()), {"tag=PT-1"});
  EXPECT_EQ(stored().tag, "PT-1");
  const auto link = sim.transport();
  for (const std::uint32_t number : {0x010203u, 0x0A0B0Cu}) {
    const auto reply = protocol::decode_frame(link->transact(write_final_assembly(sim, number)));
    ASSERT_EQ(reply.data.at(0), 0) << "acknowledged";
    EXPECT_EQ(stored().final_assembly, number);
  }
}

// While another program holds the file past the timeout the device does not
// answer, and says why.
TEST_F(SimDeviceFile, ABusyFileIsNoAnswerWithTheReason) {
  const tolvis::cli::SimDevice sim(tolvis::cli::parse_device("sim:" + file.string()), {}, nullptr, std::chrono::milliseconds(0));
  const auto link = sim.transport();
  const platform::system::FileLock held(folder / "device.json.lock", std::chrono::milliseconds(0));
  try {
    link->transact(write_final_assembly(sim, 7));
    ADD_FAILURE() << "answered while the file was held";
  } catch (const tolvis::links::NoAnswer& e) {
    EXPECT_TRUE(contains(e.what(), "device " + file.string() + " is busy")) << e.what();
  }
  EXPECT_NE(stored().final_assembly, 7u);
  try {
    const tolvis::cli::SimDevice opened(tolvis::cli::parse_device("sim:" + file.string()), {}, nullptr, std::chrono::milliseconds(0));
    ADD_FAILURE() << "opened while the file was held";
  } catch (const tolvis::cli::UserError& e) {
    EXPECT_TRUE(contains(e.what(), "is busy")) << e.what();
  }
}

#if !defined(_WIN32)

// Two programs that write to one sim:FILE at the same time both keep their
// write (each of them lost the other's before, every time).
TEST_F(SimDeviceFile, TwoProgramsWritingAtOnceBothKeepTheirWrite) {
  const auto device = "sim:" + file.string();
  const auto program = [&](const std::string& assignment) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      std::istringstream in;
      std::ostringstream out, err;
      ::_exit(tolvis::cli::run_tolvis({"--device", device, "write", assignment}, in, out, err));
    }
    return pid;
  };
  for (int round = 0; round < 5; ++round) {
    const auto tag = "T" + std::to_string(round);
    const auto message = "M" + std::to_string(round);
    const pid_t first = program("tag=" + tag);
    const pid_t second = program("message=" + message);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t pid : {first, second}) {
      int status = -1;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": status " << status;
    }
    const auto kept = stored();
    EXPECT_EQ(kept.tag.substr(0, kept.tag.find(' ')), tag) << "round " << round;
    EXPECT_EQ(kept.message.substr(0, kept.message.find(' ')), message) << "round " << round;
  }
}

#endif

}  // namespace
