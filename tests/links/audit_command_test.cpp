// `tolvis --device hart-ip://HOST audit` against `tolvis serve`: the
// sessions the server keeps, as a table and as JSON; a device that is no
// HART-IP server is refused by name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/links/link_fixture.h"
#include "tests/links/serve_fixture.h"
#include "tolvis/cli/tolvis.h"

namespace links_test {
namespace {

TEST(AuditCommand, ListsTheServersSessionsAsATableAndAsJson) {
  Serving serving({"serve", "--listen", "127.0.0.1:0"});
  const auto device = "hart-ip://127.0.0.1:" + std::to_string(serving.port);
  const tolvis::cli::Environment client;
  const auto read = tolvis_run({"--device", device, "read", "tag"}, client);
  ASSERT_EQ(read.code, 0) << read.err;

  const auto table = tolvis_run({"--device", device, "audit"}, client);
  ASSERT_EQ(table.code, 0) << table.err;
  EXPECT_NE(table.out.find("Client"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("(open)"), std::string::npos) << "the asking session itself:\n" << table.out;
  EXPECT_NE(table.out.find("UDP"), std::string::npos) << table.out;

  const auto json = tolvis_run({"--device", device, "audit", "--json"}, client);
  ASSERT_EQ(json.code, 0) << json.err;
  const auto log = nlohmann::json::parse(json.out);
  const auto& sessions = log.at("sessions");
  ASSERT_EQ(sessions.size(), 3u) << json.out;  // the read's, the table's, this one
  const auto& first = sessions.at(0);
  EXPECT_EQ(first.at("client").get<std::string>().rfind("127.0.0.1:", 0), 0u) << first;
  EXPECT_EQ(first.at("server_port"), serving.port);
  EXPECT_EQ(first.at("security"), "UDP");
  EXPECT_FALSE(first.at("ended").is_null()) << "the read's session ended";
  EXPECT_GE(first.at("requests").get<int>(), 1);
  EXPECT_EQ(first.at("requests"), first.at("responses"));
  EXPECT_TRUE(sessions.at(2).at("ended").is_null()) << "the asking session is open";
  EXPECT_EQ(sessions.at(2).at("requests"), 0);
  EXPECT_EQ(serving.end().code, 0);
}

TEST(AuditCommand, RefusesADeviceThatIsNoHartIpServer) {
  const auto o = tolvis_run({"--device", "sim", "audit"}, {});
  EXPECT_NE(o.code, tolvis::cli::exit_ok);
  EXPECT_NE(o.err.find("must be a HART-IP server"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace links_test
