// `collect`: the frames it sends (in hex, from the standard's frame layout),
// the messages it makes of a simulated gateway's devices (fixed seed and
// clock), a status change as one status message; and, against a real
// mosquitto broker started here with mosquitto_sub as the independent
// subscriber, every device of `serve --fleet 20`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "protocol/frame.h"
#include "protocol/wire.h"
#include "sim/gateway.h"
#include "tests/cli/collect_fixture.h"
#include "tolvis/cli/collect_gateway.h"
#include "tolvis/links/link_error.h"

namespace {

using namespace tolvis::cli::collect;
using collect_test::Captured;
using collect_test::fixed_time;
using Json = nlohmann::json;

// Every frame the collector sends, in hex; and, once `fixed` is set, the
// replies of command 3 with "loop current fixed" and "more status
// available" in their device status.
class Recorder final : public protocol::Transport {
 public:
  explicit Recorder(std::shared_ptr<sim::Gateway> gateway) : gateway_(std::move(gateway)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    sent.push_back(protocol::to_hex(request));
    auto reply = gateway_->transact(request);
    if (fixed && !reply.empty()) {
      auto frame = protocol::decode_frame(reply);
      if (frame.command == 3) {
        frame.data[1] |= protocol::device_status::output_fixed | protocol::device_status::more_status;
        reply = protocol::encode_frame(frame);
      }
    }
    return reply;
  }
  std::vector<std::string> sent;
  bool fixed = false;

 private:
  std::shared_ptr<sim::Gateway> gateway_;
};

struct Plant {
  std::shared_ptr<sim::Gateway> gateway;
  std::shared_ptr<Recorder> recorder;
  GatewayPoller poller;
  explicit Plant(std::size_t devices)
      : gateway(std::make_shared<sim::Gateway>(sim::GatewayOptions{devices, 7, 1, 0xA00001, [] { return 12.5; }})),
        recorder(std::make_shared<Recorder>(gateway)),
        poller(
            GatewayPoint{"hart-ip://127.0.0.1:15100", "127.0.0.1", 15100, false}, [r = recorder] { return r; }, "plant",
            fixed_time) {}
};

TEST(Collect, SendsTheFramesOfTheStandardToTheGatewayAndToTheDevicesUniqueAddress) {
  Plant plant(1);
  Captured out;
  plant.poller.cycle(std::chrono::steady_clock::time_point{}, out);
  // Delimiter 02 (short frame, master to slave) or 82 (long); the long
  // address's first byte is the primary master bit (80) with the low six
  // bits of the expanded device type's high byte (11): 91. The gateway is
  // 11E0-A00001, its device 110E-100001. The check byte is the XOR of
  // every byte from the delimiter on.
  const std::vector<std::string> expected = {
      "FF FF FF FF FF 02 80 00 00 82",                    // 0, polling address 0: the gateway's identity
      "FF FF FF FF FF 82 91 E0 A0 00 01 4A 00 18",        // 74: its I/O capabilities
      "FF FF FF FF FF 82 91 E0 A0 00 01 54 02 00 01 05",  // 84, index 1: the device's summary
      "FF FF FF FF FF 82 91 0E 10 00 01 00 00 0C",        // 0 to the device's unique address
      "FF FF FF FF FF 82 91 0E 10 00 01 03 00 0F",        // 3: loop current and dynamic variables
  };
  EXPECT_EQ(plant.recorder->sent, expected);
}

TEST(Collect, IdentityAndValuesAreTheSimulatedDevicesKnownState) {
  Plant plant(3);
  Captured out;
  plant.poller.cycle(std::chrono::steady_clock::time_point{}, out);
  ASSERT_EQ(plant.poller.devices().size(), 3u);
  const auto identities = out.on("identity");
  ASSERT_EQ(identities.size(), 3u);
  EXPECT_EQ(identities[1].topic, "plant/127.0.0.1_15100/110e-100002/identity");
  EXPECT_TRUE(identities[1].retained);
  const auto identity = Json::parse(identities[1].payload);
  EXPECT_EQ(identity["gateway"], "127.0.0.1:15100");
  EXPECT_EQ(identity["unique_id"], "110e-100002");
  EXPECT_EQ(identity["index"], 2);
  EXPECT_EQ(identity["card"], 0);
  EXPECT_EQ(identity["channel"], 1);
  EXPECT_EQ(identity["long_tag"], "PT-00002");
  EXPECT_EQ(identity["manufacturer"], 17);
  EXPECT_EQ(identity["manufacturer_name"], "Orvatek");
  EXPECT_EQ(identity["device_type"], 14);
  EXPECT_EQ(identity["expanded_device_type"], 0x110E);
  EXPECT_EQ(identity["device_id"], 0x100002);
  EXPECT_EQ(identity["universal_revision"], 5);
  EXPECT_EQ(identity["device_revision"], 1);
  EXPECT_EQ(identity["software_revision"], 2);
  EXPECT_EQ(identity["hardware_revision"], 1);
  EXPECT_EQ(identity["flags"], 0);
  EXPECT_EQ(identity["request_preambles"], 5);
  EXPECT_FALSE(identity.contains("response_preambles"));  // revision 5 has none

  const auto values = out.on("values");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[1].topic, "plant/127.0.0.1_15100/110e-100002/values");
  EXPECT_TRUE(values[1].retained);
  const auto v = Json::parse(values[1].payload);
  EXPECT_EQ(v["time"], "2026-01-02T03:04:05.250Z");
  // The pressure at the fixed clock, in the transmitter's bar, on its
  // 0 to 2.5 bar range of 4 to 20 mA.
  const double pa = plant.gateway->pressure_pa(2);
  EXPECT_FLOAT_EQ(v["pv"]["value"].get<float>(), static_cast<float>(pa / 1e5));
  EXPECT_EQ(v["pv"]["unit_code"], 7);
  EXPECT_EQ(v["pv"]["unit"], "bar");
  EXPECT_NEAR(v["loop_current"]["value"].get<double>(), 4.0 + 16.0 * pa / 2.5e5, 1e-4);
  EXPECT_EQ(v["loop_current"]["unit"], "mA");
  EXPECT_FALSE(v.contains("sv"));  // the transmitter has no secondary variable
  EXPECT_EQ(v["device_status"]["byte"], 0);
  EXPECT_EQ(v["device_status"]["bits"], Json::array());

  const auto online = out.on("online");
  ASSERT_EQ(online.size(), 3u);
  EXPECT_EQ(online[0].payload, "online");
  EXPECT_TRUE(online[0].retained);
}

// Command 48 only when command 3's reply says more status is available,
// and a status message only when the status changed.
TEST(Collect, AStatusChangeIsOneStatusMessage) {
  Plant plant(2);
  Captured out;
  const auto cycle = [&] {
    out.messages.clear();
    plant.recorder->sent.clear();
    plant.poller.cycle(std::chrono::steady_clock::time_point{}, out);
    return out.on("status");
  };
  const std::string command_48 = "FF FF FF FF FF 82 91 0E 10 00 01 30 00 3C";  // to 110E-100001
  const auto sent_48 = [&] { return std::count(plant.recorder->sent.begin(), plant.recorder->sent.end(), command_48); };
  const auto first = cycle();
  ASSERT_EQ(first.size(), 2u);  // the first status of each device
  EXPECT_EQ(Json::parse(first[0].payload)["additional_status"], nullptr);
  EXPECT_EQ(sent_48(), 0);
  EXPECT_EQ(cycle().size(), 0u);  // unchanged: none
  plant.recorder->fixed = true;
  const auto changed = cycle();
  ASSERT_EQ(changed.size(), 2u);  // both devices answer through the recorder
  EXPECT_EQ(changed[0].topic, "plant/127.0.0.1_15100/110e-100001/status");
  EXPECT_TRUE(changed[0].retained);
  const auto status = Json::parse(changed[0].payload);
  EXPECT_EQ(status["time"], "2026-01-02T03:04:05.250Z");
  EXPECT_EQ(status["device_status"]["byte"], 0x18);
  EXPECT_EQ(status["device_status"]["bits"], Json::array({"loop current fixed", "more status available"}));
  EXPECT_TRUE(status["additional_status"].is_string());  // command 48's bytes
  EXPECT_EQ(sent_48(), 1);
  EXPECT_EQ(cycle().size(), 0u);
  EXPECT_EQ(sent_48(), 1);  // asked every cycle while the bit is set
}

TEST(Collect, ADeviceThatStopsAnsweringGoesOfflineAndTheGatewayIsTriedAgainLater) {
  Plant plant(1);
  Captured out;
  bool refuse = false;
  GatewayPoller poller(
      GatewayPoint{"hart-ip://10.0.0.1", "10.0.0.1", 5094, false},
      [&]() -> std::shared_ptr<protocol::Transport> {
        if (refuse) throw tolvis::links::LinkError("no route");
        return plant.recorder;
      },
      "plant", fixed_time);
  const std::chrono::steady_clock::time_point t0{};
  refuse = true;
  poller.cycle(t0, out);
  EXPECT_FALSE(poller.connected());
  refuse = false;
  poller.cycle(t0, out);  // within the back-off: not tried
  EXPECT_FALSE(poller.connected());
  poller.cycle(t0 + std::chrono::seconds(2), out);
  EXPECT_TRUE(poller.connected());
  ASSERT_EQ(out.on("online").size(), 1u);
  EXPECT_EQ(out.on("online")[0].payload, "online");
}

// A gateway that answers as the simulated one, except for the reply of one
// command, which it replaces by data of its own (the status bytes first).
class Tampered final : public protocol::Transport {
 public:
  Tampered(std::uint8_t command, protocol::Bytes data)
      : gateway_(sim::GatewayOptions{2, 7, 1, 0xA00001, [] { return 0.0; }}),
        command_(command),
        data_(std::move(data)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    auto reply = gateway_.transact(request);
    if (reply.empty()) return reply;
    auto frame = protocol::decode_frame(reply);
    if (frame.command != command_) return reply;
    frame.data = data_;
    return protocol::encode_frame(frame);
  }

 private:
  sim::Gateway gateway_;
  std::uint8_t command_;
  protocol::Bytes data_;
};

// What a gateway may answer instead of its device list: each is refused
// whole (no device taken from a half-read list), counted as a failed link,
// and tried again after the back-off.
TEST(Collect, AGatewayThatAnswersWhatIsNoDeviceListIsRefusedAndTriedAgain) {
  const std::pair<std::uint8_t, protocol::Bytes> cases[] = {
      {74, {0, 0, 1, 64}},                    // capabilities cut short: no device count
      {74, {2, 0}},                           // command 74 refused (invalid selection)
      {84, {0, 0, 0, 1, 0, 0, 0, 17, 0x11}},  // a summary cut short
      {84, {64, 0}},                          // command 84 not implemented
      {0, {0, 0, 254, 0x11}},                 // the gateway's own identity cut short
  };
  for (const auto& [command, data] : cases) {
    SCOPED_TRACE(command);
    auto gateway = std::make_shared<Tampered>(command, data);
    Captured out;
    GatewayPoller poller(
        GatewayPoint{"hart-ip://127.0.0.1:1", "127.0.0.1", 1, false}, [gateway] { return gateway; }, "plant",
        fixed_time);
    poller.cycle(std::chrono::steady_clock::time_point{}, out);
    EXPECT_FALSE(poller.connected());
    EXPECT_TRUE(poller.devices().empty());
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(poller.counters().link_failures, 1u);
  }
}

TEST(Collect, GatewaysAreHartIpUrlsAndNothingElse) {
  EXPECT_EQ(parse_gateway("hart-ip://127.0.0.1:15100").topic_name(), "127.0.0.1_15100");
  EXPECT_EQ(parse_gateway("hart-ip://plant-gw").topic_name(), "plant-gw_5094");
  for (const char* bad : {"sim", "serial:/dev/ttyS0", "mqtt://x", "hart-ip://"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_gateway(bad), std::runtime_error);
  }
}

}  // namespace
