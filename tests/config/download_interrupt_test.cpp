// A download interrupted after each of its exchanges in turn (a line that
// raises the flag after its k-th exchange: no timing) leaves the device's
// lock as it was, whatever was written by then.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocol/frame.h"
#include "sim/in_process_transport.h"
#include "sim/transmitter.h"
#include "tolvis/config/download.h"
#include "tolvis/config/upload.h"

namespace {

class CountingLine final : public protocol::Transport {
 public:
  CountingLine(std::shared_ptr<protocol::Transport> line, int after) : line_(std::move(line)), after_(after) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    auto answer = line_->transact(request);
    if (++exchanges == after_) interrupted = true;
    return answer;
  }
  int exchanges = 0;
  bool interrupted = false;

 private:
  std::shared_ptr<protocol::Transport> line_;
  int after_;
};

TEST(InterruptedDownload, LeavesTheLockAsItWasAfterEveryExchange) {
  constexpr std::uint16_t lock = 1234;
  const auto fresh_device = [] {
    auto device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    device->state().lock_value = lock;
    return device;
  };
  tolvis::config::Dataset dataset;
  {
    tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                           sim::in_process_transport(fresh_device()));
    session.connect();
    dataset = tolvis::config::upload(session, "2026-12-13T01:40:00Z");
  }
  dataset.find("pressure_damping")->value = 3.5;
  dataset.find("tag")->value = "NEWTAG";
  dataset.find("message")->value = "INTERRUPTED";

  int whole = 0;
  for (int after = 0; after == 0 || after <= whole; ++after) {
    SCOPED_TRACE("interrupted after exchange " + std::to_string(after));
    const auto device = fresh_device();
    const auto line = std::make_shared<CountingLine>(sim::in_process_transport(device), after);
    tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT), line);
    tolvis::config::DownloadOptions options;
    options.interrupted = [&] { return line->interrupted; };
    const auto report = tolvis::config::download(session, dataset, options);
    EXPECT_EQ(device->state().lock_value, lock);
    if (after == 0) {
      whole = line->exchanges;
      EXPECT_TRUE(report.ok());
      EXPECT_EQ(device->state().damping_s, 3.5);
      continue;
    }
    // Interrupted while writing: the lock was put back and the user told.
    if (report.interrupted && !report.writes.empty()) {
      EXPECT_TRUE(report.post_download_ran);
    }
  }
  EXPECT_GT(whole, 10);
}

// A write whose answer is damaged went out once; the read-back decides, and
// the device holds it: written (it was "failed" and not read back before).
TEST(UnknownOutcome, AWriteWhoseAnswerIsDamagedIsSentOnceAndReadBack) {
  auto device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  tolvis::config::Dataset dataset;
  {
    tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                           sim::in_process_transport(device));
    session.connect();
    dataset = tolvis::config::upload(session, "2026-12-13T01:40:00Z");
  }
  dataset.find("tag")->value = "NEWTAG";
  device->faults().bad_check_commands.insert(18);
  const auto line = std::make_shared<CountingLine>(sim::in_process_transport(device), 0);
  int sent_18 = 0;
  tolvis::session::SessionOptions options;
  options.trace = [&](bool sent, const protocol::Bytes& frame) {
    if (sent && protocol::decode_frame(frame).command == 18) ++sent_18;
  };
  tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT), line, options);
  const auto report = tolvis::config::download(session, dataset);
  EXPECT_EQ(sent_18, 1) << "not sent again";
  ASSERT_EQ(report.writes.size(), 1u);
  EXPECT_EQ(report.writes[0].name, "tag");
  EXPECT_EQ(report.writes[0].kind, tolvis::config::WriteOutcome::Kind::written) << report.writes[0].detail;
  EXPECT_EQ(device->state().tag.substr(0, 6), "NEWTAG");
  EXPECT_TRUE(report.post_download_ran);
}

// The line goes silent for the lock's restore (command 145 writing 1234 to
// the lock register): for its tries only, or for good.
class SilentForTheRestore final : public protocol::Transport {
 public:
  SilentForTheRestore(std::shared_ptr<protocol::Transport> line, bool for_good)
      : line_(std::move(line)), for_good_(for_good) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    const auto frame = protocol::decode_frame(request);
    const bool restore = frame.command == 145 && frame.data.size() >= 2 && frame.data[frame.data.size() - 2] == 0x04 &&
                         frame.data.back() == 0xD2;
    if (restore || (for_good_ && silent_)) {
      silent_ = true;
      return {};
    }
    return line_->transact(request);
  }

 private:
  std::shared_ptr<protocol::Transport> line_;
  bool for_good_;
  bool silent_ = false;
};

struct RestoreCase {
  const char* name;
  bool for_good;
  const char* device_holds;
};

class LockNotRestored : public ::testing::TestWithParam<RestoreCase> {};

// Said as a failure, never as success, with what the device holds (read
// again), the value to put back and the command that does it.
TEST_P(LockNotRestored, NamesTheValueToPutBackAndTheCommand) {
  auto device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  device->state().lock_value = 1234;
  tolvis::config::Dataset dataset;
  {
    tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                           sim::in_process_transport(device));
    session.connect();
    dataset = tolvis::config::upload(session, "2026-12-13T01:40:00Z");
  }
  dataset.find("tag")->value = "NEWTAG";
  tolvis::session::DeviceSession session(
      tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
      std::make_shared<SilentForTheRestore>(sim::in_process_transport(device), GetParam().for_good));
  const auto report = tolvis::config::download(session, dataset);
  EXPECT_FALSE(report.ok());
  EXPECT_FALSE(report.post_download_ran);
  ASSERT_EQ(report.failures.size(), 1u);
  const auto& failure = report.failures.front();
  EXPECT_NE(failure.find("putting the device's lock back failed"), std::string::npos) << failure;
  EXPECT_NE(failure.find(GetParam().device_holds), std::string::npos) << failure;
  EXPECT_NE(failure.find("Put it back with `tolvis write security_locking=1234` (command 145"), std::string::npos)
      << failure;
  EXPECT_EQ(device->state().lock_value, 367) << "released: the restore never reached the device";
}

INSTANTIATE_TEST_SUITE_P(Each, LockNotRestored,
                         ::testing::Values(RestoreCase{"ForItsTries", false, "the device holds security_locking = 367"},
                                           RestoreCase{"ForGood", true, "what the device holds is unknown"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
