// Universal command replies written out in hex from the commands' layouts
// (see protocol/universal_commands.h for the public tables), decoded to
// exact values.
#include "protocol/universal_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "protocol/wire.h"
#include "wireshark.h"

namespace {

using protocol::Bytes;
using protocol::UniversalValue;
using K = protocol::ValueKind;

Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  for (std::string byte; in >> byte;) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

UniversalValue number(std::string_view name, double value) { return {name, K::number, value, 0, {}}; }
UniversalValue unit(std::string_view name, std::uint32_t code) { return {name, K::unit_code, 0, code, {}}; }
UniversalValue code(std::string_view name, std::uint32_t value) { return {name, K::code, 0, value, {}}; }
UniversalValue integer(std::string_view name, std::uint32_t value) { return {name, K::integer, 0, value, {}}; }
UniversalValue text(std::string_view name, std::string value) { return {name, K::text, 0, 0, std::move(value)}; }
UniversalValue date(std::string_view name, std::string value) { return {name, K::date, 0, 0, std::move(value)}; }
UniversalValue bytes(std::string_view name, std::string value) { return {name, K::bytes, 0, 0, std::move(value)}; }

struct Case {
  const char* what;
  std::uint8_t command;
  const char* reply;  // status bytes, then the data
  std::uint8_t response_code;
  std::vector<UniversalValue> values;
};

// Floats: 41 20 00 00 = 10.0, 41 60 00 00 = 14.0, 42 48 00 00 = 50.0,
// 41 C8 00 00 = 25.0, 42 C8 00 00 = 100.0, 3F 00 00 00 = 0.5, C0 A0 00 00 = -5.0.
// Units: 7 bar, 32 degC, 39 mA, 57 percent.
const Case cases[] = {
    {"1: pv in bar", 1, "00 00  07 41 20 00 00", 0, {unit("pv_unit", 7), number("pv", 10.0)}},
    {"1: a warning (8, update failure) brings its data",
     1,
     "08 00  07 C0 A0 00 00",
     8,
     {unit("pv_unit", 7), number("pv", -5.0)}},
    {"2: loop current and percent of range",
     2,
     "00 00  41 60 00 00 42 48 00 00",
     0,
     {number("loop_current", 14.0), number("percent_of_range", 50.0)}},
    {"3: a device with a pv only",
     3,
     "00 00  41 60 00 00 07 41 20 00 00",
     0,
     {number("loop_current", 14.0), unit("pv_unit", 7), number("pv", 10.0)}},
    {"3: all four dynamic variables",
     3,
     "00 00  41 60 00 00  07 41 20 00 00  20 41 C8 00 00  27 41 60 00 00  39 42 48 00 00",
     0,
     {number("loop_current", 14.0), unit("pv_unit", 7), number("pv", 10.0), unit("sv_unit", 32), number("sv", 25.0),
      unit("tv_unit", 39), number("tv", 14.0), unit("qv_unit", 57), number("qv", 50.0)}},
    {"3: a pair cut short is not shown half",
     3,
     "00 00  41 60 00 00  07 41 20 00 00  20 41 C8",
     0,
     {number("loop_current", 14.0), unit("pv_unit", 7), number("pv", 10.0)}},
    {"12: message, 32 packed characters",
     12,
     "00 00  0C 13 09 09 20 54 14 48 32 C3 2D 2D C3 6B 71 D6 08 20 82 08 20 82 08 20",
     0,
     {text("message", "CALIBRATED 2024-06-15")}},
    {"13: tag, descriptor, date",
     13,
     "00 00  41 4B 71 C3 18 20  10 91 86 81 04 85 4D 35 52 16 08 20  0F 06 7C",
     0,
     {text("tag", "PT-101"), text("descriptor", "DIFF PRESSURE"), date("date", "2024-06-15")}},
    {"15: HART 5 device information with private label distributor",
     15,
     "00 00  01 00 07 42 C8 00 00 00 00 00 00 3F 00 00 00 FB 26",
     0,
     {code("alarm_selection", 1), code("transfer_function", 0), unit("range_unit", 7),
      number("upper_range_value", 100.0), number("lower_range_value", 0.0), number("damping", 0.5),
      code("write_protect", 251), code("private_label_distributor", 38)}},
    {"15: HART 7, byte 16 reserved (250), analog channel flags",
     15,
     "00 00  00 00 20 42 C8 00 00 C0 A0 00 00 3F 00 00 00 00 FA 01",
     0,
     {code("alarm_selection", 0), code("transfer_function", 0), unit("range_unit", 32),
      number("upper_range_value", 100.0), number("lower_range_value", -5.0), number("damping", 0.5),
      code("write_protect", 0), code("private_label_distributor", 250), code("analog_channel_flags", 1)}},
    {"20: long tag in Latin-1, NUL-padded",
     20,
     "00 00  46 FC 6C 6C 73 74 61 6E 64 20 54 61 6E 6B 20 34 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     0,
     {text("long_tag", "F\xC3\xBCllstand Tank 4")}},
    {"48: status kept whole, however long",
     48,
     "00 10  01 00 00 00 00 00 00 00 00",
     0,
     {bytes("device_status", "01 00 00 00 00 00 00 00 00")}},
    {"0: the identity through the one decoder",
     0,
     "00 00  FE 26 06 05 07 0A 07 28 00 4F 12 A0 05 08 01 02 00 00 26 00 26 01",
     0,
     {code("manufacturer", 38), code("device_type", 0x2606), integer("device_revision", 10),
      integer("universal_revision", 7), integer("software_revision", 7), integer("hardware_revision", 5),
      integer("device_id", 0x4F12A0), integer("request_preambles", 5), code("device_flags", 0),
      integer("config_change_counter", 0x0102)}},
    {"20 refused: command not implemented (a HART 5 device)", 20, "40 00", 64, {}},
    {"48 refused: busy", 48, "20 00", 32, {}},
    {"3 refused: the bytes after code 64 are not read", 3, "40 00  FF FF FF FF FF FF FF FF FF", 64, {}},
    {"1 refused: too few data bytes (5), with a stray byte", 1, "05 00  07", 5, {}},
};

TEST(UniversalCommands, RepliesDecodeToExactValues) {
  int visited = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = protocol::decode_universal(c.command, hex(c.reply));
    EXPECT_FALSE(reply.communication_error);
    EXPECT_EQ(reply.response_code, c.response_code);
    EXPECT_EQ(reply.not_implemented(), c.response_code == 64);
    EXPECT_EQ(reply.values, c.values);
    ++visited;
  }
  EXPECT_EQ(visited, 17);
}

TEST(UniversalCommands, StatusAndCommunicationErrorsAreKeptApart) {
  const auto refused = protocol::decode_universal(20, hex("40 10"));
  EXPECT_TRUE(refused.not_implemented());
  EXPECT_EQ(refused.device_status, 0x10);
  // 0xC0: the communication error flag and vertical parity; not response code 64.
  const auto garbled = protocol::decode_universal(20, hex("C0 00"));
  EXPECT_TRUE(garbled.communication_error);
  EXPECT_EQ(garbled.response_code, 0x40);
  EXPECT_FALSE(garbled.not_implemented());
  EXPECT_TRUE(garbled.values.empty());
  const auto pv = protocol::decode_universal(1, hex("00 00 07 41 20 00 00"));
  ASSERT_NE(pv.find("pv"), nullptr);
  EXPECT_EQ(pv.find("pv")->number, 10.0);
  EXPECT_EQ(pv.find("sv"), nullptr);
}

TEST(UniversalCommands, ShortRepliesAreRefusedNamingTheValue) {
  struct Short {
    std::uint8_t command;
    const char* reply;
    const char* message;
  };
  // clang-format off
  const Short shorts[] = {
      {1, "00 00 07 41 20", "command 1 reply of 3 data bytes after the status; its pv takes bytes 1 to 4"},
      {1, "00 00", "command 1 reply of 0 data bytes after the status; its pv_unit takes byte 0"},
      {3, "00 00 41 60 00 00 07 41 20 00", "command 3 reply of 8 data bytes after the status; its pv takes bytes 5 to 8"},
      {13, "00 00 41 4B 71 C3 18 20 10 91 86 81 04 85 4D 35 52 16 08 20 0F 06",
       "command 13 reply of 20 data bytes after the status; its date takes bytes 18 to 20"},
      {15, "00 00 01 00 07 42 C8 00 00 00 00 00 00 3F 00 00 00",
       "command 15 reply of 15 data bytes after the status; its write_protect takes byte 15"},
      {20, "00 00 46 FC", "command 20 reply of 2 data bytes after the status; its long_tag takes bytes 0 to 31"},
      {48, "00 00", "command 48 reply of 0 data bytes after the status; its device_status takes byte 0 on"},
      {0, "00 00 FE 26 06 05 07", "command 0 reply of 5 data bytes after the status; an identity has at least 12"},
      {9, "00 00 00", "command 9 is not a universal command read here"},
      {2, "00", "command 2 reply without its two status bytes"},
  };
  // clang-format on
  for (const auto& c : shorts) {
    try {
      protocol::decode_universal(c.command, hex(c.reply));
      ADD_FAILURE() << "command " << int{c.command} << ": " << c.reply << " was accepted";
    } catch (const protocol::UniversalReplyError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The names `tolvis list --universal` shows: each command's, found again by
// name; a value that two commands bring is read by the first.
TEST(UniversalCommands, TheTableNamesEveryValue) {
  const std::uint8_t numbers[] = {0, 1, 2, 3, 12, 13, 15, 20, 48};
  std::size_t rows = 0;
  std::set<std::string_view> names;
  for (const auto& command : protocol::universal_commands()) {
    ASSERT_LT(rows, std::size(numbers));
    EXPECT_EQ(command.number, numbers[rows]);
    EXPECT_EQ(protocol::universal_command(command.number), &command);
    EXPECT_FALSE(command.name.empty());
    EXPECT_FALSE(command.fields.empty());
    for (const auto& field : command.fields) {
      EXPECT_FALSE(field.label.empty()) << field.name;
      names.insert(field.name);
      const auto* first = protocol::universal_command_yielding(field.name);
      ASSERT_NE(first, nullptr) << field.name;
      EXPECT_LE(first->number, command.number) << field.name;
    }
    ++rows;
  }
  EXPECT_EQ(rows, std::size(numbers));
  for (const auto* name : {"pv", "pv_unit", "loop_current", "percent_of_range", "sv", "tv", "qv", "tag", "descriptor",
                           "date", "message", "upper_range_value", "lower_range_value", "range_unit", "damping",
                           "long_tag", "device_status", "manufacturer", "device_id"})
    EXPECT_TRUE(names.count(name)) << name;
  EXPECT_EQ(protocol::universal_command_yielding("pv")->number, 1);
  EXPECT_EQ(protocol::universal_command_yielding("loop_current")->number, 2);
  EXPECT_EQ(protocol::universal_command_yielding("sv")->number, 3);
  EXPECT_EQ(protocol::universal_command_yielding("long_tag")->since_revision, 6);
  EXPECT_EQ(protocol::universal_command_yielding("measured_parameter"), nullptr);
  EXPECT_EQ(protocol::universal_command(9), nullptr);
}

#ifndef _WIN32
// Wireshark's HART-IP dissector reads the same values from the same replies:
// numbers compared as numbers, codes as integers (the dissector shows some
// in hex), texts without their trailing blanks.
TEST(UniversalCommands, WiresharkReadsTheSameValues) {
  if (!wireshark::tshark_installed()) GTEST_SKIP() << "tshark is not installed";
  struct Check {
    const char* case_what;
    std::vector<std::pair<std::string, std::string_view>> fields;  // tshark field, our value
  };
  const std::string r = "hart_ip.pt.rsp.";
  // clang-format off
  const Check checks[] = {
      {"1: pv in bar", {{r + "pv_units", "pv_unit"}, {r + "pv", "pv"}}},
      {"2: loop current and percent of range", {{r + "pv_loop_current", "loop_current"},
                                                {r + "pv_percent_range", "percent_of_range"}}},
      {"3: all four dynamic variables", {{r + "pv_loop_current", "loop_current"}, {r + "pv_units", "pv_unit"},
                                         {r + "pv", "pv"}, {r + "sv_units", "sv_unit"}, {r + "sv", "sv"},
                                         {r + "tv_units", "tv_unit"}, {r + "tv", "tv"}, {r + "qv_units", "qv_unit"},
                                         {r + "qv", "qv"}}},
      {"12: message, 32 packed characters", {{r + "message", "message"}}},
      {"13: tag, descriptor, date", {{r + "tag", "tag"}, {r + "descriptor", "descriptor"}}},
      {"15: HART 7, byte 16 reserved (250), analog channel flags",
       {{r + "pv_alarm_selection_code", "alarm_selection"}, {r + "pv_transfer_function_code", "transfer_function"},
        {r + "pv_upper_and_lower_range_values_units", "range_unit"}, {r + "pv_upper_range_value", "upper_range_value"},
        {r + "pv_lower_range_value", "lower_range_value"}, {r + "pv_damping_value", "damping"},
        {r + "write_protect_code", "write_protect"}}},
  };
  // clang-format on
  std::vector<wireshark::Reply> replies;
  std::vector<std::string> fields;
  for (const auto& check : checks) {
    const auto* c = std::find_if(std::begin(cases), std::end(cases),
                                 [&](const Case& each) { return std::string_view(each.what) == check.case_what; });
    ASSERT_NE(c, std::end(cases)) << check.case_what;
    replies.push_back({c->command, hex(c->reply)});
    for (const auto& [field, name] : check.fields)
      if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
  }
  const auto lines = wireshark::fields_of(replies, fields);
  ASSERT_EQ(lines.size(), std::size(checks));
  int compared = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(checks[i].case_what);
    std::vector<std::string> columns;
    std::istringstream line(lines[i] + ",");
    for (std::string column; std::getline(line, column, ',');) columns.push_back(column);
    ASSERT_EQ(columns.size(), fields.size() + 1) << lines[i];
    EXPECT_EQ(columns.back(), "") << "malformed";
    const auto decoded = protocol::decode_universal(replies[i].command, replies[i].data);
    for (const auto& [field, name] : checks[i].fields) {
      const auto& shown =
          columns[static_cast<std::size_t>(std::find(fields.begin(), fields.end(), field) - fields.begin())];
      const auto* value = decoded.find(name);
      ASSERT_NE(value, nullptr) << name;
      switch (value->kind) {
        case K::number: EXPECT_EQ(std::stod(shown), value->number) << field; break;
        case K::text: EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), value->text) << field; break;
        default:  // decimal or 0x-hex, as the dissector's field base has it
          EXPECT_EQ(std::stoul(shown, nullptr, 0), value->code) << field << ": " << shown;
          break;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 2 + 2 + 9 + 1 + 2 + 7);
}
#endif

}  // namespace
