// The program's manufacturer table and the server's enumeration, each against
// the common table's public listing (tests/protocol/data/manufacturers.tsv,
// read at test time from the source tree that CMake names).
#include "protocol/manufacturers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "items/variables/manufacturers.h"

namespace {

std::map<std::uint16_t, std::string> listed_manufacturers() {
  const std::string path = TOLVIS_TEST_SOURCE_DIR "/protocol/data/manufacturers.tsv";
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::map<std::uint16_t, std::string> rows;
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "code\tname") << "the listing's header";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    const auto code = static_cast<std::uint16_t>(std::stoul(line.substr(0, tab)));
    EXPECT_TRUE(rows.emplace(code, line.substr(tab + 1)).second) << "code " << code << " listed twice";
  }
  return rows;
}

TEST(Manufacturers, TheProgramsTableIsTheListing) {
  const auto listed = listed_manufacturers();
  ASSERT_EQ(listed.size(), 75u);
  const auto table = protocol::manufacturer_table();
  ASSERT_EQ(table.size(), listed.size());
  auto row = table.begin();
  for (const auto& [code, name] : listed) {
    EXPECT_EQ(row->code, code);
    EXPECT_EQ(row->name, name) << "code " << code;
    EXPECT_EQ(protocol::manufacturer_name(code), name);
    EXPECT_EQ(protocol::manufacturer_text(code), name + " (" + std::to_string(code) + ")");
    ++row;
  }
}

TEST(Manufacturers, UnlistedCodesArePrintedInHex) {
  for (const std::uint16_t code : {0, 75, 99, 101, 250, 0x6001, 0xFFFF})
    EXPECT_EQ(protocol::manufacturer_name(code), "");
  EXPECT_EQ(protocol::manufacturer_text(200), "manufacturer 0x00C8");
  EXPECT_EQ(protocol::manufacturer_text(0x6001), "manufacturer 0x6001");
}

// The server's enumeration has the same codes and English names. The one
// deliberate difference: like every HART code table it also carries the four
// reserved codes 250-253 (not used, none, unknown, special).
TEST(Manufacturers, TheServersEnumerationIsTheListing) {
  namespace tables = items::variables::code_tables;
  const auto listed = listed_manufacturers();
  std::map<std::int32_t, std::string> server;
  for (const auto& entry : tables::company_identification_code)
    EXPECT_TRUE(server.emplace(entry.value, std::string(entry.description.piece(0))).second) << entry.value;
  for (const std::int32_t reserved : {250, 251, 252, 253}) EXPECT_EQ(server.erase(reserved), 1u) << reserved;
  ASSERT_EQ(server.size(), listed.size());
  for (const auto& [code, name] : listed) {
    ASSERT_TRUE(server.count(code)) << "code " << code << " missing";
    EXPECT_EQ(server.at(code), name) << "code " << code;
  }
  EXPECT_EQ(tables::maker.value, 17);
  EXPECT_EQ(tables::maker_name, listed.at(17));
}

}  // namespace
