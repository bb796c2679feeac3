#include "protocol/pcapng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/wire.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using protocol::Bytes;
namespace pcapng = protocol::pcapng;

Bytes from_hex(const std::string& hex) {
  Bytes out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

std::string hex(const Bytes& bytes) { return protocol::to_hex(bytes); }

// A folder of its own for each test of each run: ctest runs tests side by side.
std::filesystem::path scratch_folder() {
#ifdef _WIN32
  const int process = _getpid();
#else
  const int process = static_cast<int>(::getpid());
#endif
  const auto folder = std::filesystem::path(::testing::TempDir()) /
                      ("tolvis_pcapng_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                       "_" + std::to_string(process));
  std::filesystem::create_directories(folder);
  return folder;
}

pcapng::Time at_microseconds(std::int64_t micros) { return pcapng::Time(std::chrono::microseconds(micros)); }

// The blocks byte for byte as the format document lays them out, little-endian.
TEST(Pcapng, BlocksAreTheBytesTheFormatDocumentLays) {
  struct Case {
    const char* what;
    Bytes written;
    const char* expected;
  };
  const Bytes poll = from_hex("02 80 00 00 82");
  // clang-format off
  const Case cases[] = {
      {"section header, no options", pcapng::section_header_block(""),
       "0A 0D 0D 0A 1C 00 00 00 4D 3C 2B 1A 01 00 00 00 FF FF FF FF FF FF FF FF 1C 00 00 00"},
      {"section header naming the application", pcapng::section_header_block("tolvis"),
       "0A 0D 0D 0A 2C 00 00 00 4D 3C 2B 1A 01 00 00 00 FF FF FF FF FF FF FF FF "
       "04 00 06 00 74 6F 6C 76 69 73 00 00 00 00 00 00 2C 00 00 00"},
      {"interface of raw IP packets, no snap length", pcapng::interface_description_block(101),
       "01 00 00 00 14 00 00 00 65 00 00 00 00 00 00 00 14 00 00 00"},
      {"packet padded to 32 bits, comment padded, end of options",
       pcapng::enhanced_packet_block(0, at_microseconds(0x0102030405), poll, "link: sim"),
       "06 00 00 00 3C 00 00 00 00 00 00 00 01 00 00 00 05 04 03 02 05 00 00 00 05 00 00 00 "
       "02 80 00 00 82 00 00 00 "
       "01 00 09 00 6C 69 6E 6B 3A 20 73 69 6D 00 00 00 00 00 00 00 3C 00 00 00"},
      {"empty packet on interface 2 without a comment", pcapng::enhanced_packet_block(2, at_microseconds(1), {}, ""),
       "06 00 00 00 20 00 00 00 02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 20 00 00 00"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(hex(c.written), c.expected) << c.what;
}

// Sums 16-bit words of a header including its checksum field: a right
// checksum makes the one's-complement sum all ones (RFC 1071).
std::uint16_t ones_complement_sum(const Bytes& header) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < header.size(); i += 2)
    sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(sum);
}

TEST(Pcapng, Ipv4HeaderChecksumsAsPublished) {
  struct Case {
    const char* header;
    std::uint16_t checksum;
  };
  const Case cases[] = {
      // The worked example of the Internet checksum commonly published (its checksum B8 61 in place).
      {"45 00 00 73 00 00 40 00 40 11 B8 61 C0 A8 00 01 C0 A8 00 C7", 0xB861},
      // RFC 1071's numeric example: the words sum to DDF2, the checksum is its complement.
      {"00 01 F2 03 F4 F5 F6 F7", 0x220D},
  };
  for (const auto& c : cases) EXPECT_EQ(pcapng::ipv4_header_checksum(from_hex(c.header)), c.checksum) << c.header;
}

TEST(Pcapng, MessagesTravelAsIpv4UdpDatagrams) {
  const Bytes close = from_hex("01 00 01 00 00 03 00 08");
  const Bytes packet = pcapng::ipv4_udp_packet({pcapng::loopback, 49152}, {{192, 168, 0, 7}, 5094}, close);
  EXPECT_EQ(hex(packet),
            "45 00 00 24 00 00 40 00 40 11 FB 18 7F 00 00 01 C0 A8 00 07 "  // IPv4: 36 bytes, DF, TTL 64, UDP
            "C0 00 13 E6 00 10 00 00 "                                      // UDP 49152 -> 5094, 16 bytes, no checksum
            "01 00 01 00 00 03 00 08");
  EXPECT_EQ(ones_complement_sum(Bytes(packet.begin(), packet.begin() + 20)), 0xFFFF);

  const Bytes too_long(65535 - 28 + 1, 0);
  EXPECT_THROW(pcapng::ipv4_udp_packet({}, {}, too_long), pcapng::WriteError);
  EXPECT_EQ(pcapng::ipv4_udp_packet({}, {}, Bytes(65535 - 28, 0)).size(), 65535u) << "the largest datagram fits";
}

// A reader of the blocks written from the format document, to see what a
// writer put into a capture: every block's two lengths must agree.
struct Packet {
  std::uint64_t micros = 0;
  Bytes data;
  std::string comment;
};
struct Capture {
  std::uint32_t link_type = 0;
  std::vector<Packet> packets;
};

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | b.at(at + 3) << 24);
}
std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }

Capture read_capture(const Bytes& file) {
  Capture capture;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::uint32_t type = le32(file, at), length = le32(file, at + 4);
    if (length < 12 || length % 4 != 0 || at + length > file.size() || le32(file, at + length - 4) != length)
      throw std::runtime_error("block at " + std::to_string(at) + " has inconsistent lengths");
    if (type == 0x00000001) capture.link_type = le16(file, at + 8);
    if (type == 0x00000006) {
      Packet p;
      p.micros = std::uint64_t{le32(file, at + 12)} << 32 | le32(file, at + 16);
      const std::uint32_t captured = le32(file, at + 20);
      p.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 28),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 28 + captured));
      for (std::size_t o = at + 28 + (captured + 3) / 4 * 4; o + 4 <= at + length - 4;) {
        const std::uint16_t code = le16(file, o), size = le16(file, o + 2);
        if (code == 0) break;
        if (code == 1)
          p.comment.assign(file.begin() + static_cast<std::ptrdiff_t>(o + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(o + 4 + size));
        o += 4 + (size + 3u) / 4 * 4;
      }
      capture.packets.push_back(p);
    }
    at += length;
  }
  return capture;
}

Capture read_capture(const std::string& file) { return read_capture(Bytes(file.begin(), file.end())); }

std::uint16_t source_port(const Packet& p) { return static_cast<std::uint16_t>(p.data.at(20) << 8 | p.data.at(21)); }
std::uint16_t destination_port(const Packet& p) {
  return static_cast<std::uint16_t>(p.data.at(22) << 8 | p.data.at(23));
}
Bytes payload(const Packet& p) { return Bytes(p.data.begin() + 28, p.data.end()); }

// Frames of links without IP become HART-IP PDU messages: preambles gone, a
// request takes the next sequence number and what answers it carries the
// same; a burst frame is published.
TEST(Pcapng, FramesOfLinksWithoutIpBecomePduMessages) {
  struct Step {
    pcapng::Direction direction;
    const char* frame;
    const char* message;
  };
  using enum pcapng::Direction;
  // clang-format off
  const Step steps[] = {
      {to_device,   "FF FF FF FF FF 02 80 00 00 82",        "01 00 03 00 00 01 00 0D 02 80 00 00 82"},
      {from_device, "FF FF FF FF FF 06 80 00 02 00 00 84",  "01 01 03 00 00 01 00 0F 06 80 00 02 00 00 84"},
      {to_device,   "02 80 00 00 82",                       "01 00 03 00 00 02 00 0D 02 80 00 00 82"},
      {from_device, "FF FF 06 80 00 02 00 00 85",           "01 01 03 00 00 02 00 0F 06 80 00 02 00 00 85"},  // bad check byte kept
      {from_device, "FF FF FF 01 80 01 07 00 00 07 3F 80 00 00 3F",
                    "01 02 03 00 00 02 00 14 01 80 01 07 00 00 07 3F 80 00 00 3F"},  // burst: published
      {to_device,   "FF FF FF",                             "01 00 03 00 00 03 00 08"},  // nothing after the preambles
  };
  // clang-format on
  std::ostringstream out;
  pcapng::Writer writer(out);
  const pcapng::Link link{"serial /dev/ttyUSB0", pcapng::loopback, pcapng::loopback, 50000};
  std::int64_t micros = 1'700'000'000'000'000;
  for (const auto& step : steps)
    writer.write_frame(link, step.direction, at_microseconds(micros++), from_hex(step.frame));

  const Capture capture = read_capture(out.str());
  EXPECT_EQ(capture.link_type, 101u);
  ASSERT_EQ(capture.packets.size(), std::size(steps));
  EXPECT_EQ(writer.packets(), std::size(steps));
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Packet& p = capture.packets[i];
    const bool request = steps[i].direction == to_device;
    EXPECT_EQ(hex(payload(p)), steps[i].message) << "step " << i;
    EXPECT_EQ(source_port(p), request ? 50000 : 5094) << "step " << i;
    EXPECT_EQ(destination_port(p), request ? 5094 : 50000) << "step " << i;
    EXPECT_EQ(p.comment, "link: serial /dev/ttyUSB0");
    EXPECT_EQ(p.micros, 1'700'000'000'000'000u + i);
  }
}

// A failing stream: every write fails, as a full disk would.
struct FailingBuffer : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Pcapng, AFailedWriteIsReportedWithItsReason) {
  FailingBuffer failing;
  std::ostream broken(&failing);
  EXPECT_THROW(pcapng::Writer{broken}, pcapng::WriteError) << "the section header cannot be written";

  const auto folder = scratch_folder();
  const std::string missing = (folder / "no such folder" / "t.pcapng").string();
  try {
    pcapng::Writer::create(missing);
    ADD_FAILURE() << "a trace in a missing folder was created";
  } catch (const pcapng::WriteError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }

  // A C file open for reading only: the writer cannot put anything into it.
  const auto existing = folder / "read-only.pcapng";
  std::ofstream(existing) << "x";
  std::FILE* read_only = std::fopen(existing.string().c_str(), "rb");
  ASSERT_NE(read_only, nullptr);
  EXPECT_THROW(pcapng::Writer{read_only}, pcapng::WriteError);
  std::fclose(read_only);

#ifdef __linux__
  // A full disk, as Linux offers it: the write is refused when flushed.
  try {
    pcapng::Writer::create("/dev/full");
    ADD_FAILURE() << "a trace on a full device was written";
  } catch (const pcapng::WriteError& e) {
    EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
  }
#endif
  std::filesystem::remove_all(folder);
}

// Each packet is in the file when write_message returns: a crash after it
// loses nothing written before.
TEST(Pcapng, EachPacketIsInTheFileWhenTheCallReturns) {
  const auto folder = scratch_folder();
  const auto path = folder / "flushed.pcapng";
  auto file_bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  {
    pcapng::Writer writer = pcapng::Writer::create(path.string());
    EXPECT_EQ(file_bytes().size(), 44u + 20u) << "section and interface headers";
    const pcapng::Link link{"hart-ip udp 127.0.0.1:5094"};
    writer.write_message(link, pcapng::Direction::to_device, at_microseconds(5), from_hex("01 00 02 00 00 07 00 08"));
    const Capture capture = read_capture(file_bytes());
    ASSERT_EQ(capture.packets.size(), 1u) << "the packet is on disk while the writer is still open";
    EXPECT_EQ(hex(payload(capture.packets[0])), "01 00 02 00 00 07 00 08");
    EXPECT_EQ(capture.packets[0].comment, "link: hart-ip udp 127.0.0.1:5094");
  }
  std::filesystem::remove_all(folder);
}

// ---- Against tshark, Wireshark's own reader and HART-IP dissector ----

std::string find_tshark() {
#ifdef _WIN32
  return {};  // the check runs where the tools are POSIX programs
#else
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / "tshark";
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return {};
#endif
}

struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs tshark with its arguments (quoted by the caller), bounded to 60 s by
// coreutils' timeout; what it says on stderr is kept beside the capture.
ToolRun run_tshark(const std::string& tshark, const std::string& arguments, const std::filesystem::path& errors) {
  ToolRun run;
#ifndef _WIN32
  const std::string command = "timeout 60 '" + tshark + "' " + arguments + " 2>'" + errors.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int wait_status = ::pclose(pipe);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
#else
  (void)tshark, (void)arguments, (void)errors;
#endif
  return run;
}

class PcapngTshark : public ::testing::Test {
 protected:
  void SetUp() override {
    tshark_ = find_tshark();
    if (tshark_.empty()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps test installs it)";
    folder_ = scratch_folder();
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // tshark's output for the capture; a failed or timed-out run fails the test.
  std::string tshark(const std::filesystem::path& capture, const std::string& arguments) {
    const auto errors = folder_ / "stderr.txt";
    const ToolRun run = run_tshark(tshark_, "-n -r '" + capture.string() + "' " + arguments, errors);
    std::ifstream err(errors);
    const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(run.status, 0) << "tshark " << arguments << (run.status == 124 ? " timed out" : " failed") << ": "
                             << said;
    return run.out;
  }

  std::string tshark_;
  std::filesystem::path folder_;
};

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A session over HART-IP and an exchange over a serial modem in one trace:
// tshark decodes every packet as HART-IP with its command, finds no fault,
// sees no preambles, and finds every IPv4 header checksum right.
TEST_F(PcapngTshark, DecodesEveryPacketAsHartIp) {
  // A command 0 reply: status 00 00, then 254, manufacturer 0x26, device
  // type 0x06, 5 preambles, universal revision 5, device revision 1,
  // software 1, hardware 1 (FSK), flags 0, device id 0A 1B 2C.
  const Bytes reply = from_hex("06 80 00 0E 00 00 FE 26 06 05 05 01 01 08 00 0A 1B 2C 63");
  ASSERT_EQ(protocol::check_byte(Bytes(reply.begin(), reply.end() - 1)), reply.back());
  Bytes serial_reply{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  serial_reply.insert(serial_reply.end(), reply.begin(), reply.end());
  EXPECT_EQ(protocol::decode_frame(serial_reply).data.size(), 14u) << "the reply is a whole frame";

  const auto path = folder_ / "session.pcapng";
  {
    pcapng::Writer writer = pcapng::Writer::create(path.string());
    const pcapng::Link udp{"hart-ip udp 127.0.0.1:5094", pcapng::loopback, pcapng::loopback, 49152};
    const pcapng::Link serial{"serial /dev/ttyUSB0"};
    using enum pcapng::Direction;
    std::int64_t t = 1'700'000'000'000'000;
    auto message = [&](pcapng::Direction d, const std::string& bytes) {
      writer.write_message(udp, d, at_microseconds(t += 1000), from_hex(bytes));
    };
    message(to_device, "01 00 00 00 00 01 00 0D 01 00 00 EA 60");  // session initiate: primary master, 60 s
    message(from_device, "01 01 00 00 00 01 00 0D 01 00 00 EA 60");
    message(to_device, "01 00 03 00 00 02 00 0D 02 80 00 00 82");  // command 0 to polling address 0
    message(from_device, "01 01 03 00 00 02 00 1B " + hex(reply));
    message(to_device, "01 00 01 00 00 03 00 08");  // session close
    message(from_device, "01 01 01 00 00 03 00 08");
    writer.write_frame(serial, to_device, at_microseconds(t += 1000), from_hex("FF FF FF FF FF 02 80 00 00 82"));
    writer.write_frame(serial, from_device, at_microseconds(t += 1000), serial_reply);
  }

  // clang-format off
  EXPECT_EQ(tshark(path, "-o ip.check_checksum:TRUE -T fields -E separator=, -e frame.number -e ip.checksum.status "
                         "-e udp.srcport -e udp.dstport -e hart_ip.message_type -e hart_ip.message_id "
                         "-e hart_ip.transaction_id -e hart_ip.pt.command -e hart_ip.pt.rsp.device_id -e frame.comment"),
            "1,1,49152,5094,0,0,1,,,link: hart-ip udp 127.0.0.1:5094\n"
            "2,1,5094,49152,1,0,1,,,link: hart-ip udp 127.0.0.1:5094\n"
            "3,1,49152,5094,0,3,2,0,,link: hart-ip udp 127.0.0.1:5094\n"
            "4,1,5094,49152,1,3,2,0,0a1b2c,link: hart-ip udp 127.0.0.1:5094\n"
            "5,1,49152,5094,0,1,3,,,link: hart-ip udp 127.0.0.1:5094\n"
            "6,1,5094,49152,1,1,3,,,link: hart-ip udp 127.0.0.1:5094\n"
            "7,1,49152,5094,0,3,1,0,,link: serial /dev/ttyUSB0\n"
            "8,1,5094,49152,1,3,1,0,0a1b2c,link: serial /dev/ttyUSB0\n");
  // clang-format on

  const std::string details = tshark(path, "-V");
  EXPECT_EQ(count(details, "\nHART_IP Protocol"), 8u) << details;
  EXPECT_EQ(count(details, "Malformed"), 0u) << details;
  EXPECT_EQ(count(details, "[Expert Info (Error"), 0u) << details;
  EXPECT_EQ(count(details, "[Expert Info (Warning"), 0u) << details;
  EXPECT_EQ(tshark(path, "-Y '_ws.expert.severity >= 0x00600000 || _ws.malformed'"), "") << "no warning or error";
  EXPECT_EQ(tshark(path, "-Y hart_ip.pt.preambles"), "");
}

// The checks above can fail: a PDU sent with preambles inside, a message
// whose byte count claims more than came and a wrong IPv4 checksum are each
// seen by tshark.
TEST_F(PcapngTshark, SeesTheFaultsTheChecksLookFor) {
  const auto path = folder_ / "faults.pcapng";
  {
    std::ofstream out(path, std::ios::binary);
    pcapng::Writer writer(out);
    const pcapng::Link udp{"hart-ip udp 127.0.0.1:5094"};
    using enum pcapng::Direction;
    writer.write_message(udp, to_device, at_microseconds(1),
                         from_hex("01 00 03 00 00 01 00 12 FF FF FF FF FF 02 80 00 00 82"));
    writer.write_message(udp, from_device, at_microseconds(2), from_hex("01 01 03 00 00 01 00 20 06 80 00 0E 00"));
    Bytes bad_checksum = pcapng::ipv4_udp_packet({pcapng::loopback, 49152}, {pcapng::loopback, 5094},
                                                 from_hex("01 00 02 00 00 02 00 08"));
    bad_checksum[11] ^= 0x01;
    const Bytes block = pcapng::enhanced_packet_block(0, at_microseconds(3), bad_checksum, "");
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  EXPECT_EQ(tshark(path, "-T fields -e frame.number -Y hart_ip.pt.preambles"), "1\n");
  EXPECT_EQ(tshark(path, "-T fields -e frame.number -Y '_ws.expert.severity >= 0x00600000 || _ws.malformed'"), "2\n");
  EXPECT_NE(count(tshark(path, "-V"), "Malformed"), 0u);
  EXPECT_EQ(tshark(path, "-o ip.check_checksum:TRUE -T fields -e ip.checksum.status"), "1\n1\n0\n");
}

}  // namespace
