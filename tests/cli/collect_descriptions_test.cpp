// `collect` with the registered description: a device of the type it covers
// is published with the device's own status texts and the description's
// labels, a device of another revision through the universal commands only;
// one model for every device of the type; no exchange more per cycle.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/frame.h"
#include "protocol/wire.h"
#include "sim/gateway.h"
#include "tests/cli/collect_fixture.h"
#include "tolvis/cli/collect_gateway.h"
#include "tolvis/session/server_connection.h"

namespace {

using namespace tolvis::cli::collect;
using collect_test::Captured;
using collect_test::fixed_time;
using Json = nlohmann::json;

// The gateway's replies, changed where a test says: the device revision in
// command 0 (revision 5's reply: 254, manufacturer, device type, request
// preambles, universal revision, device revision, ...), the status byte of
// command 3, the bytes of command 48. Every request is kept, in hex.
class Altering final : public protocol::Transport {
 public:
  explicit Altering(std::shared_ptr<sim::Gateway> gateway) : gateway_(std::move(gateway)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    sent.push_back(protocol::to_hex(request));
    auto reply = gateway_->transact(request);
    if (reply.empty()) return reply;
    auto frame = protocol::decode_frame(reply);
    if (frame.address.unique && !frame.address.same_device(gateway_->address())) {
      if (frame.command == 0 && device_revision) frame.data[2 + 5] = *device_revision;
      if (frame.command == 3) frame.data[1] |= device_status;
      if (frame.command == 48) frame.data = status_48;
    }
    return protocol::encode_frame(frame);
  }
  std::vector<std::string> sent;
  std::optional<std::uint8_t> device_revision;
  std::uint8_t device_status = 0;
  protocol::Bytes status_48;

 private:
  std::shared_ptr<sim::Gateway> gateway_;
};

std::shared_ptr<Descriptions> registered() {
  return std::make_shared<Descriptions>(std::vector{tolvis::session::connect_server(TOLVIS_SERVER_OBJECT)},
                                        tolvis::session::Language::en);
}

struct Plant {
  std::shared_ptr<sim::Gateway> gateway;
  std::shared_ptr<Altering> line;
  GatewayPoller poller;
  Plant(std::size_t devices, std::shared_ptr<Descriptions> descriptions, std::uint16_t port = 15100)
      : gateway(std::make_shared<sim::Gateway>(sim::GatewayOptions{devices, 7, 1, 0xA00001, [] { return 12.5; }})),
        line(std::make_shared<Altering>(gateway)),
        poller(
            GatewayPoint{"hart-ip://127.0.0.1:" + std::to_string(port), "127.0.0.1", port, false},
            [l = line] { return l; }, "plant", fixed_time, std::move(descriptions)) {}
  std::vector<Message> cycle(const char* leaf) {
    Captured out;
    line->sent.clear();
    poller.cycle(std::chrono::steady_clock::time_point{}, out);
    return out.on(leaf);
  }
};

// Loop current fixed and more status available, and in command 48 the
// transmitter's "sensor overpressure" bit (status byte 1, 0x02).
constexpr std::uint8_t fixed_and_more = 0x18;
const protocol::Bytes overpressure = {0x00, fixed_and_more, 0x02, 0x00};

TEST(CollectDescriptions, StatusMessagesOfACoveredAndAnUncoveredDeviceAreExact) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> device_revision;
    const char* status;
  };
  const Case cases[] = {
      {"covered: revision 1, the device's own texts", std::nullopt,
       R"({"time":"2026-01-02T03:04:05.250Z",)"
       R"("device_status":{"byte":24,"bits":["loop current fixed","more status available"]},)"
       R"("additional_status":"02 00","conditions":[)"
       R"({"severity":"error","variable":"xmtr_specific_status_0","bit":2,)"
       R"("text":"SENSOR OVERPRESSURE / REFER TO MANUAL / ERROR NO. 115"},)"
       R"({"severity":"warning","variable":"device_status","bit":8,)"
       R"("text":"Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes"},)"
       R"({"severity":"information","variable":"device_status","bit":16,"text":"Field device has more status available"}]})"},
      {"uncovered: revision 2, the universal words only", 2,
       R"({"time":"2026-01-02T03:04:05.250Z",)"
       R"("device_status":{"byte":24,"bits":["loop current fixed","more status available"]},)"
       R"("additional_status":"02 00"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plant plant(1, registered());
    plant.line->device_revision = c.device_revision;
    plant.line->device_status = fixed_and_more;
    plant.line->status_48 = overpressure;
    const auto status = plant.cycle("status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].topic, "plant/127.0.0.1_15100/110e-100001/status");
    EXPECT_EQ(status[0].payload, c.status);
  }
}

TEST(CollectDescriptions, ValuesOfACoveredDeviceCarryTheDescriptionsLabels) {
  Plant covered(1, registered()), universal(1, nullptr);
  auto with = Json::parse(covered.cycle("values").at(0).payload);
  const auto without = Json::parse(universal.cycle("values").at(0).payload);
  EXPECT_EQ(with["pv"]["label"], "MEASURED VALUE");
  EXPECT_EQ(with["loop_current"]["label"], "CURRENT");
  EXPECT_FALSE(without["pv"].contains("label"));
  EXPECT_FALSE(without["loop_current"].contains("label"));
  // Otherwise the same message: values, codes and symbols.
  with["pv"].erase("label");
  with["loop_current"].erase("label");
  EXPECT_EQ(with, without);
}

// Many devices of one type on two gateways: one model; devices of another
// revision build none and share the universal path.
TEST(CollectDescriptions, OneModelIsBuiltForEveryDeviceOfTheType) {
  const auto descriptions = registered();
  Plant first(150, descriptions, 15100), second(150, descriptions, 15101), other(20, descriptions, 15102);
  other.line->device_revision = 2;
  for (auto* plant : {&first, &second, &other}) plant->cycle("identity");
  EXPECT_EQ(descriptions->models_built(), 1u);
  const auto* shared = first.poller.devices().front().description.get();
  ASSERT_NE(shared, nullptr);
  for (const auto* plant : {&first, &second})
    for (const auto& device : plant->poller.devices()) EXPECT_EQ(device.description.get(), shared);
  for (const auto& device : other.poller.devices()) EXPECT_EQ(device.description, nullptr);
  EXPECT_TRUE(descriptions->problems().empty());
}

// A server whose model cannot be built covers nothing: its devices keep
// the universal messages, and `problems` says why.
TEST(CollectDescriptions, ADescriptionThatCannotBeBuiltLeavesItsDevicesUniversal) {
  const auto broken =
      std::make_shared<Descriptions>(std::vector{tolvis::session::ServerConnection{}}, tolvis::session::Language::en);
  Plant plant(2, broken);
  const auto values = plant.cycle("values");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FALSE(Json::parse(values[0].payload)["pv"].contains("label"));
  EXPECT_EQ(plant.poller.devices()[1].description, nullptr);
  ASSERT_EQ(broken->problems().size(), 1u);  // tried once, for both devices
  EXPECT_NE(broken->problems()[0].find("no data model"), std::string::npos) << broken->problems()[0];
}

// The description costs no exchange: each cycle command 3, and 48 only
// while more status is available, as on the universal path.
TEST(CollectDescriptions, ACoveredDeviceIsPolledByTheSameFrames) {
  for (const std::uint8_t status : {std::uint8_t{0}, fixed_and_more}) {
    SCOPED_TRACE(static_cast<int>(status));
    Plant covered(1, registered()), universal(1, nullptr);
    for (auto* plant : {&covered, &universal}) {
      plant->line->device_status = status;
      plant->line->status_48 = overpressure;
      plant->cycle("status");
      plant->cycle("status");
    }
    // To 110E-100001: command 3, then 48 (check bytes 0F and 3C).
    std::vector<std::string> expected = {"FF FF FF FF FF 82 91 0E 10 00 01 03 00 0F"};
    if (status) expected.push_back("FF FF FF FF FF 82 91 0E 10 00 01 30 00 3C");
    EXPECT_EQ(covered.line->sent, expected);
    EXPECT_EQ(universal.line->sent, expected);
  }
}

}  // namespace
