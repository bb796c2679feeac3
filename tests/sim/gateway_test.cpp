// The simulated gateway against frames written out by hand from the
// published layouts (sim/gateway_replies.cpp lists them): its own identity,
// commands 74 and 84 of a fleet of three, routing by unique address, and
// silence for an address that nobody has.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "protocol/frame.h"
#include "protocol/wire.h"
#include "sim/gateway.h"

namespace {

using protocol::Bytes;

Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  for (std::string byte; in >> byte;) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

constexpr const char* preambles = "FF FF FF FF FF ";

// A gateway of three transmitters, tags PT-00001 to PT-00003, device ids
// 0x100001 to 0x100003; the gateway's own id 0xA00001; its clock at `now`.
struct Fleet {
  explicit Fleet(std::size_t devices = 3, std::uint32_t seed = 1)
      : gateway([&] {
          sim::GatewayOptions o;
          o.devices = devices;
          o.seed = seed;
          o.clock = [now = now] { return *now; };
          return o;
        }()) {}
  // The reply from its delimiter on, as hex; "" for none.
  std::string ask(const std::string& request) {
    const auto reply = gateway.transact(hex(preambles + request));
    if (reply.empty()) return "";
    const auto text = protocol::to_hex(reply);
    EXPECT_EQ(text.rfind(preambles, 0), 0u) << text;
    return text.substr(std::string(preambles).size());
  }
  std::shared_ptr<double> now = std::make_shared<double>(0.0);
  sim::Gateway gateway;
};

TEST(Gateway, AnswersTheStandardsFramesOfAFleetOfThree) {
  struct Case {
    const char* what;
    const char* request;  // delimiter to check byte
    const char* reply;    // delimiter to check byte; "" for silence
  };
  const Case cases[] = {
      {"command 0 at polling address 0: the gateway, universal revision 7, I/O system profile", "02 80 00 00 82",
       "06 80 00 18 00 00 FE 11 E0 05 07 01 01 08 00 A0 00 01 05 00 00 00 00 00 11 00 11 04 3B"},
      {"command 0 at the gateway's unique address", "82 91 E0 A0 00 01 00 00 52",
       "86 91 E0 A0 00 01 00 18 00 00 FE 11 E0 05 07 01 01 08 00 A0 00 01 05 00 00 00 00 00 11 00 11 04 EB"},
      {"command 74: 1 card of 64 channels, 1 device a channel, 4 devices with itself, 2 delayed, primary, 3 retries",
       "82 91 E0 A0 00 01 4A 00 18", "86 91 E0 A0 00 01 4A 0A 00 00 01 40 01 00 04 02 01 03 52"},
      {"command 84, index 2: card 0 channel 1, Orvatek 0x110E, id 0x100002, revision 5, PT-00002",
       "82 91 E0 A0 00 01 54 02 00 02 06",
       "86 91 E0 A0 00 01 54 32 00 00 00 02 00 01 00 11 11 0E 10 00 02 05 "
       "50 54 2D 30 30 30 30 32 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
       "01 01 00 11 20"},
      {"command 84, index 0: the I/O system itself", "82 91 E0 A0 00 01 54 02 00 00 04",
       "86 91 E0 A0 00 01 54 32 00 00 00 00 00 00 00 11 11 E0 A0 00 01 07 "
       "46 4C 45 45 54 20 47 41 54 45 57 41 59 20 41 30 30 30 30 31 20 20 20 20 20 20 20 20 20 20 20 20 "
       "01 04 00 11 14"},
      {"command 84, index 4 of 3: invalid selection", "82 91 E0 A0 00 01 54 02 00 04 00",
       "86 91 E0 A0 00 01 54 02 02 00 02"},
      {"command 84 with one byte: too few data bytes", "82 91 E0 A0 00 01 54 01 00 07",
       "86 91 E0 A0 00 01 54 02 05 00 05"},
      {"command 0 to device 2's unique address: device 2 answers", "82 91 0E 10 00 02 00 00 0F",
       "86 91 0E 10 00 02 00 0E 00 00 FE 11 0E 05 05 01 02 08 00 10 00 02 FD"},
      {"device id 0x100009: nobody", "82 91 0E 10 00 09 00 00 04", ""},
      {"device id 0x100000 (number 0): nobody", "82 91 0E 10 00 00 00 00 0D", ""},
      {"another maker's address with device 2's id: nobody", "82 92 0E 10 00 02 00 00 0C", ""},
      {"polling address 1: nobody", "02 81 00 00 83", ""},
      {"a broken check byte: nobody", "02 80 00 00 83", ""},
  };
  Fleet fleet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fleet.ask(c.request), c.reply);
  }
}

TEST(Gateway, RoutesEachUniqueAddressToItsOwnDevice) {
  Fleet fleet(250);
  for (std::size_t index : {1u, 2u, 64u, 65u, 250u}) {
    SCOPED_TRACE(index);
    const auto address = fleet.gateway.sub_device_address(index);
    const auto request = protocol::encode_frame({protocol::FrameKind::request, address, 13, {}});
    const auto reply = protocol::decode_frame(fleet.gateway.transact(request));
    EXPECT_TRUE(reply.address.same_device(address));
    ASSERT_EQ(reply.data.size(), 2u + 21u);
    EXPECT_EQ(protocol::get_packed_ascii(std::span(reply.data).subspan(2, 6)), fleet.gateway.tag(index));
    EXPECT_EQ(fleet.gateway.device_id(index), 0x100000u + index);
  }
  EXPECT_EQ(fleet.gateway.tag(250), "PT-00250");
}

TEST(Gateway, FindsADeviceByItsTagOnTheBroadcastAddress) {
  Fleet fleet;
  protocol::Bytes tag;
  protocol::put_packed_ascii(tag, "PT-00003", 8);
  const auto broadcast = protocol::Address::of_device(0, 0, 0);
  const auto reply = protocol::decode_frame(
      fleet.gateway.transact(protocol::encode_frame({protocol::FrameKind::request, broadcast, 11, tag})));
  ASSERT_EQ(reply.data.size(), 14u);
  EXPECT_EQ(protocol::get_unsigned(std::span(reply.data).subspan(11, 3)), 0x100003u);
  tag.clear();
  protocol::put_packed_ascii(tag, "PT-00004", 8);
  EXPECT_TRUE(
      fleet.gateway.transact(protocol::encode_frame({protocol::FrameKind::request, broadcast, 11, tag})).empty());
}

// Command 1 of device `index`: unit code and the pressure.
std::pair<int, float> primary_variable(sim::Gateway& gateway, std::size_t index) {
  const auto reply = protocol::decode_frame(gateway.transact(
      protocol::encode_frame({protocol::FrameKind::request, gateway.sub_device_address(index), 1, {}})));
  EXPECT_EQ(reply.data.size(), 7u);
  return {reply.data.at(2), protocol::get_float(std::span(reply.data).subspan(3, 4))};
}

TEST(Gateway, PressuresChangeWithTheClockDifferByDeviceAndFollowTheSeed) {
  Fleet fleet, same, other(3, 2);
  const auto first = primary_variable(fleet.gateway, 1);
  EXPECT_EQ(first.first, 7);  // bar
  EXPECT_GE(first.second, 0.2f);
  EXPECT_LE(first.second, 2.2f);
  EXPECT_EQ(primary_variable(same.gateway, 1), first);
  EXPECT_NE(primary_variable(other.gateway, 1), first);
  EXPECT_NE(primary_variable(fleet.gateway, 2), first);
  *fleet.now = 7.5;
  EXPECT_NE(primary_variable(fleet.gateway, 1), first);
}

TEST(Gateway, RefusesWritesThatWouldNotStayWithTheDevice) {
  Fleet fleet;
  const auto address = fleet.gateway.sub_device_address(2);
  protocol::Bytes tag_descriptor_date;
  protocol::put_packed_ascii(tag_descriptor_date, "NEWTAG", 8);
  protocol::put_packed_ascii(tag_descriptor_date, "", 16);
  protocol::put_date(tag_descriptor_date, {1, 1, 2020});
  const std::pair<std::uint8_t, protocol::Bytes> writes[] = {
      {18, tag_descriptor_date}, {40, {0x41, 0x40, 0, 0}}, {42, {}}, {145, {153, 0x01, 0x6F}}, {6, {3}}};
  for (const auto& [command, data] : writes) {
    SCOPED_TRACE(int(command));
    const auto reply = protocol::decode_frame(
        fleet.gateway.transact(protocol::encode_frame({protocol::FrameKind::request, address, command, data})));
    ASSERT_GE(reply.data.size(), 2u);
    EXPECT_EQ(reply.data[0], protocol::response_code::write_protected);
  }
  const auto tag = protocol::decode_frame(
      fleet.gateway.transact(protocol::encode_frame({protocol::FrameKind::request, address, 13, {}})));
  EXPECT_EQ(protocol::get_packed_ascii(std::span(tag.data).subspan(2, 6)), "PT-00002");
}

TEST(Gateway, RefusesAShapeOutOfRange) {
  const std::pair<std::size_t, std::uint32_t> bad[] = {
      {0, 1}, {sim::Gateway::max_sub_devices + 1, 1}, {10, 0}, {10, 99991}};
  for (const auto& [devices, first] : bad) {
    sim::GatewayOptions o;
    o.devices = devices;
    o.first_number = first;
    EXPECT_THROW(sim::Gateway{o}, std::invalid_argument) << devices << " from " << first;
  }
}

}  // namespace
