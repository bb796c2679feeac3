// `--unique-id`: every subcommand talks to one device behind a HART-IP
// gateway by its unique (long) address. Against `serve --fleet 3`, the
// frames of a read carry the sub-device's five address bytes (checked
// against frames built here from the standard's layout); an id of the
// wrong form or one no device has gets a clear error.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <functional>
#include <future>
#include <sstream>
#include <tuple>

#include "tests/support/tolvis_run.h"
#include "tolvis/cli/device_option.h"

namespace {

using namespace std::chrono_literals;
using test_support::Outcome;
using test_support::tolvis_run;

// A request frame as the standard lays it out, as HART-IP carries it (no
// preambles): delimiter 0x82 (long frame, master to slave), the unique
// address (primary master bit, six bits of the expanded device type's first
// byte, its second byte, the device id), command, byte count, data, the XOR
// of every byte from the delimiter on.
std::string long_request(std::uint16_t expanded_type, std::uint32_t device_id, std::uint8_t command,
                         std::vector<std::uint8_t> data = {}) {
  std::vector<std::uint8_t> frame = {0x82,
                                     static_cast<std::uint8_t>(0x80 | ((expanded_type >> 8) & 0x3F)),
                                     static_cast<std::uint8_t>(expanded_type & 0xFF),
                                     static_cast<std::uint8_t>(device_id >> 16),
                                     static_cast<std::uint8_t>(device_id >> 8),
                                     static_cast<std::uint8_t>(device_id),
                                     command,
                                     static_cast<std::uint8_t>(data.size())};
  frame.insert(frame.end(), data.begin(), data.end());
  std::uint8_t check = 0;
  for (const auto byte : frame) check ^= byte;
  frame.push_back(check);
  std::string hex;
  char two[4];
  for (const auto byte : frame) {
    std::snprintf(two, sizeof two, "%s%02X", hex.empty() ? "" : " ", byte);
    hex += two;
  }
  return hex;
}

// The frames sent ("-> ...") in a --trace.
std::vector<std::string> sent_frames(const std::string& err) {
  std::vector<std::string> sent;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("-> ")) sent.push_back(line.substr(3));
  return sent;
}

// `serve --fleet 3` on a free loopback port for the test's life.
class Fleet {
 public:
  Fleet() {
    std::promise<std::pair<std::uint16_t, std::function<void()>>> up;
    auto started = up.get_future();
    tolvis::cli::Environment environment;
    environment.serving = [&up](std::uint16_t port, std::function<void()> stop) {
      up.set_value({port, std::move(stop)});
    };
    done_ = std::async(std::launch::async, [environment] {
      return tolvis_run({"serve", "--fleet", "3", "--listen", "127.0.0.1:0"}, environment);
    });
    if (started.wait_for(10s) != std::future_status::ready) throw std::runtime_error("serve --fleet did not start");
    std::tie(port_, stop_) = started.get();
  }
  ~Fleet() {
    stop_();
    done_.wait_for(10s);
  }
  std::string url() const { return "hart-ip://127.0.0.1:" + std::to_string(port_); }

 private:
  std::uint16_t port_ = 0;
  std::function<void()> stop_;
  std::future<Outcome> done_;
};

TEST(UniqueId, ReadsASubDeviceBehindTheGatewayByItsLongAddress) {
  Fleet fleet;
  // The second sub-device: expanded device type 110E, device id 100002.
  const auto o =
      tolvis_run({"--device", fleet.url(), "--unique-id", "110e-100002", "--trace", "read", "measured_parameter"});
  ASSERT_EQ(o.code, 0) << o.err;
  // Command 0 to its unique address, then the reads that the value and its
  // display need (1: the primary variable and its unit; 142: the display
  // format), each to the same five address bytes.
  const std::vector<std::string> expected = {long_request(0x110E, 0x100002, 0), long_request(0x110E, 0x100002, 1),
                                             long_request(0x110E, 0x100002, 142, {0x00})};
  EXPECT_EQ(sent_frames(o.err), expected) << o.err;
  EXPECT_TRUE(o.out.starts_with("measured_parameter = ")) << o.out;
  EXPECT_TRUE(o.out.ends_with(" bar\n")) << o.out;
}

// Other subcommands go the same way: every frame to the third sub-device's
// address, from command 0 on; the fleet's devices refuse writes
// (write-protected, response code 7), and that refusal comes from it too.
TEST(UniqueId, EverySubcommandTalksToThatSubDevice) {
  Fleet fleet;
  struct Case {
    std::vector<std::string> command;
    int code;
    const char* shown;
  };
  const Case cases[] = {
      {{"status"}, 0, "Device status (command 48): no errors or warnings"},
      {{"read", "measured_parameter", "--json"}, 0, "\"measured_parameter\""},
      {{"write", "tag=NEWTAG"}, tolvis::cli::exit_failure, "refused, response code 7 \"In write protect mode\""},
  };
  const auto address = long_request(0x110E, 0x100003, 0).substr(0, 17);  // "82 91 0E 10 00 03"
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.front());
    std::vector<std::string> args = {"--device", fleet.url(), "--unique-id", "110e-100003", "--trace"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const auto o = tolvis_run(args);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_NE((o.out + o.err).find(c.shown), std::string::npos) << o.out << o.err;
    const auto sent = sent_frames(o.err);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), long_request(0x110E, 0x100003, 0));
    for (const auto& frame : sent) EXPECT_EQ(frame.substr(0, 17), address) << frame;
  }
}

TEST(UniqueId, AnIdOfTheWrongFormOrThatNoDeviceHasIsAClearError) {
  Fleet fleet;
  struct Case {
    const char* id;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"110e100002", tolvis::cli::exit_usage, "give the expanded device type (4 hex digits), '-' and the device id"},
      {"110e-10000g", tolvis::cli::exit_usage, "give the expanded device type (4 hex digits), '-' and the device id"},
      {"110e-1000021", tolvis::cli::exit_usage, "as collect's topics print it, e.g. 110e-01e240"},
      {"110e-0fffff", tolvis::cli::exit_failure,
       "command 0 (read unique identifier) at unique id 110e-0fffff: device does not answer"},
      {"110e-0fffff", tolvis::cli::exit_failure, "no device behind the link has this unique id"},
  };
  tolvis::cli::Environment environment;
  environment.link_timeout = 100ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto o =
        tolvis_run({"--device", fleet.url(), "--unique-id", c.id, "read", "measured_parameter"}, environment);
    EXPECT_EQ(o.code, c.code);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

TEST(UniqueId, ParsesTheCollectorsForm) {
  const auto address = tolvis::cli::parse_unique_id("110E-01e240");
  EXPECT_TRUE(address.unique);
  EXPECT_EQ(address.manufacturer_id, 0x11);
  EXPECT_EQ(address.device_type, 0x0E);
  EXPECT_EQ(address.device_id, 0x01E240u);
}

}  // namespace
#endif
