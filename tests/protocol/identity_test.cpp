// Command 0 replies of other makers' HART 5, 6 and 7 devices, written out byte
// by byte from the command 0 layout (see protocol/identity.h for the public
// tables it was checked against), and the long address each one leads to.
#include "protocol/identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "protocol/frame.h"
#include "protocol/wire.h"
#include "wireshark.h"

namespace {

using protocol::Bytes;
using protocol::DeviceIdentity;

Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  for (std::string byte; in >> byte;) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// Absent: a value that the device's revision does not define.
constexpr auto none = std::nullopt;

struct Device {
  const char* what;
  const char* reply;  // status bytes, then the data
  DeviceIdentity identity;
  const char* request_13;  // command 13 to the long address: delimiter to check byte
  const char* text;
};

// clang-format off
const Device devices[] = {
    {"HART 5, Krohne (69: above 63, so the address keeps its low 6 bits)",
     "00 00  FE 45 E2 05 05 02 01 08 00 00 BE EF",
     {.universal_revision = 5, .manufacturer = 69, .device_type = 0xE2, .expanded_device_type = 0x45E2,
      .device_revision = 2, .software_revision = 1, .hardware_revision = 1, .physical_signaling = 0, .flags = 0,
      .request_preambles = 5, .device_id = 0x00BEEF, .response_preambles = none, .max_device_variables = none,
      .config_change_counter = none, .extended_status = none, .private_label_distributor = none, .device_profile = none},
     "82 85 E2 00 BE EF 0D 00 B9",
     "Krohne (69), device type 0xE2, device revision 2, universal revision 5, device id 0x00BEEF"},
    {"HART 5, this transmitter as the simulator answers",
     "00 40  FE 11 0E 05 05 01 01 08 00 01 E2 40",
     {.universal_revision = 5, .manufacturer = 17, .device_type = 0x0E, .expanded_device_type = 0x110E,
      .device_revision = 1, .software_revision = 1, .hardware_revision = 1, .physical_signaling = 0, .flags = 0,
      .request_preambles = 5, .device_id = 0x01E240, .response_preambles = none, .max_device_variables = none,
      .config_change_counter = none, .extended_status = none, .private_label_distributor = none, .device_profile = none},
     "82 91 0E 01 E2 40 0D 00 B3",
     "Orvatek (17), device type 0x0E, device revision 1, universal revision 5, device id 0x01E240"},
    {"HART 6, Siemens: response preambles, device variables, change counter, extended status",
     "00 00  FE 2A 0C 05 06 03 04 0A 01 0A 0B 0C  05 04 00 07 02",
     {.universal_revision = 6, .manufacturer = 42, .device_type = 0x0C, .expanded_device_type = 0x2A0C,
      .device_revision = 3, .software_revision = 4, .hardware_revision = 1, .physical_signaling = 2, .flags = 1,
      .request_preambles = 5, .device_id = 0x0A0B0C, .response_preambles = 5, .max_device_variables = 4,
      .config_change_counter = 7, .extended_status = 2, .private_label_distributor = none, .device_profile = none},
     "82 AA 0C 0A 0B 0C 0D 00 24",
     "Siemens (42), device type 0x0C, device revision 3, universal revision 6, device id 0x0A0B0C"},
    {"HART 7, Rosemount (38), expanded device type 0x2606, 22 data bytes",
     "00 00  FE 26 06 05 07 0A 07 28 00 4F 12 A0  05 08 01 02 00  00 26 00 26 01",
     {.universal_revision = 7, .manufacturer = 38, .device_type = 0x2606, .expanded_device_type = 0x2606,
      .device_revision = 10, .software_revision = 7, .hardware_revision = 5, .physical_signaling = 0, .flags = 0,
      .request_preambles = 5, .device_id = 0x4F12A0, .response_preambles = 5, .max_device_variables = 8,
      .config_change_counter = 0x0102, .extended_status = 0, .private_label_distributor = 38, .device_profile = 1},
     "82 A6 06 4F 12 A0 0D 00 D2",
     "Rosemount (38), device type 0x2606, device revision 10, universal revision 7, device id 0x4F12A0"},
    {"HART 7, a maker outside the table (0x6001); the type's top 2 bits stay out of the address",
     "00 00  FE E1 23 08 07 01 01 09 04 00 00 2A  08 02 00 00 00  60 01 60 02 81",
     {.universal_revision = 7, .manufacturer = 0x6001, .device_type = 0xE123, .expanded_device_type = 0xE123,
      .device_revision = 1, .software_revision = 1, .hardware_revision = 1, .physical_signaling = 1, .flags = 4,
      .request_preambles = 8, .device_id = 0x00002A, .response_preambles = 8, .max_device_variables = 2,
      .config_change_counter = 0, .extended_status = 0, .private_label_distributor = 0x6002, .device_profile = 0x81},
     "82 A1 23 00 00 2A 0D 00 27",
     "manufacturer 0x6001, device type 0xE123, device revision 1, universal revision 7, device id 0x00002A"},
};
// clang-format on

TEST(Identity, DecodedByRevisionWithTheLongAddressItLeadsTo) {
  int visited = 0;
  for (const auto& device : devices) {
    SCOPED_TRACE(device.what);
    const auto identity = protocol::decode_identity(hex(device.reply));
    EXPECT_EQ(identity, device.identity);
    EXPECT_EQ(identity.text(), device.text);
    // The next request goes to the long address, exactly these bytes.
    const protocol::Frame tag_request{protocol::FrameKind::request, identity.long_address(), 13, {}};
    EXPECT_EQ(protocol::to_hex(protocol::encode_frame(tag_request, 5)),
              "FF FF FF FF FF " + std::string(device.request_13));
    ++visited;
  }
  EXPECT_EQ(visited, 5);
}

// A whole response frame as a HART 7 device sends it to a request at polling
// address 0, from the preambles to the check byte.
TEST(Identity, ReadFromAWholeResponseFrame) {
  const auto frame = protocol::decode_frame(
      hex("FF FF FF FF FF 06 80 00 18 00 00 FE 26 06 05 07 0A 07 28 00 4F 12 A0 05 08 01 02 00 00 26 00 26 01 95"));
  const auto identity = protocol::decode_identity(frame.data);
  EXPECT_EQ(identity, devices[3].identity);
  EXPECT_TRUE(identity.long_address().same_device(protocol::Address::of_device(0x26, 0x06, 0x4F12A0)));
}

// Masters accept longer replies: bytes past the revision's layout are not read,
// not even those that a later revision would give a meaning.
TEST(Identity, BytesBeyondTheRevisionAreIgnored) {
  for (const auto& device : devices) {
    SCOPED_TRACE(device.what);
    auto longer = hex(device.reply);
    for (std::uint8_t extra : {0x60, 0x01, 0x60, 0x01, 0x7F, 0xAA, 0x55}) longer.push_back(extra);
    EXPECT_EQ(protocol::decode_identity(longer), device.identity);
  }
}

TEST(Identity, EveryShorterReplyIsRefusedNamingTheCount) {
  int refused = 0;
  for (const auto& device : devices) {
    const auto whole = hex(device.reply);
    for (std::size_t size = 0; size < whole.size(); ++size) {
      SCOPED_TRACE(std::string(device.what) + ", " + std::to_string(size) + " bytes");
      const std::span part(whole.data(), size);
      EXPECT_THROW(protocol::decode_identity(part), protocol::IdentityError);
      ++refused;
    }
  }
  EXPECT_EQ(refused, 14 + 14 + 19 + 24 + 24);
}

TEST(Identity, RefusalsSayWhy) {
  struct Case {
    const char* reply;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"00", "command 0 reply without its two status bytes (it has 1 byte)"},
      {"00 00 FE 45 E2 05", "command 0 reply of 4 data bytes after the status; an identity has at least 12"},
      {"00 00 FE 2A 0C 05 06 03 04 0A 01 0A 0B 0C",
       "command 0 reply of universal revision 6 has 12 data bytes after the status where its layout has 17"},
      {"00 00 FE 26 06 05 07 0A 07 28 00 4F 12 A0 05 08 01 02 00",
       "command 0 reply of universal revision 7 has 17 data bytes after the status where its layout has 22"},
      {"00 00 FD 45 E2 05 05 02 01 08 00 00 BE EF", "command 0 reply starts with 253, not the expansion code 254"},
      {"40 00", "command 0 reply with response code 64, no identity"},
      {"88 00", "command 0 reply reports a communication error (status 0x88), no identity"},
  };
  // clang-format on
  for (const auto& c : cases) {
    try {
      protocol::decode_identity(hex(c.reply));
      ADD_FAILURE() << c.reply << " was accepted";
    } catch (const protocol::IdentityError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Identity, LayoutSizeByRevision) {
  const std::pair<std::uint8_t, std::size_t> sizes[] = {{3, 12}, {5, 12}, {6, 17}, {7, 22}, {8, 22}};
  for (const auto& [revision, size] : sizes) EXPECT_EQ(protocol::identity_bytes(revision), size) << int{revision};
}

#ifndef _WIN32
// Wireshark's HART-IP dissector, an independent reader of the same bytes.
std::string field_line(const DeviceIdentity& id) {
  char expanded[16], device_id[16];
  std::snprintf(expanded, sizeof expanded, "0x%04x", static_cast<unsigned>(id.expanded_device_type));
  std::snprintf(device_id, sizeof device_id, "%06x", static_cast<unsigned>(id.device_id));
  const auto optional = [](const auto& value) { return value ? std::to_string(*value) : std::string(); };
  const auto manufacturer = id.universal_revision >= 7 ? std::to_string(id.manufacturer) : std::string();
  return std::string(expanded) + "," + std::to_string(id.universal_revision) + "," +
         std::to_string(id.device_revision) + "," + device_id + "," + std::to_string(id.request_preambles) + "," +
         manufacturer + "," + optional(id.config_change_counter) + "," + optional(id.private_label_distributor);
}

TEST(Identity, WiresharkReadsTheSameIdentity) {
  if (!wireshark::tshark_installed()) GTEST_SKIP() << "tshark is not installed";
  std::vector<wireshark::Reply> replies;
  for (const auto& device : devices) replies.push_back({0, hex(device.reply)});
  const auto lines = wireshark::fields_of(
      replies, {"hart_ip.pt.rsp.expanded_device_type", "hart_ip.pt.rsp.hart_univ_rev", "hart_ip.pt.rsp.device_rev",
                "hart_ip.pt.rsp.device_id", "hart_ip.pt.rsp.req_min_preambles", "hart_ip.pt.rsp.manufacturer_Id",
                "hart_ip.pt.rsp.configure_change", "hart_ip.pt.rsp.private_label"});
  ASSERT_EQ(lines.size(), std::size(devices));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(devices[i].what);
    // The last field, the malformed mark, stays empty.
    EXPECT_EQ(lines[i], field_line(protocol::decode_identity(hex(devices[i].reply))) + ",");
  }
}
#endif

}  // namespace
