// A download interrupted after each of its exchanges in turn (a line that
// raises the flag after its k-th exchange: no timing) leaves the device's
// lock as it was, whatever was written by then.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
