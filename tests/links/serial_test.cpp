// HART over a serial line: the line discipline's error marks, frames found
// in the bytes of the line, and a master against a slave over a
// pseudo-terminal pair standing in for two modems.
#include <gtest/gtest.h>

#include "sim/in_process_transport.h"
#include "tests/links/link_fixture.h"
#include "tolvis/links/serial_link.h"

namespace links_test {
namespace {

using tolvis::links::FrameCollector;
using tolvis::links::LineByte;
using tolvis::links::LinkError;
using tolvis::links::MarkDecoder;

std::vector<LineByte> decode(const protocol::Bytes& raw) {
  MarkDecoder marks;
  std::vector<LineByte> out;
  for (auto b : raw)
    if (const auto decoded = marks.feed(b)) out.push_back(*decoded);
  return out;
}

TEST(SerialLine, MarksOfParityAndFramingErrorsAreUndone) {
  // A doubled 0xFF is a 0xFF; 0xFF 0x00 X is X with an error.
  const auto bytes = decode({0xFF, 0xFF, 0x41, 0xFF, 0x00, 0x42, 0xFF, 0x00, 0x00, 0x43});
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(bytes[0].value, 0xFF);
  EXPECT_FALSE(bytes[0].damaged);
  EXPECT_FALSE(bytes[1].damaged);
  EXPECT_EQ(bytes[2].value, 0x42);
  EXPECT_TRUE(bytes[2].damaged);
  EXPECT_EQ(bytes[3].value, 0x00);  // a break
  EXPECT_TRUE(bytes[3].damaged);
  EXPECT_EQ(bytes[4].value, 0x43);
  EXPECT_FALSE(bytes[4].damaged);
}

// The bytes as they come from a port with error marking: every 0xFF doubled.
protocol::Bytes marked(const protocol::Bytes& frame) {
  protocol::Bytes out;
  for (auto b : frame) {
    out.push_back(b);
    if (b == 0xFF) out.push_back(0xFF);
  }
  return out;
}

TEST(SerialLine, FramesAreFoundAfterNoiseAndADamagedByteMarksTheirFrame) {
  const auto frame = identify_request();
  auto line = marked(frame);
  line.insert(line.begin(), {0x13, 0xFF, 0xFF, 0x37});  // noise, and preambles without a delimiter
  FrameCollector collector;
  std::size_t complete = 0;
  for (const auto& b : decode(line))
    if (collector.feed(b)) ++complete;
  ASSERT_EQ(complete, 1u);
  EXPECT_FALSE(collector.damaged());
  EXPECT_EQ(protocol::decode_frame(collector.frame()).command, 0);

  // The command byte came with a parity error.
  auto damaged = marked(frame);
  const auto at = damaged.size() - 3;
  damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0x00});
  collector.reset();
  complete = 0;
  for (const auto& b : decode(damaged))
    if (collector.feed(b)) ++complete;
  EXPECT_EQ(complete, 1u);
  EXPECT_TRUE(collector.damaged());
}

tolvis::links::SerialOptions quick() {
  tolvis::links::SerialOptions o;
  // A pseudo-terminal is as fast as the machine; a loaded machine may still
  // take a while to answer, and an answer ends the wait.
  o.reply_timeout = 5s;
  o.quiet_time = 1ms;
  return o;
}

class SerialPair : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!line.available()) GTEST_SKIP() << "this machine offers no pseudo-terminals";
  }
  void serve(tolvis::links::SerialOptions options = quick()) {
    server = std::make_unique<tolvis::links::SerialServer>(line.a(), sim::in_process_transport(device), options,
                                                           [this](const std::string& text) {
                                                             std::lock_guard lock(mutex);
                                                             log.push_back(text);
                                                           });
    thread = std::thread([this] {
      try {
        server->run();
      } catch (const LinkError& e) {
        std::lock_guard lock(mutex);
        log.push_back(e.what());
      }
    });
  }
  void TearDown() override {
    if (server) server->stop();
    if (thread.joinable()) thread.join();
  }

  PtyLine line;
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  std::unique_ptr<tolvis::links::SerialServer> server;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> log;
};

TEST_F(SerialPair, MasterAndSlaveExchangeFramesAndTheMasterTakesTheDevicesPreambles) {
  device->state().request_preambles = 7;
  serve();
  tolvis::links::SerialClient client(line.b(), quick());
  EXPECT_TRUE(identifies_transmitter(client.transact(identify_request())));
  EXPECT_EQ(client.preambles(), 7u);
  // Command 13 at the unique address the identity gave.
  const auto tag = client.transact(protocol::encode_frame(
      {protocol::FrameKind::request, protocol::Address::of_device(17, 14, device->state().device_id), 13, {}}));
  ASSERT_FALSE(tag.empty());
  const auto data = protocol::decode_frame(tag).data;
  EXPECT_EQ(protocol::get_packed_ascii(std::span(data).subspan(2, 6)), "PT-101  ");
}

TEST_F(SerialPair, ASilentDeviceGivesNoAnswerAfterTheReplyTimeout) {
  device->faults().no_answer = true;
  serve();
  auto options = quick();
  options.reply_timeout = 50ms;
  tolvis::links::SerialClient client(line.b(), options);
  EXPECT_TRUE(client.transact(identify_request()).empty());
}

TEST_F(SerialPair, AVanishedPortIsReportedAndReleased) {
  serve();
  tolvis::links::SerialClient client(line.b(), quick());
  ASSERT_TRUE(identifies_transmitter(client.transact(identify_request())));
  line.cut_b();
  try {
    client.transact(identify_request());
    FAIL() << "an answer through a port that is gone";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("serial port " + line.b() + ": the port is gone"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(client.transact(identify_request()), LinkError);
}

TEST_F(SerialPair, APortInUseOrMissingIsRefusedByName) {
  serve();
  try {
    tolvis::links::SerialClient second(line.a());
    FAIL() << "a port opened twice";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find(line.a() + ": is in use by another program"), std::string::npos) << e.what();
  }
  try {
    tolvis::links::SerialClient missing("/dev/no-such-port");
    FAIL() << "a missing port opened";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open the serial port /dev/no-such-port"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace links_test
