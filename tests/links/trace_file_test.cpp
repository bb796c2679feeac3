// --trace-file over each link kind, read back by tshark (Wireshark's own
// reader and HART-IP dissector): every packet HART-IP, none malformed, no
// preambles in any PDU. And what a trace must not show: a request when the
// HART-IP session could not be initiated.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <sstream>

#include "tests/support/tolvis_run.h"
#include "tests/links/link_fixture.h"
#include "tolvis/cli/tolvis.h"

namespace links_test {
namespace {

using test_support::Outcome;
using test_support::tolvis_run;

bool tshark_installed() { return std::system("tshark --version > /dev/null 2>&1") == 0; }

// What tshark prints for the capture, bounded to 60 s by coreutils' timeout.
std::string tshark(const std::filesystem::path& capture, const std::string& arguments) {
  const std::string command = "timeout 60 tshark -n -r '" + capture.string() + "' " + arguments + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (auto end = text.find(separator); end != std::string::npos; start = end + 1, end = text.find(separator, start))
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<std::string> split_lines(const std::string& text) {
  auto parts = split(text, '\n');
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

// `tolvis serve` in-process on a free port, ended as Ctrl-C ends it.
class Serving {
 public:
  explicit Serving(std::vector<std::string> args) {
    std::promise<std::pair<std::uint16_t, std::function<void()>>> up;
    environment_.serving = [&up](std::uint16_t bound, std::function<void()> stop) {
      up.set_value({bound, std::move(stop)});
    };
    auto started = up.get_future();
    done_ = std::async(std::launch::async, [this, args] { return tolvis_run(args, environment_); });
    if (started.wait_for(10s) != std::future_status::ready) throw std::runtime_error("serve did not start");
    std::tie(port, stop_) = started.get();
  }
  ~Serving() {
    stop_();
    done_.get();
  }
  std::uint16_t port = 0;

 private:
  tolvis::cli::Environment environment_;
  std::function<void()> stop_;
  std::future<Outcome> done_;
};

TEST(TraceFile, EveryLinkKindWritesACaptureThatTsharkDecodesAsHartIp) {
  if (!tshark_installed()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps test installs it)";
  Serving served({"serve", "--listen", "127.0.0.1:0"});
  PtyLine line;
  std::optional<Serving> slave;
  struct Case {
    std::string device;
    bool hart_ip;  // session initiate and close in the trace too
  };
  std::vector<Case> cases{{"sim", false},
                          {"hart-ip://127.0.0.1:" + std::to_string(served.port), true},
                          {"hart-ip+tcp://127.0.0.1:" + std::to_string(served.port), true}};
  if (line.available()) {
    slave.emplace(std::vector<std::string>{"serve", "--serial", line.a()});
    cases.push_back({"serial:" + line.b(), false});
  }
  const auto path = std::filesystem::temp_directory_path() /
                    ("tolvis_trace_" + std::to_string(static_cast<long>(::getpid())) + ".pcapng");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    tolvis::cli::Environment environment;
    environment.line_quiet_time = 1ms;
    const auto o =
        tolvis_run({"--device", c.device, "--trace-file", path.string(), "read", "measured_parameter"}, environment);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.rfind("measured_parameter = ", 0), 0u) << o.out;
    // One line a packet: its protocols, message id, malformed mark, comment.
    const auto packets = split_lines(tshark(
        path, "-T fields -E separator='|' -e frame.protocols -e hart_ip.message_id -e _ws.malformed -e frame.comment"));
    ASSERT_GE(packets.size(), 4u);  // command 0 and at least one read, both ways
    const auto kind = c.device.substr(0, c.device.find(':'));
    const std::string comment = kind == "hart-ip+tcp" ? "hart-ip tcp" : kind == "hart-ip" ? "hart-ip udp" : kind;
    std::size_t initiates = 0, closes = 0;
    for (const auto& packet : packets) {
      const auto field = split(packet, '|');
      ASSERT_EQ(field.size(), 4u) << packet;
      EXPECT_TRUE(field[0].ends_with(":hart_ip")) << packet;
      EXPECT_EQ(field[2], "") << "malformed: " << packet;
      EXPECT_NE(field[3].find("link: " + comment), std::string::npos) << packet;
      initiates += field[1] == "0";
      closes += field[1] == "1";
    }
    // The session's messages of a HART-IP link as they went; the PDUs alone
    // of the others.
    EXPECT_EQ(initiates, c.hart_ip ? 2u : 0u);
    EXPECT_EQ(closes, c.hart_ip ? 2u : 0u);
    EXPECT_EQ(tshark(path, "-Y hart_ip.pt.preambles"), "");
  }
  std::filesystem::remove(path);
}

TEST(TraceFile, AFileThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  const auto o = tolvis_run({"--trace-file", "/nonexistent-folder/t.pcapng", "read", "tag"}, {});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "tag = PT-101\n");
  EXPECT_EQ(lines(o.err), 1u) << o.err;
  EXPECT_NE(o.err.find("--trace-file"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("the run goes on without the trace"), std::string::npos) << o.err;
}

TEST(TraceOption, ShowsNoRequestWhenTheSessionCouldNotBeInitiated) {
  Socket silent(SOCK_DGRAM);
  tolvis::cli::Environment environment;
  environment.link_timeout = 50ms;
  const auto o = tolvis_run(
      {"--trace", "--device", "hart-ip://127.0.0.1:" + std::to_string(silent.port()), "read", "tag"}, environment);
  EXPECT_EQ(o.code, tolvis::cli::exit_failure);
  EXPECT_NE(o.err.find("no answer to the session initiate"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("->"), std::string::npos) << o.err;
}

TEST(TimeoutOption, BoundsTheSessionInitiate) {
  // Without an environment's time: --timeout alone bounds the wait for a
  // silent server (the default would be 3 s; ctest's own bound catches a
  // wait that ignores it).
  Socket silent(SOCK_DGRAM);
  const auto o = tolvis_run(
      {"--timeout", "60", "--device", "hart-ip://127.0.0.1:" + std::to_string(silent.port()), "read", "tag"}, {});
  EXPECT_EQ(o.code, tolvis::cli::exit_failure);
  EXPECT_NE(o.err.find("no answer to the session initiate"), std::string::npos) << o.err;
  // The client sent its tries within those 60 ms: few of them.
  std::size_t tries = 0;
  while (!silent.receive(0ms).empty()) ++tries;
  EXPECT_GE(tries, 1u);
  EXPECT_LE(tries, 3u);
}

}  // namespace
}  // namespace links_test
