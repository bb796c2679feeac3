// The program with a HART device of another maker, over HART-IP from our
// server with the simulator pretending to be that device (`--sim
// universal_revision=7 --sim manufacturer=38 --sim device_type=6`): listed
// by name, refused for description work naming both identities, its
// universal values read; and polling addresses other than 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/tolvis_run.h"
#include "sim/settings.h"
#include "tests/links/link_fixture.h"
#include "tolvis/cli/tolvis.h"

namespace other_maker_test {
namespace {

using test_support::Outcome;
using test_support::tolvis_run;

TEST(AnotherMaker, IsListedRefusedForTheDescriptionAndReadThroughUniversalCommands) {
  links_test::ServedSimulator served;
  sim::apply_settings(*served.device, {"universal_revision=7", "manufacturer=38", "device_type=6"});
  const auto device = "hart-ip://127.0.0.1:" + std::to_string(served.port());

  const auto scan = tolvis_run({"--device", device, "scan"});
  EXPECT_EQ(scan.code, 0) << scan.err;
  EXPECT_NE(scan.out.find("0       PT-101    Rosemount (38)          0x0006       7          1          0x01E240   no"),
            std::string::npos)
      << scan.out;

  const auto refused = tolvis_run({"--device", device, "--trace", "read", "measured_parameter"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("the device is Rosemount (38), device type 0x0006, device revision 1, universal revision "
                             "7, device id 0x01E240, not the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '>'), 1) << "only command 0: " << refused.err;

  const auto pv = tolvis_run({"--device", device, "--trace", "read", "pv", "loop_current", "tag"});
  EXPECT_EQ(pv.code, 0) << pv.err;
  EXPECT_EQ(pv.out, "pv = 1 bar\nloop_current = 10.4 mA\ntag = PT-101\n");
  // Command 1 to the long address of the pretended device: the low 14 bits
  // of its expanded device type 0006 (with the primary master bit), its id; over HART-IP the frame starts at its delimiter.
  EXPECT_NE(pv.err.find("-> 82 80 06 01 E2 40 01 00 A6"), std::string::npos) << pv.err;

  const auto long_tag = tolvis_run({"--device", device, "read", "long_tag"});
  EXPECT_EQ(long_tag.code, 0) << long_tag.err;
  EXPECT_EQ(long_tag.out, "long_tag = PT-101\n");
}

TEST(AnotherMaker, ItsUniversalValuesAsJsonCarryTheCommandAndTheStatus) {
  const auto read = tolvis_run({"--sim", "universal_revision=6", "--sim", "manufacturer=26", "--sim", "device_type=17",
                                "read", "pv", "descriptor", "--json"});
  EXPECT_EQ(read.code, 0) << read.err;
  const auto values = nlohmann::json::parse(read.out).at("values");
  ASSERT_EQ(values.size(), 2u) << read.out;
  EXPECT_EQ(values[0], nlohmann::json::parse(R"({"name": "pv", "value": 1.0, "text": "1", "unit": "bar",
                                                "command": 1, "device_status": 32})"));
  EXPECT_EQ(values[1].at("value"), "LINE 4 INLET");
  EXPECT_EQ(values[1].at("command"), 13);
}

TEST(AnotherMaker, ACommandItDoesNotImplementIsReportedAsSuch) {
  const auto old = tolvis_run({"--sim", "universal_revision=5", "--sim", "manufacturer=26", "read", "long_tag"});
  EXPECT_EQ(old.code, 1);
  EXPECT_NE(old.err.find("command 20 (read long tag): the device does not implement it (response code 64)"),
            std::string::npos)
      << old.err;
}

TEST(AnotherMaker, ItsStatusIsItsIdentityAndTheBytesOfCommand48) {
  const std::vector<std::string> pretend{"--sim", "universal_revision=7", "--sim", "manufacturer=38", "--sim",
                                         "device_type=6"};
  auto args = pretend;
  args.push_back("status");
  // The first reply since power-up reports a cold start (0x20).
  const auto status = tolvis_run(args);
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_EQ(status.out.rfind("Device:            Rosemount (38), device type 0x0006, device revision 1, universal "
                             "revision 7, device id 0x01E240\nDevice status:     0x20\nAdditional status: 00",
                             0),
            0u)
      << status.out;
  args.push_back("--json");
  const auto json = tolvis_run(args);
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_NE(json.out.find("\"device_status\": 32"), std::string::npos) << "cold start: " << json.out;
}

TEST(Scan, TellsAnswersItCannotReadFromNoAnswerAtAll) {
  const auto garbled = tolvis_run({"--sim", "comm_error=0x08", "scan"});
  EXPECT_EQ(garbled.code, 1);
  EXPECT_NE(garbled.out.find("0       answered, but unreadable: the device reports a communication error\n"),
            std::string::npos)
      << garbled.out;
  EXPECT_NE(garbled.err.find("devices answered, but none of them could be identified"), std::string::npos)
      << garbled.err;
  const auto silent = tolvis_run({"--sim", "silent=on", "scan", "--all"});
  EXPECT_EQ(silent.code, 1);
  EXPECT_NE(silent.err.find("nothing answered at polling addresses 0 to 63 of sim"), std::string::npos) << silent.err;
}

TEST(Pretence, RefusesCodesItsRevisionCannotCarry) {
  const auto wide = tolvis_run({"--sim", "universal_revision=6", "--sim", "manufacturer=300", "scan"});
  EXPECT_EQ(wide.code, tolvis::cli::exit_usage);
  EXPECT_NE(wide.err.find("a manufacturer or device type above 255 needs universal_revision=7"), std::string::npos)
      << wide.err;
  const auto eight = tolvis_run({"--sim", "universal_revision=8", "scan"});
  EXPECT_EQ(eight.code, tolvis::cli::exit_usage);
  EXPECT_NE(eight.err.find("universal_revision=8"), std::string::npos) << eight.err;
}

TEST(UniversalNames, AreListed) {
  const auto listed = tolvis_run({"list", "--universal"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  for (const char* line : {"pv                        1  primary variable\n", "long_tag                 20  long tag"})
    EXPECT_NE(listed.out.find(line), std::string::npos) << line << '\n' << listed.out;
}

TEST(PollingAddress, IsReachedWithTheAddressOptionAndAMoveIsTold) {
  const auto missed = tolvis_run({"--sim", "polling_address=3", "--timeout", "50", "read", "tag"});
  EXPECT_EQ(missed.code, 1);
  EXPECT_NE(missed.err.find("at polling address 0: device does not answer"), std::string::npos) << missed.err;
  const auto reached = tolvis_run({"--sim", "polling_address=3", "--address", "3", "read", "tag"});
  // At a polling address other than 0 the loop current is fixed (multidrop),
  // which the device's status says beside the value (exit code 3).
  EXPECT_EQ(reached.code, tolvis::cli::exit_device_status) << reached.err;
  EXPECT_EQ(reached.out, "tag = PT-101  [device status 0x08: loop current fixed]\n");
  const auto scanned = tolvis_run({"--sim", "polling_address=3", "--address", "3", "scan"});
  EXPECT_EQ(scanned.code, 0) << scanned.err;
  EXPECT_NE(scanned.out.find("\n3       PT-101"), std::string::npos) << scanned.out;

  const auto moved = tolvis_run({"write", "polling_address=2"});
  EXPECT_EQ(moved.code, 0) << moved.err;
  EXPECT_NE(moved.err.find("the device now answers at polling address 2, not 0 which this run used: reach it again "
                           "with --address 2"),
            std::string::npos)
      << moved.err;
  const auto kept = tolvis_run({"write", "polling_address=0"});
  EXPECT_EQ(kept.err.find("now answers"), std::string::npos) << kept.err;
  EXPECT_NE(tolvis_run({"--address", "64", "read", "tag"}).code, 0);
}

}  // namespace
}  // namespace other_maker_test
