// `serve --fleet`: the shapes it takes and refuses, and one line per gateway
// with its address and devices. What the gateways answer is held against
// exact frames in tests/sim/gateway_test.cpp and against an independent
// Python client in tests/links/fleet_peer.py.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <sstream>
#include <tuple>

#include "tests/support/tolvis_run.h"
#include "tolvis/cli/fleet.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"

namespace {

using namespace std::chrono_literals;

TEST(Fleet, TakesNOrGxNAndRefusesTheRestWithTheLimits) {
  const std::tuple<const char*, std::size_t, std::size_t> good[] = {
      {"5", 1, 5}, {"1", 1, 1}, {"4x2500", 4, 2500}, {"2X3", 2, 3}, {"16320", 1, 16320}, {"6x16320", 6, 16320}};
  for (const auto& [text, gateways, devices] : good) {
    SCOPED_TRACE(text);
    const auto shape = tolvis::cli::parse_fleet(text);
    EXPECT_EQ(shape.gateways, gateways);
    EXPECT_EQ(shape.devices, devices);
  }
  const std::pair<const char*, const char*> bad[] = {
      {"0", "is not N or GxN"},        {"", "is not N or GxN"},
      {"x5", "is not N or GxN"},       {"5x", "is not N or GxN"},
      {"-3", "is not N or GxN"},       {"2x3x4", "is not N or GxN"},
      {"16321", "1 to 16320 devices"}, {"7x16320", "at most 99999 in all"},
      {"5 ", "is not N or GxN"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    try {
      tolvis::cli::parse_fleet(text);
      ADD_FAILURE() << "taken";
    } catch (const tolvis::cli::UserError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(Fleet, GatewaysHaveDistinctDevicesNumberedOnAndSeedsOfTheirOwn) {
  const auto fleet = tolvis::cli::make_fleet({3, 4}, 10, [] { return 0.0; });
  ASSERT_EQ(fleet.size(), 3u);
  EXPECT_EQ(fleet[1]->tag(1), "PT-00005");
  EXPECT_EQ(fleet[2]->tag(4), "PT-00012");
  EXPECT_NE(fleet[0]->address().device_id, fleet[1]->address().device_id);
  EXPECT_NE(fleet[0]->device_id(4), fleet[1]->device_id(1));
  // The same seed and number give the same pressure on every run; another
  // number, under the same seed, another.
  const auto again = tolvis::cli::make_fleet({2, 4}, 11, [] { return 0.0; });
  EXPECT_DOUBLE_EQ(again[0]->pressure_pa(1),
                   tolvis::cli::make_fleet({1, 4}, 11, [] { return 0.0; })[0]->pressure_pa(1));
  EXPECT_NE(fleet[1]->pressure_pa(1), again[0]->pressure_pa(1));
}

using test_support::Outcome;
using test_support::tolvis_run;

TEST(Fleet, ServeRefusesAShapeItCannotServe) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"serve", "--fleet", "0"}, "--fleet '0' is not N or GxN"},
      {{"serve", "--fleet", "3", "--serial", "/dev/null"}, "--fleet serves over HART-IP only"},
      {{"serve", "--fleet", "3x5", "--listen", "127.0.0.1:65534"}, "3 gateways do not fit on the ports from 65534"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const auto o = tolvis_run(args);
    EXPECT_EQ(o.code, tolvis::cli::exit_failure);
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
}

#ifndef _WIN32
TEST(Fleet, ServeTellsEachGatewaysAddressAndDevices) {
  std::promise<std::pair<std::uint16_t, std::function<void()>>> up;
  tolvis::cli::Environment environment;
  environment.serving = [&up](std::uint16_t port, std::function<void()> stop) {
    up.set_value({port, std::move(stop)});
  };
  auto started = up.get_future();
  auto done = std::async(std::launch::async, [&] {
    return tolvis_run({"serve", "--fleet", "2x3", "--listen", "127.0.0.1:0"}, environment);
  });
  ASSERT_EQ(started.wait_for(10s), std::future_status::ready);
  auto [port, stop] = started.get();
  stop();
  const auto o = done.get();
  EXPECT_EQ(o.code, 0) << o.err;
  const std::regex lines(
      "gateway 1 on 127\\.0\\.0\\.1:" + std::to_string(port) +
      " with 3 devices \\(PT-00001 to PT-00003\\)\n"
      "gateway 2 on 127\\.0\\.0\\.1:[0-9]+ with 3 devices \\(PT-00004 to PT-00006\\)\n"
      "over HART-IP \\(UDP and TCP\\), at most 8 sessions a gateway\nCtrl-C ends\nstopped, sessions closed\n");
  EXPECT_TRUE(std::regex_match(o.out, lines)) << o.out;
}
#endif

}  // namespace
