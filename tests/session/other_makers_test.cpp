// Other makers' HART 5, 6 and 7 devices, as frames written out in hex from
// the HART frame layout and the command 0 tables, answered by a line of
// devices written here (not the simulator): identified by scan, listed by
// manufacturer, refused for description work, and read through the
// universal commands at the long address their identity gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/transport.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/universal_view.h"
#include "tolvis/links/scan.h"
#include "tolvis/session/device_identity.h"
#include "tolvis/session/device_session.h"

namespace other_makers_test {
namespace {

protocol::Bytes bytes_of(const std::string& hex) {
  protocol::Bytes out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

std::string hex_of(const protocol::Bytes& bytes) {
  std::string out;
  static const char digits[] = "0123456789ABCDEF";
  for (const auto b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::uint8_t check_byte(const protocol::Bytes& frame) {
  std::uint8_t check = 0;
  for (const auto b : frame) check ^= b;
  return check;
}

// A multidrop line of devices. A request is preambles (FF), the delimiter
// (02: a 1-byte polling address, 82: a 5-byte long address), the address,
// the command, the byte count, the data and the check byte (the XOR of
// everything from the delimiter). Each device answers from its table of
// replies (response code, device status and data, in hex) with delimiter
// 06 or 86, the request's address and a fresh check byte; a command it has
// no reply for gets response code 64, not implemented.
class HexLine final : public protocol::Transport {
 public:
  struct Device {
    std::uint8_t polling_address;
    std::string long_address;                   // "A6 06 0A 0B 0C"
    std::map<int, std::string> replies;         // command -> "00 00 ..."
  };
  explicit HexLine(std::vector<Device> devices) : devices_(std::move(devices)) {}

  // The requests, from the delimiter to the check byte.
  std::vector<std::string> requests;

  protocol::Bytes transact(const protocol::Bytes& request) override {
    std::size_t at = 0;
    while (at < request.size() && request[at] == 0xFF) ++at;
    const protocol::Bytes frame(request.begin() + static_cast<std::ptrdiff_t>(at), request.end());
    requests.push_back(hex_of(frame));
    EXPECT_GE(at, 2u) << "fewer than 2 preambles";
    EXPECT_EQ(check_byte(frame), 0) << "wrong check byte: " << hex_of(frame);
    const bool long_form = frame.at(0) == 0x82;
    EXPECT_TRUE(long_form || frame.at(0) == 0x02) << hex_of(frame);
    const std::size_t address_bytes = long_form ? 5 : 1;
    const protocol::Bytes address(frame.begin() + 1, frame.begin() + 1 + static_cast<std::ptrdiff_t>(address_bytes));
    const auto command = frame.at(1 + address_bytes);
    for (const auto& device : devices_) {
      const bool mine = long_form ? hex_of(address) == device.long_address
                                  : address[0] == (0x80 | device.polling_address);
      if (!mine) continue;
      const auto found = device.replies.find(command);
      const auto data = bytes_of(found == device.replies.end() ? "40 00" : found->second);
      protocol::Bytes reply{static_cast<std::uint8_t>(long_form ? 0x86 : 0x06)};
      reply.insert(reply.end(), address.begin(), address.end());
      reply.push_back(command);
      reply.push_back(static_cast<std::uint8_t>(data.size()));
      reply.insert(reply.end(), data.begin(), data.end());
      reply.push_back(check_byte(reply));
      reply.insert(reply.begin(), 5, 0xFF);
      return reply;
    }
    return {};  // nobody at that address
  }

 private:
  std::vector<Device> devices_;
};

// Rosemount (38), HART 5: device type 06, device revision 3, id 0A0B0C;
// its long address is 26 & 3F | 80, 06, then the id.
const HexLine::Device hart5{0, "A6 06 0A 0B 0C",
                            {{0, "00 00 FE 26 06 05 05 03 01 08 00 0A 0B 0C"},
                             {1, "00 00 07 3F C0 00 00"}}};  // bar, 1.5
// ABB Automation (26), HART 6: 17 bytes of identity and two more that a
// master must ignore.
const HexLine::Device hart6{1, "9A 11 00 00 2A",
                            {{0, "00 00 FE 1A 11 05 06 02 01 08 00 00 00 2A 05 04 00 03 00 AA BB"},
                             {1, "00 00 0C 43 7A 00 00"},  // kPa, 250
                             {20, "00 00 54 41 4E 4B 2D 37 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
                                  "20 20 20 20 20 20 20"}}};
// An unlisted maker (0x6123), HART 7: expanded device type E1A3 (its low 14
// bits in the long address: A1 A3), manufacturer in bytes 17-18.
const HexLine::Device hart7{2, "A1 A3 12 34 56",
                            {{0, "00 00 FE E1 A3 05 07 0A 07 28 00 12 34 56 05 04 00 01 00 61 23 61 23 01"},
                             {1, "00 10 20 41 AC 00 00"}}};  // unit 32, 21.5; device status 10 (more status)
// A HART 7 device whose command 0 reply stops after the bytes of revision 5.
const HexLine::Device cut7{3, "A1 A3 65 43 21", {{0, "00 00 FE E1 A3 05 07 0A 07 28 00 65 43 21"}}};

TEST(OtherMakers, ScanListsEveryDeviceThatAnswersAndWhyOneIsUnreadable) {
  HexLine line({hart5, hart6, hart7, cut7});
  const auto found = tolvis::links::scan(line, 0, 5);
  ASSERT_EQ(found.size(), 4u);
  struct Expected {
    std::uint16_t manufacturer, device_type;
    int universal, revision;
    std::uint32_t id;
    const char* text;
    const char* tag_request;
  };
  const Expected expected[] = {
      {38, 0x06, 5, 3, 0x0A0B0C, "Rosemount (38), device type 0x06, device revision 3, universal revision 5",
       "82 A6 06 0A 0B 0C 0D 00 22"},
      {26, 0x11, 6, 2, 0x00002A, "ABB Automation (26), device type 0x11, device revision 2, universal revision 6",
       "82 9A 11 00 00 2A 0D 00 2E"},
      {0x6123, 0xE1A3, 7, 10, 0x123456,
       "manufacturer 0x6123, device type 0xE1A3, device revision 10, universal revision 7",
       "82 A1 A3 12 34 56 0D 00 FD"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].text);
    ASSERT_TRUE(found[i].identity) << found[i].unreadable;
    const auto& id = *found[i].identity;
    EXPECT_EQ(found[i].polling_address, i);
    EXPECT_EQ(id.manufacturer, expected[i].manufacturer);
    EXPECT_EQ(id.device_type, expected[i].device_type);
    EXPECT_EQ(id.universal_revision, expected[i].universal);
    EXPECT_EQ(id.device_revision, expected[i].revision);
    EXPECT_EQ(id.device_id, expected[i].id);
    EXPECT_NE(id.text().find(expected[i].text), std::string::npos) << id.text();
    // The tag was asked for at the long address the identity gives; the
    // devices do not implement command 13 here, so none is listed.
    EXPECT_NE(std::find(line.requests.begin(), line.requests.end(), expected[i].tag_request), line.requests.end());
    EXPECT_FALSE(found[i].tag);
  }
  EXPECT_EQ(found[3].polling_address, 3);
  EXPECT_FALSE(found[3].identity);
  EXPECT_NE(found[3].unreadable.find("universal revision 7 has 12 data bytes after the status where its layout has 22"),
            std::string::npos)
      << found[3].unreadable;
  // Address 4 and 5 were asked (twice each: one retry) and stayed silent.
  EXPECT_EQ(std::count(line.requests.begin(), line.requests.end(), "02 84 00 00 86"), 2);
}

TEST(DescribedDevice, CoversItsManufacturerAndTypeAndTheRevisionWhenTheDescriptionGivesOne) {
  const auto identity = [](std::uint8_t universal, std::uint16_t manufacturer, std::uint16_t type,
                           std::uint16_t expanded, std::uint8_t revision) {
    protocol::DeviceIdentity id;
    id.universal_revision = universal;
    id.manufacturer = manufacturer;
    id.device_type = type;
    id.expanded_device_type = expanded;
    id.device_revision = revision;
    return id;
  };
  const tolvis::session::DescribedDevice any_revision{17, 14, std::nullopt, "Orvatek TENSIVO M"};
  const tolvis::session::DescribedDevice revision_1{17, 14, 1, "Orvatek TENSIVO M"};
  struct Case {
    const char* what;
    protocol::DeviceIdentity device;
    bool by_any_revision, by_revision_1;
  };
  const Case cases[] = {
      {"HART 5, the same", identity(5, 17, 14, 0x110E, 1), true, true},
      {"HART 5, another revision", identity(5, 17, 14, 0x110E, 2), true, false},
      {"HART 7, expanded type from the 8-bit codes", identity(7, 17, 0x110E, 0x110E, 1), true, true},
      {"another device type", identity(5, 17, 15, 0x110F, 1), false, false},
      {"another maker, the same type", identity(5, 26, 14, 0x1A0E, 1), false, false},
      {"HART 7, another maker", identity(7, 0x6123, 0x110E, 0x110E, 1), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(any_revision.covers(c.device), c.by_any_revision);
    EXPECT_EQ(revision_1.covers(c.device), c.by_revision_1);
  }
  EXPECT_EQ(revision_1.text(), "the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)");
}

// The device revision comes from the server's own name
// ("..._R<manufacturer><type><revision><description revision>", hex), and
// only when that name is of the same device.
TEST(DescribedDevice, TakesTheRevisionFromTheServersOwnNameOfTheSameDevice) {
  const auto model = tolvis::session::registered_model(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT));
  struct Case {
    const char* name;
    std::optional<std::uint8_t> revision;
  };
  const Case cases[] = {
      {"TOLVIS_R110e0101", 1},    {"TOLVIS_R110e0301.dll", 3}, {"TOLVIS_R110E0A01", 10},
      {"TOLVIS_R120e0101", {}},   // another maker
      {"TOLVIS_R110f0101", {}},   // another device type
      {"TOLVIS_R110e01", {}},     // cut short
      {"TOLVIS_R110eg101", {}},   // not hex
      {"TOLVIS", {}},             {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto described = tolvis::session::described_device(model, tolvis::session::Language::en, c.name);
    EXPECT_EQ(described.manufacturer, 17);
    EXPECT_EQ(described.device_type, 14);
    EXPECT_EQ(described.device_revision, c.revision);
  }
}

class OnAnotherMakersDevice : public ::testing::TestWithParam<HexLine::Device> {
 protected:
  tolvis::session::SessionOptions options() {
    tolvis::session::SessionOptions o;
    o.polling_address = GetParam().polling_address;
    return o;
  }
  std::shared_ptr<HexLine> line = std::make_shared<HexLine>(std::vector{hart5, hart6, hart7});
  tolvis::session::DeviceSession session{tolvis::session::connect_server(TOLVIS_SERVER_OBJECT), line, options()};
};

TEST_P(OnAnotherMakersDevice, DescriptionWorkIsRefusedNamingBothIdentities) {
  EXPECT_FALSE(session.covered());
  try {
    session.read("measured_parameter");
    ADD_FAILURE() << "read";
  } catch (const tolvis::session::SessionError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("the device is " + session.device_identity().text()), std::string::npos) << what;
    EXPECT_NE(what.find("not the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)"), std::string::npos) << what;
  }
  // Only the identity went out.
  EXPECT_EQ(line->requests.size(), 1u);
}

TEST_P(OnAnotherMakersDevice, ThePrimaryVariableIsReadThroughCommandOneAtTheLongAddress) {
  std::ostringstream out;
  EXPECT_EQ(tolvis::cli::read_universal(session, {"pv"}, false, out), 0);
  const std::map<std::uint8_t, std::string> shown{{0, "pv = 1.5 bar\n"},
                                                  {1, "pv = 250 kPa\n"},
                                                  {2, "pv = 21.5 (unit code 32)  (device status 0x10)\n"}};
  EXPECT_EQ(out.str(), shown.at(GetParam().polling_address));
  ASSERT_EQ(line->requests.size(), 2u);
  const auto sent = bytes_of("82 " + GetParam().long_address + " 01 00");
  EXPECT_EQ(line->requests[1], hex_of(sent) + " " + hex_of({check_byte(sent)}));
}

TEST_P(OnAnotherMakersDevice, ACommandTheDeviceDoesNotImplementIsSaidSo) {
  std::ostringstream out;
  if (GetParam().replies.count(20)) {
    tolvis::cli::read_universal(session, {"long_tag"}, false, out);
    EXPECT_EQ(out.str(), "long_tag = TANK-7\n");
    return;
  }
  try {
    tolvis::cli::read_universal(session, {"long_tag"}, false, out);
    ADD_FAILURE() << out.str();
  } catch (const tolvis::cli::UserError& e) {
    EXPECT_EQ(std::string(e.what()), "command 20 (read long tag): the device does not implement it (response code 64)");
  }
}

INSTANTIATE_TEST_SUITE_P(Hart5To7, OnAnotherMakersDevice, ::testing::Values(hart5, hart6, hart7),
                         [](const auto& param_info) { return "AtPollingAddress" + std::to_string(param_info.param.polling_address); });

}  // namespace
}  // namespace other_makers_test
