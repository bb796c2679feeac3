// HART-IP message id 5, "Read Audit Log": the server's answer byte for byte
// for a known set of sessions (a clock the test sets), the same answer read
// by Wireshark's tshark, and the message asked by a raw client of this file
// over UDP and TCP.
//
// The layout written out (protocol/hart_ip_audit.h): request body first
// record, number of records; response body first record, number of
// records, power-up and security-change times (8 bytes each: seconds
// since 1970 then microseconds), server status (2), record size (2, 58),
// then per session: IPv4 (4), IPv6 (16), client port, server port, began,
// ended, session status, configuration change counters at start and end,
// publish, request and response PDU counts (4 each).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "protocol/hart_ip_audit.h"
#include "protocol/pcapng.h"
#include "tests/links/link_fixture.h"

namespace links_test {
namespace {

using protocol::Bytes;
using protocol::to_hex;
namespace audit = protocol::hart_ip;
namespace pcapng = protocol::pcapng;

std::string port_hex(std::uint16_t port) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", port >> 8, port & 0xFF);
  return text;
}

constexpr std::int64_t start_seconds = 1'800'000'000;  // 6B 49 D2 00

// A server whose audit clock the test moves, driven through answer():
// session 1 opened at +1 s, one PDU, closed at +2 s; session 2 opened at
// +3 s; the log read at +4 s.
struct KnownSessions {
  std::shared_ptr<audit::WallTime> now =
      std::make_shared<audit::WallTime>(std::chrono::seconds(start_seconds));
  std::unique_ptr<tolvis::links::HartIpServer> server;
  KnownSessions() {
    tolvis::links::HartIpServerOptions options;
    options.port = 0;
    options.wall_clock = [clock = now] { return *clock; };
    auto device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    server = std::make_unique<tolvis::links::HartIpServer>(sim::in_process_transport(device), options);
  }
  Bytes at(int seconds, const char* message) {
    *now = audit::WallTime(std::chrono::seconds(start_seconds + seconds));
    return server->answer(hex(message));
  }
  Bytes read_log() {
    at(1, "01 00 00 00 00 01 00 0D 01 00 00 EA 60");
    at(1, "01 00 03 00 00 02 00 0D 02 80 00 00 82");
    at(2, "01 00 01 00 00 03 00 08");
    at(3, "01 00 00 00 00 04 00 0D 01 00 00 EA 60");
    return at(4, "01 00 05 00 00 05 00 0A 00 FF");  // from record 0, up to 255 records
  }
};

std::string expected_log(std::uint16_t server_port) {
  const auto port = port_hex(server_port);
  const std::string zeros20 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  return "01 01 05 00 00 05 00 92 "                                   // response, 146 bytes
         "00 02 "                                                     // from record 0, 2 records
         "6B 49 D2 00 00 00 00 00 6B 49 D2 00 00 00 00 00 "          // power-up, security changed
         "00 00 00 3A "                                               // server status, record size 58
         + zeros20 + " 00 00 " + port +                               // session 1: answer() has no address
         " 6B 49 D2 01 00 00 00 00 6B 49 D2 02 00 00 00 00 "          // began +1 s, ended +2 s
         "00 30 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 "     // insecure, UDP; 1 request, 1 response
         + zeros20 + " 00 00 " + port +                               // session 2
         " 6B 49 D2 03 00 00 00 00 00 00 00 00 00 00 00 00 "          // began +3 s, open
         "00 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";     // insecure, UDP; no PDU yet
}

TEST(HartIpAuditLog, AnswerIsTheLayoutsBytesForKnownSessions) {
  KnownSessions known;
  EXPECT_EQ(to_hex(known.read_log()), to_hex(hex(expected_log(known.server->port()))));
  // A later first record: only the open session; past the end: none.
  EXPECT_EQ(to_hex(known.at(5, "01 00 05 00 00 06 00 0A 01 FF")).substr(0, 29), "01 01 05 00 00 06 00 58 01 01");
  EXPECT_EQ(to_hex(known.at(5, "01 00 05 00 00 07 00 0A 07 FF")).substr(0, 29), "01 01 05 00 00 07 00 1E 07 00");
  // A body too short is refused with "too few data bytes".
  EXPECT_EQ(to_hex(known.at(5, "01 00 05 00 00 08 00 09 00")), "01 03 05 05 00 08 00 08");
}

TEST(HartIpAuditLog, AskedOutsideASessionIsRefused) {
  KnownSessions known;
  EXPECT_EQ(to_hex(known.at(0, "01 00 05 00 00 01 00 0A 00 FF")), "01 03 05 11 00 01 00 08");
}

TEST(HartIpAuditLog, DecoderReadsBackTheEncodersRecordsAndRefusesShortBodies) {
  KnownSessions known;
  const auto message = audit::decode_message(known.read_log());
  const auto log = audit::decode_audit_log(message.body);
  ASSERT_EQ(log.sessions.size(), 2u);
  EXPECT_EQ(log.sessions[0].request_pdus, 1u);
  EXPECT_EQ(audit::format_wall_time(log.sessions[0].ended), "2027-01-15T08:00:02.000Z");
  EXPECT_EQ(audit::encode_audit_log(log), message.body);
  const struct {
    const char* what;
    Bytes body;
  } cases[] = {{"no header", hex("00 01")},
               {"a record missing", Bytes(message.body.begin(), message.body.end() - 1)},
               {"records too small", [&] {
                  auto b = message.body;
                  b[21] = 0x10;
                  return b;
                }()}};
  for (const auto& c : cases) EXPECT_THROW(audit::decode_audit_log(c.body), audit::MessageError) << c.what;
}

TEST(HartIpAuditLog, EndedSessionsKeptAreBounded) {
  KnownSessions known;
  for (std::size_t i = 0; i < tolvis::links::ended_sessions_kept + 3; ++i) {
    known.at(1, "01 00 00 00 00 01 00 0D 01 00 00 EA 60");
    known.at(1, "01 00 01 00 00 02 00 08");
  }
  known.at(2, "01 00 00 00 00 01 00 0D 01 00 00 EA 60");
  const auto log = audit::decode_audit_log(audit::decode_message(known.at(2, "01 00 05 00 00 02 00 0A 00 FF")).body);
  EXPECT_EQ(log.sessions.size(), tolvis::links::ended_sessions_kept + 1);
}

// A HART 7 device behind the server: command 0 answered with the
// configuration change counter 0x0102, then 0x0103 (as after a write).
class CountingDevice final : public protocol::Transport {
 public:
  Bytes transact(const Bytes& request) override {
    const auto frame = protocol::decode_frame(request);
    Bytes data{0, 0, 254, 0xE0, 0x9F, 5, 7, 1, 1, 8, 0, 0x0A, 0x1B, 0x2C, 5, 4, 0x01, changes++, 0, 0x60, 0x2A,
               0x60, 0x2A, 1};
    return protocol::encode_frame({protocol::FrameKind::response, frame.address, frame.command, data});
  }
  protocol::Framing framing() const override { return protocol::Framing::preambles; }
  std::uint8_t changes = 0x02;
};

TEST(HartIpAuditLog, ASessionCarriesTheConfigurationChangeCounterAtItsStartAndEnd) {
  tolvis::links::HartIpServerOptions options;
  options.port = 0;
  tolvis::links::HartIpServer server(std::make_shared<CountingDevice>(), options);
  server.answer(hex("01 00 00 00 00 01 00 0D 01 00 00 EA 60"));
  server.answer(hex("01 00 03 00 00 02 00 0D 02 80 00 00 82"));  // counter 0x0102
  server.answer(hex("01 00 01 00 00 03 00 08"));
  server.answer(hex("01 00 00 00 00 04 00 0D 01 00 00 EA 60"));
  server.answer(hex("01 00 03 00 00 05 00 0D 02 80 00 00 82"));  // counter 0x0103
  const auto log = audit::decode_audit_log(audit::decode_message(server.answer(hex("01 00 05 00 00 06 00 0A 00 FF"))).body);
  ASSERT_EQ(log.sessions.size(), 2u);
  EXPECT_EQ(log.sessions[0].start_changes, 0u) << "nothing known of the device before its first command 0";
  EXPECT_EQ(log.sessions[0].end_changes, 0x0102u);
  EXPECT_EQ(log.sessions[1].start_changes, 0x0102u);
  EXPECT_EQ(log.sessions[1].end_changes, 0x0103u);
}

// How a session ended, in its record's status bits: a TCP connection closed
// without a session close is "aborted" (0x0004); a UDP session that sends
// nothing after its initiate is closed by the server's timer, "timed out"
// (0x0008). Both are version 1, "insecure" (0x0010); the UDP one carries
// the server's own UDP bit (0x0020).
TEST(HartIpAuditLog, ASessionsRecordTellsWhetherItWasAbortedOrTimedOut) {
  tolvis::links::HartIpServerOptions options;
  options.first_pdu_timeout = 1s;
  options.sweep_interval = 20ms;
  ServedSimulator served(options);
  const auto initiate = hex("01 00 00 00 00 01 00 0D 01 00 00 EA 60");
  {
    Socket tcp(SOCK_STREAM);
    tcp.connect_to(served.port());
    tcp.send(initiate);
    ASSERT_EQ(to_hex(tcp.receive()), "01 01 00 00 00 01 00 0D 01 00 00 EA 60");
  }  // closed without a session close
  ASSERT_TRUE(served.wait_for_log("(TCP): closed by the client", 5s));
  Socket silent(SOCK_DGRAM);
  silent.connect_to(served.port());
  silent.send(initiate);
  ASSERT_FALSE(silent.receive().empty());
  ASSERT_TRUE(served.wait_for_log("no PDU since the initiate", 5s));
  Socket asking(SOCK_DGRAM);
  asking.connect_to(served.port());
  asking.send(initiate);
  ASSERT_FALSE(asking.receive().empty());
  asking.send(hex("01 00 05 00 00 02 00 0A 00 FF"));
  const auto log = audit::decode_audit_log(audit::decode_message(asking.receive()).body);
  ASSERT_EQ(log.sessions.size(), 3u);
  EXPECT_EQ(log.sessions[0].status, 0x0014) << "aborted, insecure";
  EXPECT_EQ(log.sessions[1].status, 0x0038) << "timed out, insecure, UDP";
  EXPECT_EQ(log.sessions[2].status, 0x0030) << "open: insecure, UDP";
  EXPECT_FALSE(log.sessions[0].open());
  EXPECT_FALSE(log.sessions[1].open());
  EXPECT_TRUE(log.sessions[2].open());
}

// --- Wireshark's tshark reads the same answer

// tshark's standard output for `arguments`, bounded to 60 s.
std::string tshark(const std::string& arguments) {
  std::string output;
  if (FILE* pipe = ::popen(("timeout 60 tshark " + arguments + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

TEST(HartIpAuditLog, TsharkReadsTheAnswerAsHartIpMessageId5) {
  if (std::system("tshark --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  // Wireshark before 4.2 dissects message ids 0 to 3 only and leaves any
  // other as plain UDP data: nothing of message id 5 to compare with then.
  if (tshark("-G fields").find("\thart_ip.audit") == std::string::npos &&
      tshark("-G fields").find("\thart_ip.session_log") == std::string::npos)
    GTEST_SKIP() << "this tshark's HART-IP dissector does not know message id 5 (Read Audit Log)";
  KnownSessions known;
  const auto answer = known.read_log();
  const auto path = std::filesystem::temp_directory_path() /
                    ("tolvis_audit_log_" + std::to_string(static_cast<long>(::getpid())) + ".pcapng");
  {
    auto writer = pcapng::Writer::create(path.string());
    const pcapng::Link udp{"hart-ip udp 127.0.0.1:5094", pcapng::loopback, pcapng::loopback, 49152};
    const audit::WallTime when{std::chrono::seconds(start_seconds)};
    writer.write_message(udp, pcapng::Direction::to_device, when, hex("01 00 05 00 00 05 00 0A 00 FF"));
    writer.write_message(udp, pcapng::Direction::from_device, when, answer);
  }
  const auto fields = tshark("-n -r '" + path.string() +
                            "' -T fields -E separator=, -e hart_ip.message_type -e hart_ip.message_id"
                            " -e hart_ip.status -e hart_ip.transaction_id -e hart_ip.msg_length -e _ws.malformed");
  const auto details = tshark("-n -r '" + path.string() + "' -V");
  std::filesystem::remove(path);
  EXPECT_EQ(fields, "0,5,0,5,10,\n1,5,0,5,146,\n");
  // The records' values as the dissector shows them: the ports and the
  // PDU counts of session 1.
  EXPECT_NE(details.find(std::to_string(known.server->port())), std::string::npos) << details;
  EXPECT_EQ(details.find("Malformed"), std::string::npos) << details;
}

// --- a raw client of this file asks our server over UDP and TCP

class AuditLogAgainstRawClient : public ::testing::TestWithParam<bool> {};

TEST_P(AuditLogAgainstRawClient, TellsTheClientsOwnSession) {
  const bool tcp = GetParam();
  ServedSimulator served;
  Socket raw(tcp ? SOCK_STREAM : SOCK_DGRAM);
  raw.connect_to(served.port());
  raw.send(hex("01 00 00 00 00 01 00 0D 01 00 00 EA 60"));
  EXPECT_EQ(to_hex(raw.receive()), "01 01 00 00 00 01 00 0D 01 00 00 EA 60");
  raw.send(hex("01 00 03 00 00 02 00 0D 02 80 00 00 82"));
  EXPECT_FALSE(raw.receive().empty());
  raw.send(hex("01 00 05 00 00 03 00 0A 00 FF"));
  const auto answer = raw.receive();
  ASSERT_EQ(answer.size(), 8u + 22u + 58u) << to_hex(answer);
  EXPECT_EQ(to_hex(Bytes(answer.begin(), answer.begin() + 10)), "01 01 05 00 00 03 00 58 00 01");
  const Bytes record(answer.begin() + 30, answer.end());
  EXPECT_EQ(to_hex(Bytes(record.begin(), record.begin() + 4)), "7F 00 00 01");
  EXPECT_EQ(record[20] << 8 | record[21], raw.port());
  EXPECT_EQ(record[22] << 8 | record[23], served.port());
  EXPECT_EQ(to_hex(Bytes(record.begin() + 32, record.begin() + 40)), "00 00 00 00 00 00 00 00") << "not ended";
  EXPECT_EQ(record[40] << 8 | record[41], tcp ? 0x0010 : 0x0030) << "insecure, and UDP in a bit of our own";
  EXPECT_EQ(to_hex(Bytes(record.begin() + 46, record.end())), "00 00 00 00 00 00 00 01 00 00 00 01");
}

INSTANTIATE_TEST_SUITE_P(HartIp, AuditLogAgainstRawClient, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Tcp" : "Udp"; });

}  // namespace
}  // namespace links_test
