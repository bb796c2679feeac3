// The live trend on the web, through the workbench's server with a
// workbench of the test's own, asked by a plain socket peer: samples are
// streamed each once and in order while a page watches, the first after a
// time nobody watched says so, and the window's and export's parameters are
// checked before the workbench is asked.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "tests/links/link_fixture.h"
#include "tolvis/ui/workbench_server.h"

namespace {

using namespace std::chrono_literals;
using tolvis::ui::Json;

class TrendBench final : public tolvis::ui::Workbench {
 public:
  Json device() override { return Json::object(); }
  Json menu(const std::string&) override { return Json::object(); }
  Json refresh(const std::string&) override { return Json::object(); }
  Json review(const Json&) override { return Json::object(); }
  Json send(const std::string&) override { return Json::object(); }
  Json live() override { return Json::object(); }
  Json run_method(const std::string&, tolvis::ui::DialogChannel&) override { return Json::object(); }
  std::string report() override { return {}; }

  Json trend_sample(bool resumed) override {
    std::lock_guard lock(mutex);
    resumed_flags.push_back(resumed);
    return Json{{"number", resumed_flags.size()}, {"resumed", resumed}};
  }
  Json trend(double window_s, std::uint64_t until) override { return Json{{"window_s", window_s}, {"until", until}}; }
  std::string trend_export(const std::string& format, double window_s, std::uint64_t until) override {
    return format + " " + std::to_string(static_cast<int>(window_s)) + " " + std::to_string(until) + "\n";
  }

  std::mutex mutex;
  std::vector<bool> resumed_flags;
};

// Any free port on loopback, a sample every 10 ms.
tolvis::ui::ServerOptions quick_options() {
  tolvis::ui::ServerOptions options;
  options.port = 0;
  options.poll = 10ms;
  return options;
}

class TrendFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto url = server.start();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(url, found, std::regex(R"(:(\d+)/\?token=([0-9a-f]+))"))) << url;
    port = static_cast<std::uint16_t>(std::stoi(found[1]));
    const auto answer = ask("/?token=" + found[2].str(), "");
    ASSERT_TRUE(std::regex_search(answer, found, std::regex(R"(Set-Cookie: (tolvis_session=[0-9a-f]+))"))) << answer;
    cookie = found[1];
  }

  std::string request_text(const std::string& target) const {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           (cookie.empty() ? "" : "\r\nCookie: " + cookie) + "\r\nConnection: close\r\n\r\n";
  }

  // The whole answer (the server closes the connection after it).
  std::string ask(const std::string& target, const std::string& with_cookie = "x") {
    links_test::Socket socket(SOCK_STREAM);
    socket.connect_to(port);
    const auto text = with_cookie.empty() ? "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                                "\r\nConnection: close\r\n\r\n"
                                          : request_text(target);
    socket.send(protocol::Bytes(text.begin(), text.end()));
    std::string answer;
    for (int reads = 0; reads < 100; ++reads) {
      const auto bytes = socket.receive(5s);
      if (bytes.empty()) break;
      answer.append(bytes.begin(), bytes.end());
    }
    return answer;
  }

  // The samples of the first `count` sample events of a new stream.
  std::vector<Json> watch(std::size_t count) {
    links_test::Socket socket(SOCK_STREAM);
    socket.connect_to(port);
    const auto text = request_text("/api/trend/events");
    socket.send(protocol::Bytes(text.begin(), text.end()));
    std::string stream;
    std::vector<Json> samples;
    const std::regex event(R"(event: sample\r?\ndata: ([^\r\n]*))");
    for (int reads = 0; reads < 200 && samples.size() < count; ++reads) {
      const auto bytes = socket.receive(5s);
      if (bytes.empty()) break;
      stream.append(bytes.begin(), bytes.end());
      samples.clear();
      for (auto it = std::sregex_iterator(stream.begin(), stream.end(), event); it != std::sregex_iterator(); ++it)
        samples.push_back(Json::parse((*it)[1].str()));
    }
    return samples;
  }

  TrendBench bench;
  tolvis::ui::WorkbenchServer server{bench, quick_options()};
  std::uint16_t port = 0;
  std::string cookie;
};

TEST_F(TrendFeed, StreamsEachSampleOnceAndInOrderTheFirstAsResumed) {
  const auto samples = watch(3);
  ASSERT_GE(samples.size(), 3u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].at("number"), i + 1) << "each sample once, in order";
    EXPECT_EQ(samples[i].at("resumed"), i == 0) << "nothing was read before the page watched: sample " << i + 1;
  }
}

TEST_F(TrendFeed, ChecksTheWindowAndTheFormatBeforeAskingTheWorkbench) {
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/api/trend", 200, R"({"window_s":60.0,"until":0})"},
      {"/api/trend?window=600&until=7", 200, R"({"window_s":600.0,"until":7})"},
      {"/api/trend?window=abc", 400, "window"},
      {"/api/trend?window=0", 400, "8 hours"},
      {"/api/trend?window=28801", 400, "8 hours"},
      {"/api/trend?window=60x", 400, "window"},
      {"/api/trend?until=-1", 400, "sample number"},
      {"/api/trend/export?format=csv&window=600&until=3", 200, "csv 600 3\n"},
      {"/api/trend/export?format=pdf", 400, "csv or svg"},
      {"/api/trend/export?format=csv%0d%0aX-Evil:%201", 400, "csv or svg"},
  };
  for (const auto& c : cases) {
    const auto answer = ask(c.target);
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.target << "\n" << answer;
    EXPECT_NE(answer.find(c.body), std::string::npos) << c.target << "\n" << answer;
  }
  const auto csv = ask("/api/trend/export?format=csv");
  EXPECT_NE(csv.find("Content-Disposition: attachment; filename=\"trend.csv\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("Content-Type: text/csv"), std::string::npos) << csv;
}

}  // namespace
