// A read-only HART-IP server: a raw client written here from the standard's
// frames asks for reads and writes; the reads come through, every other
// command is answered by the server with response code 16 "access
// restricted" and the device's last status byte, and the device is left
// as it was. The same write through a server that is not read-only changes
// the tag, so the check can fail.
#include <gtest/gtest.h>

#include <iterator>

#include "protocol/universal_commands.h"
#include "tests/links/link_fixture.h"

namespace links_test {
namespace {

using protocol::Bytes;
using protocol::to_hex;

// Session initiate (primary master, 60 s), then PDUs at polling address 0.
const char* const initiate = "01 00 00 00 00 01 00 0D 01 00 00 EA 60";
// Command 13, read tag, descriptor and date.
const char* const read_tag = "01 00 03 00 00 02 00 0D 02 80 0D 00 8F";
// Command 18, write tag "HACKED", descriptor "BY ANYONE", date 13.12.2026.
const char* const write_tag =
    "01 00 03 00 00 03 00 22 02 80 12 15 20 10 CB 14 48 20 09 98 01 39 93 CE 16 08 20 82 08 20 0D 0C 7E 1D";
// Command 31 carrying expanded command 512, which no description here reads.
const char* const expanded = "01 00 03 00 00 04 00 0F 02 80 1F 02 02 00 9D";

struct Case {
  const char* name;
  bool read_only;
  const char* write_answer;  // the whole HART-IP message
  const char* expanded_answer;
  const char* tag_after;
};

class ReadOnlyServer : public ::testing::TestWithParam<Case> {};

TEST_P(ReadOnlyServer, PutsThroughReadsAndAnswersEveryOtherCommandWithAccessRestricted) {
  tolvis::links::HartIpServerOptions options;
  if (GetParam().read_only)
    options.readable_commands.emplace(std::begin(protocol::universal_read_commands),
                                      std::end(protocol::universal_read_commands));
  ServedSimulator served(options);
  served.device->state().tag = "PT-101";
  Socket raw(SOCK_DGRAM);
  raw.connect_to(served.port());
  raw.send(hex(initiate));
  EXPECT_EQ(to_hex(raw.receive()), "01 01 00 00 00 01 00 0D 01 00 00 EA 60");
  raw.send(hex(read_tag));
  const auto read = raw.receive();
  ASSERT_GE(read.size(), 8u + 5u + 21u) << to_hex(read);
  EXPECT_EQ(to_hex(Bytes(read.begin(), read.begin() + 13)), "01 01 03 00 00 02 00 24 06 80 0D 17 00");
  // The device's status byte as the read reply gave it (cold start, as the
  // device has just come up): the refusal repeats it.
  EXPECT_EQ(read[13], 0x20);

  raw.send(hex(write_tag));
  const auto written = raw.receive();
  if (GetParam().read_only) {
    EXPECT_EQ(to_hex(written), GetParam().write_answer);
  } else {
    ASSERT_GE(written.size(), 14u) << to_hex(written);
    EXPECT_EQ(to_hex(Bytes(written.begin(), written.begin() + 4)), "01 01 03 00");
    EXPECT_EQ(written[8 + 4], 0) << "the device's response code: " << to_hex(written);
  }
  raw.send(hex(expanded));
  const auto answer = raw.receive();
  if (GetParam().read_only) {
    EXPECT_EQ(to_hex(answer), GetParam().expanded_answer);
  }
  EXPECT_EQ(served.device->state().tag, GetParam().tag_after);
}

INSTANTIATE_TEST_SUITE_P(
    HartIp, ReadOnlyServer,
    ::testing::Values(Case{"ReadOnly", true, "01 01 03 00 00 03 00 0F 06 80 12 02 10 20 A6",
                           "01 01 03 00 00 04 00 11 06 80 1F 04 10 20 02 00 AF", "PT-101"},
                      // Not read-only: the device takes the write (its answer
                      // is the device's own; only the tag is checked).
                      Case{"Writable", false, "", "", "HACKED  "}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace links_test
