// The program on its links: --device forms, `serve` with `read` and `scan`
// against it over HART-IP, and the identity check when connecting.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>

#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/in_process_transport.h"
#include "tests/links/link_fixture.h"
#include "tests/links/serve_fixture.h"
#include "tests/support/scratch_folder.h"
#include "tolvis/cli/device_option.h"
#include "tolvis/cli/serve_access.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/links/scan.h"

namespace links_test {
namespace {

using tolvis::cli::DeviceSpec;

TEST(DeviceSpec, ReadsEachFormAndRefusesWhatIsNone) {
  struct Good {
    const char* text;
    DeviceSpec::Kind kind;
    bool tcp;
    const char* host;
    std::uint16_t port;
    const char* path;
    bool secure = false;
  };
  const Good good[] = {
      {"sim", DeviceSpec::Kind::sim, false, "", 5094, ""},
      {"hart-ip://10.0.0.7", DeviceSpec::Kind::hart_ip, false, "10.0.0.7", 5094, ""},
      {"hart-ip://gateway.local:20004/", DeviceSpec::Kind::hart_ip, false, "gateway.local", 20004, ""},
      {"hart-ip+tcp://127.0.0.1:15094", DeviceSpec::Kind::hart_ip, true, "127.0.0.1", 15094, ""},
      {"hart-ip+tcp://[::1]:15094", DeviceSpec::Kind::hart_ip, true, "::1", 15094, ""},
      {"hart-ips://10.0.0.7", DeviceSpec::Kind::hart_ip, true, "10.0.0.7", 5094, "", true},
      {"hart-ips+udp://[::1]:15094", DeviceSpec::Kind::hart_ip, false, "::1", 15094, "", true},
      {"serial:/dev/ttyUSB0", DeviceSpec::Kind::serial, false, "", 5094, "/dev/ttyUSB0"},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.text);
    const auto parsed = tolvis::cli::parse_device(g.text);
    EXPECT_EQ(parsed.kind, g.kind);
    EXPECT_EQ(parsed.tcp, g.tcp);
    EXPECT_EQ(parsed.host, g.host);
    EXPECT_EQ(parsed.port, g.port);
    EXPECT_EQ(parsed.path, g.path);
    EXPECT_EQ(parsed.secure, g.secure);
    EXPECT_EQ(tolvis::cli::parse_device(tolvis::cli::device_text(parsed)).port, parsed.port);
    EXPECT_EQ(tolvis::cli::parse_device(tolvis::cli::device_text(parsed)).secure, parsed.secure);
    EXPECT_EQ(parsed.shown, parsed.kind == DeviceSpec::Kind::sim ? std::string("sim") : std::string(g.text));
  }
  // The simulated transmitter whose state a file keeps: read in the same place.
  const auto kept = tolvis::cli::parse_device("sim:state.json");
  EXPECT_EQ(kept.kind, DeviceSpec::Kind::sim);
  EXPECT_EQ(kept.sim_file, "state.json");
  EXPECT_EQ(kept.shown, "sim");
  EXPECT_EQ(tolvis::cli::parse_device("sim").sim_file, "");
  const std::pair<const char*, const char*> bad[] = {
      {"hart-ip:10.0.0.7", "is not known"},
      {"hart-ips+tcp://10.0.0.7", "is not known"},
      {"hart-ip://", "names no host"},
      {"hart-ip://host:", "has an empty port"},
      {"hart-ip://host:0", "not 1 to 65535"},
      {"hart-ip://host:70000", "not 1 to 65535"},
      {"hart-ip://host:50x", "not 1 to 65535"},
      {"hart-ip://[::1", "unclosed '['"},
      {"hart-ip://user@host", "has a host that is none"},
      {"serial:", "names no serial port"},
      {"modem", "is not known"},
      {"sim:", "needs the file that keeps the device's state"},
  };
  for (const auto& [text, message] : bad) {
    try {
      tolvis::cli::parse_device(text);
      ADD_FAILURE() << "taken: " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(ServeCommand, ServesTheSimulatorToReadAndScanOverUdpAndTcpAndEndsCleanly) {
  Serving serving({"serve", "--listen", "127.0.0.1:0"});
  serving.device->state().tag = "PT-777";
  const tolvis::cli::Environment client;
  for (const char* scheme : {"hart-ip://", "hart-ip+tcp://"}) {
    const auto device = scheme + std::string("127.0.0.1:") + std::to_string(serving.port);
    const auto read = tolvis_run({"--device", device, "read", "measured_parameter", "tag"}, client);
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, "measured_parameter = 1.0000 bar\ntag = PT-777\n");
  }
  const auto scan = tolvis_run({"--device", "hart-ip://127.0.0.1:" + std::to_string(serving.port), "scan"}, client);
  EXPECT_EQ(scan.code, 0) << scan.err;
  EXPECT_NE(scan.out.find("0       PT-777    Orvatek (17)            0x0E         5          1          0x01E240   yes"),
            std::string::npos)
      << scan.out;
  EXPECT_EQ(std::count(scan.out.begin(), scan.out.end(), '\n'), 2) << scan.out;

  const auto ended = serving.end();
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_NE(ended.out.find("over HART-IP on 127.0.0.1:" + std::to_string(serving.port)), std::string::npos);
  EXPECT_NE(ended.out.find("stopped, sessions closed"), std::string::npos);
  EXPECT_NE(ended.err.find("session opened"), std::string::npos);
}

TEST(ServeCommand, ServesAsASlaveOnASerialLine) {
  PtyLine line;
  if (!line.available()) GTEST_SKIP() << "this machine offers no pseudo-terminals";
  Serving serving({"serve", "--serial", line.a()});
  tolvis::cli::Environment environment;
  environment.line_quiet_time = 1ms;
  const auto read = tolvis_run({"--device", "serial:" + line.b(), "read", "tag"}, environment);
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, "tag = PT-101\n");
}

TEST(ServeCommand, RefusesAnAddressItCannotTake) {
  Socket taken(SOCK_DGRAM);
  const auto o = tolvis_run({"serve", "--listen", "127.0.0.1:" + std::to_string(taken.port())}, {});
  EXPECT_EQ(o.code, tolvis::cli::exit_failure);
  EXPECT_NE(o.err.find("cannot listen on 127.0.0.1:" + std::to_string(taken.port())), std::string::npos) << o.err;
  const auto bad = tolvis_run({"serve", "--listen", "localhost"}, {});
  EXPECT_EQ(bad.code, tolvis::cli::exit_failure);
  EXPECT_NE(bad.err.find("is not HOST:PORT"), std::string::npos) << bad.err;
}

TEST(ServeCommand, ListensBeyondLoopbackOnlyWhenToldThatItIsInsecure) {
  const std::pair<const char*, bool> hosts[] = {
      {"127.0.0.1", true},  {"127.255.0.9", true}, {"::1", true},       {"0:0:0:0:0:0:0:1", true},
      {"0.0.0.0", false},   {"::", false},         {"10.0.0.7", false}, {"::ffff:127.0.0.1", false},
      {"localhost", false}, {"1127.0.0.1", false}, {"127.0.0.1.5", false}, {"::2", false},
  };
  for (const auto& [host, loopback] : hosts) EXPECT_EQ(tolvis::cli::loopback(host), loopback) << host;

  for (const char* listen : {"0.0.0.0:0", "[::]:0"}) {
    SCOPED_TRACE(listen);
    const auto refused = tolvis_run({"serve", "--listen", listen}, {});
    EXPECT_EQ(refused.code, tolvis::cli::exit_failure);
    for (const char* said : {"is not a loopback address", "anyone on that network write to the device",
                             "--psk-file", "--insecure starts it anyway"})
      EXPECT_NE(refused.err.find(said), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("serving"), std::string::npos) << refused.out;
  }
  const auto help = tolvis_run({"serve", "--help"}, {});
  EXPECT_NE(help.out.find("--insecure"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("only a loopback address"), std::string::npos) << help.out;

  Serving insecure({"serve", "--insecure", "--listen", "0.0.0.0:0"});
  const tolvis::cli::Environment client;
  const auto read =
      tolvis_run({"--device", "hart-ip://127.0.0.1:" + std::to_string(insecure.port), "read", "tag"}, client);
  EXPECT_EQ(read.out, "tag = PT-101\n") << read.err;
  const auto ended = insecure.end();
  EXPECT_NE(ended.err.find("WARNING: no security: anyone who can reach 0.0.0.0:" + std::to_string(insecure.port) +
                           " can change the device"),
            std::string::npos)
      << ended.err;
}

TEST(ServeCommand, ReadOnlyServesReadsAndRefusesAWriteThatLeavesTheTagAsItWas) {
  Serving serving({"serve", "--read-only", "--listen", "127.0.0.1:0"});
  const tolvis::cli::Environment client;
  for (const char* scheme : {"hart-ip://", "hart-ip+tcp://"}) {
    SCOPED_TRACE(scheme);
    const auto device = scheme + std::string("127.0.0.1:") + std::to_string(serving.port);
    const auto read = tolvis_run({"--device", device, "read", "tag"}, client);
    EXPECT_EQ(read.out, "tag = PT-101\n") << read.err;
    const auto write = tolvis_run({"--device", device, "write", "tag=HACKED"}, client);
    EXPECT_EQ(write.code, tolvis::cli::exit_failure);
    EXPECT_NE(write.out.find("refused, response code 16 \"Access restricted\"\n"
                             "  the device or its gateway refused access: the command changed nothing"),
              std::string::npos)
        << write.out;
    EXPECT_NE(write.err.find("tag was refused by the device"), std::string::npos) << write.err;
    EXPECT_EQ(serving.device->state().tag.substr(0, 6), "PT-101");
  }
  // A download: its first write (the hook before it) is refused, and the
  // download says so.
  test_support::ScratchFolder folder;
  const auto dataset = (folder.path() / "dataset.json").string();
  const auto at = "hart-ip://127.0.0.1:" + std::to_string(serving.port);
  ASSERT_EQ(tolvis_run({"--device", at, "upload", "-o", dataset}, client).code, 0);
  std::string text;
  {
    std::ifstream in(dataset);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_NE(text.find("\"PT-101"), std::string::npos);
  text.replace(text.find("\"PT-101") + 1, 6, "NEWTAG");
  std::ofstream(dataset) << text;
  const auto download = tolvis_run({"--device", at, "download", dataset}, client);
  EXPECT_EQ(download.code, tolvis::cli::exit_failure);
  EXPECT_NE((download.out + download.err).find("the device or its gateway refused access"), std::string::npos)
      << download.out << download.err;
  EXPECT_EQ(serving.device->state().tag.substr(0, 6), "PT-101");

  // A method's write is refused the same way, and the run says so.
  const auto run = tolvis_run({"--device", "hart-ip://127.0.0.1:" + std::to_string(serving.port), "run",
                               "automatic_bias", "--answers", "0,ok"},
                              client);
  EXPECT_EQ(run.code, tolvis::cli::exit_failure);
  EXPECT_NE(run.err.find("command 43 answered 16 \"Access restricted\": the device or its gateway refused access"),
            std::string::npos)
      << run.err;
  const auto ended = serving.end();
  EXPECT_NE(ended.out.find("read-only"), std::string::npos) << ended.out;
  EXPECT_NE(ended.err.find("command 18 refused: the server is read-only"), std::string::npos) << ended.err;
}

// The lines of an audit file after the first (a line that was there before).
std::vector<nlohmann::json> audit_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "{\"earlier\":1}");
  std::vector<nlohmann::json> out;
  while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
  return out;
}

class AuditedServe : public ::testing::TestWithParam<bool> {};

TEST_P(AuditedServe, WritesOneFlushedJsonLinePerRequestThatMayChangeTheDevice) {
  const bool all = GetParam();
  test_support::ScratchFolder folder;
  const auto file = folder.path() / "audit.jsonl";
  std::ofstream(file) << "{\"earlier\":1}\n";
  std::vector<std::string> args{"serve", "--audit", file.string(), "--listen", "127.0.0.1:0"};
  if (all) args.push_back("--audit-all");
  Serving serving(args);

  // A raw client first: session initiate, command 18 writing the tag
  // "HACKED" (nothing read through the server before: its old value is
  // unknown), command 13 (a read).
  Socket raw(SOCK_DGRAM);
  raw.connect_to(serving.port);
  for (const auto& request : {"01 00 00 00 00 01 00 0D 01 00 00 EA 60",
                              "01 00 03 00 00 03 00 22 02 80 12 15 20 10 CB 14 48 20 09 98 01 39 93 CE 16 08 20 82 "
                              "08 20 0D 0C 7E 1D",
                              "01 00 03 00 00 02 00 0D 02 80 0D 00 8F"}) {
    protocol::Bytes bytes;
    for (std::size_t i = 0; request[i] != '\0'; i += request[i + 2] == ' ' ? 3 : 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(request + i, 2), nullptr, 16)));
    raw.send(bytes);
    ASSERT_FALSE(raw.receive().empty());
  }
  const auto raw_client = "127.0.0.1:" + std::to_string(raw.port());
  // Then the program writes "AUDITED": the tag before is the raw client's.
  const tolvis::cli::Environment client;
  const auto write =
      tolvis_run({"--device", "hart-ip://127.0.0.1:" + std::to_string(serving.port), "write", "tag=AUDITED"}, client);
  EXPECT_EQ(write.code, 0) << write.err;

  // Read while the server runs: each line is on disk as soon as it is told.
  const auto lines = audit_lines(file);
  const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  std::vector<std::pair<std::string, int>> seen;  // client, command
  std::int64_t cli_session = -1, raw_session = -1;
  for (const auto& line : lines) {
    SCOPED_TRACE(line.dump());
    for (const char* field : {"time", "client", "session", "command", "response_code"}) ASSERT_TRUE(line.contains(field));
    EXPECT_TRUE(std::regex_match(line.at("time").get<std::string>(), utc));
    const auto who = line.at("client").get<std::string>();
    const int command = line.at("command").get<int>();
    seen.emplace_back(who == raw_client ? "raw" : "cli", command);
    if (command == 18) {
      EXPECT_EQ(line.at("response_code"), 0);
      // The request decoded by the description, the tag before and after.
      const bool raw_one = who == raw_client;
      EXPECT_EQ(line.at("name"), "write_tag_descriptor_date");
      EXPECT_EQ(line.at("request").at("tag"), raw_one ? "HACKED" : "AUDITED");
      EXPECT_EQ(line.at("before").at("tag"), raw_one ? "unknown" : "HACKED");
      EXPECT_EQ(line.at("after").at("tag"), raw_one ? "HACKED" : "AUDITED");
      (who == raw_client ? raw_session : cli_session) = line.at("session").get<std::int64_t>();
    }
  }
  const auto has = [&](const char* who, int command) {
    return std::find(seen.begin(), seen.end(), std::make_pair(std::string(who), command)) != seen.end();
  };
  EXPECT_TRUE(has("cli", 18));
  EXPECT_TRUE(has("raw", 18));
  EXPECT_EQ(has("raw", 13), all);
  EXPECT_EQ(has("cli", 0), all);
  if (!all) {
    EXPECT_EQ(seen.size(), 2u);
  }
  EXPECT_GE(raw_session, 1);
  EXPECT_GT(cli_session, raw_session);
  EXPECT_EQ(serving.end().code, 0);
}

TEST(ServeCommand, RefusesAnAuditFileItCannotAppendTo) {
  test_support::ScratchFolder folder;
  const auto nowhere = (folder.path() / "no such folder" / "audit.jsonl").string();
  const auto o = tolvis_run({"serve", "--audit", nowhere, "--listen", "127.0.0.1:0"}, {});
  EXPECT_EQ(o.code, tolvis::cli::exit_failure);
  EXPECT_NE(o.err.find("cannot open the audit file " + nowhere), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("serving"), std::string::npos) << o.out;
  const auto alone = tolvis_run({"serve", "--audit-all"}, {});
  EXPECT_EQ(alone.code, tolvis::cli::exit_usage) << alone.err;
}

INSTANTIATE_TEST_SUITE_P(ServeCommand, AuditedServe, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "AuditAll" : "Changes"; });

TEST(Connecting, AnotherDeviceIsRefusedByNameBeforeAnythingIsWritten) {
  struct Case {
    std::uint8_t manufacturer, type, revision;
    const char* message;
  };
  const Case cases[] = {
      {26, 14, 1,
       "the device is ABB Automation (26), device type 0x0E, device revision 1, universal revision 5, device id "
       "0x01E240, not the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)"},
      {17, 15, 1,
       "the device is Orvatek (17), device type 0x0F, device revision 1, universal revision 5, device id 0x01E240, "
       "not the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)"},
      // The same device of another revision: its commands may differ from
      // what this description lays out.
      {17, 14, 2,
       "the device is Orvatek (17), device type 0x0E, device revision 2, universal revision 5, device id 0x01E240, "
       "not the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    tolvis::cli::Environment environment;
    environment.device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    environment.device->state().manufacturer = c.manufacturer;
    environment.device->state().device_type = c.type;
    environment.device->state().device_revision = c.revision;
    const auto o = tolvis_run({"--trace", "write", "tag=OTHER"}, environment);
    EXPECT_EQ(o.code, tolvis::cli::exit_failure);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(environment.device->state().tag, "PT-101");
    // Only the identity was asked for.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '>'), 1) << o.err;
  }
}

TEST(Connecting, ADeviceThatDoesNotAnswerIsReported) {
  Socket silent(SOCK_DGRAM);
  tolvis::cli::Environment environment;
  environment.link_timeout = 50ms;
  const auto o =
      tolvis_run({"--device", "hart-ip://127.0.0.1:" + std::to_string(silent.port()), "read", "tag"}, environment);
  EXPECT_EQ(o.code, tolvis::cli::exit_failure);
  EXPECT_NE(o.err.find("no answer to the session initiate: is a HART-IP server there?"), std::string::npos) << o.err;

  // A silent device behind a server that answers.
  ServedSimulator served;
  served.device->faults().no_answer = true;
  const auto behind =
      tolvis_run({"--device", "hart-ip://127.0.0.1:" + std::to_string(served.port()), "read", "tag"}, environment);
  EXPECT_EQ(behind.code, tolvis::cli::exit_failure);
  EXPECT_NE(behind.err.find("device does not answer (3 tries)"), std::string::npos) << behind.err;
  const auto scan =
      tolvis_run({"--device", "hart-ip://127.0.0.1:" + std::to_string(served.port()), "scan"}, environment);
  EXPECT_EQ(scan.code, tolvis::cli::exit_failure);
  EXPECT_NE(scan.err.find("nothing answered at polling addresses 0 to 15"), std::string::npos) << scan.err;
}

TEST(Scan, FindsTheDeviceAtItsPollingAddressAndOnlyThere) {
  auto device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  device->state().polling_address = 12;
  auto link = sim::in_process_transport(device);
  const auto found = tolvis::links::scan(*link, 0, 63);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].polling_address, 12);
  ASSERT_TRUE(found[0].identity);
  EXPECT_EQ(found[0].identity->device_id, device->state().device_id);
  EXPECT_EQ(found[0].tag, "PT-101");
}

}  // namespace
}  // namespace links_test
