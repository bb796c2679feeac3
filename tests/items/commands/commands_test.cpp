// Registration and building of the HART commands: call order, contents,
// conditional data items and their error reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/hostlib/commands.h"
#include "tests/items/commands/expected_commands.h"
#include "tests/support/small_device.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace {

using host::Ptr;
using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;
using test_support::expected_commands;
using test_support::SmallModel;
using Lines = std::vector<std::string>;

// A data item list in one line: "name", "name&248" for a mask,
// "name[info,index]" for qualifiers, "254" for a constant, "null" for an item
// whose variable did not resolve.
std::string describe(const Ptr<host::IDDDataItemList>& list) {
  if (!list) return "<no list>";
  std::string out;
  for (std::int32_t i = 0; i < list->Count(); ++i) {
    auto* item = dynamic_cast<platform::hostlib::DataItem*>(list->Item(i).get());
    std::string text;
    if (item->item_type == host::data_item_constant) {
      text = std::to_string(item->constant_value().to_integer());
    } else {
      text = !item->ref_set ? "unset" : item->ref ? item->ref->Name() : "null";
      if (item->mask) text += "&" + std::to_string(item->mask);
      if (item->info || item->index)
        text += item->info && item->index ? "[info,index]" : item->info ? "[info]" : "[index]";
    }
    out += (out.empty() ? "" : " ") + text;
  }
  return out;
}

Ptr<host::IDDTransaction> transaction(const Ptr<host::IDDHartCommand>& command, std::int32_t position) {
  return command->Transactions()->Item(position);
}

// The operations recorded on one object, without the object's name.
Lines calls_on(const Ptr<host::IDDDataItem>& item) {
  const auto serial = dynamic_cast<platform::hostlib::HostObject&>(*item).serial();
  Lines out;
  for (const auto& call : recorder().calls()) {
    if (call.object_serial != serial) continue;
    std::string line = call.operation + "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i)
      line += (i ? ", " : "") + call.arguments[i].describe();
    out.push_back(line + ")");
  }
  return out;
}

TEST(CommandRegistration, EachCommandGetsOneReferenceInTheListAndInTheItemTable) {
  auto data_model = std::make_shared<server::DDDataModel>();
  auto model = platform::hostlib::make_model(data_model);
  Lines lines;
  {
    RecordingScope scope;
    data_model->InitCommands(model.component_model, model.command_list, model.relation_list);
    lines = recorder().lines();
  }
  const auto& items = model.component_model->item_table->items;
  ASSERT_EQ(model.command_list->Count(), 29);
  ASSERT_EQ(items.size(), 29u);
  std::size_t visited = 0;
  for (const auto& expected : expected_commands) {
    const auto position = static_cast<std::int32_t>(visited++);
    auto ref = model.command_list->Item(position);
    EXPECT_EQ(ref->Name(), expected.name);
    EXPECT_EQ(ref->Kind(), host::kind_command);
    EXPECT_EQ(items[visited - 1]->ItemRef(), ref) << "the command holds the very reference in the list";
    auto& command = dynamic_cast<platform::hostlib::Command&>(*items[visited - 1]);
    EXPECT_FALSE(command.number || command.operation || command.response_codes) << expected.name;
    EXPECT_TRUE(command.transactions->items.empty()) << expected.name;
  }
  EXPECT_EQ(visited, 29u);
  EXPECT_EQ(model.relation_list->Count(), 0);

  // The item table is asked for once, then seven calls per command.
  ASSERT_EQ(lines.size(), 1u + 29u * 7u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 8), (Lines{
                                                         "ComponentModel#1.ItemTable()",
                                                         "ItemRef#1.new()",
                                                         "ItemRef#1.Assign(text:\"read_unique_identifier\", i32:1)",
                                                         "ReferenceList#1.Add(obj:ItemRef#1)",
                                                         "Command#1.new()",
                                                         "Command#1.SetItemRef(obj:ItemRef#1, i32:0, i32:0)",
                                                         "Command#1.AsItem()",
                                                         "ItemTable#1.Add(obj:Command#1)",
                                                     }));
}

// Command 16: an empty request, a reply of plain items, three codes.
TEST(CommandBuild, PlainCommandCallOrder) {
  SmallModel small;
  small.init();
  auto command = small.command("read_final_assembly_number");
  RecordingScope scope;
  small.build("read_final_assembly_number", command);
  EXPECT_EQ(recorder().lines(), (Lines{
                                    "Command#1.SetNumber(i32:16)",
                                    "Command#1.SetOperation(i32:0)",
                                    "Transaction#1.new()",
                                    "Transaction#1.SetNumber(i32:0)",
                                    // Both lists before the reply items; the empty request is not read.
                                    "DataItemList#1.new()",
                                    "Transaction#1.SetRequest(obj:DataItemList#1)",
                                    "DataItemList#2.new()",
                                    "Transaction#1.SetReply(obj:DataItemList#2)",
                                    // From the last field to the first, each to the front.
                                    "DataItem#1.new()",
                                    "DataItem#1.SetItemType(i32:1)",
                                    "ItemRef#1.new()",
                                    "ItemRef#1.Assign(text:\"final_assembly_number\", i32:0)",
                                    "DataItem#1.SetItemRef(obj:ItemRef#1)",
                                    "DataItem#1.SetMask(i32:0)",
                                    "Transaction#1.Reply()",
                                    "DataItemList#2.Add(obj:DataItem#1, i32:1, i32:0)",
                                    "DataItem#2.new()",
                                    "DataItem#2.SetItemType(i32:1)",
                                    "ItemRef#2.new()",
                                    "ItemRef#2.Assign(text:\"device_status\", i32:0)",
                                    "DataItem#2.SetItemRef(obj:ItemRef#2)",
                                    "DataItem#2.SetMask(i32:0)",
                                    "Transaction#1.Reply()",
                                    "DataItemList#2.Add(obj:DataItem#2, i32:1, i32:0)",
                                    "DataItem#3.new()",
                                    "DataItem#3.SetItemType(i32:1)",
                                    "ItemRef#3.new()",
                                    "ItemRef#3.Assign(text:\"response_code\", i32:0)",
                                    "DataItem#3.SetItemRef(obj:ItemRef#3)",
                                    "DataItem#3.SetMask(i32:0)",
                                    "Transaction#1.Reply()",
                                    "DataItemList#2.Add(obj:DataItem#3, i32:1, i32:0)",
                                    "Command#1.Transactions()",
                                    "TransactionList#1.Add(obj:Transaction#1)",
                                    "ResponseCodeList#1.new()",
                                    "Command#1.SetResponseCodes(obj:ResponseCodeList#1)",
                                    "ResponseCode#1.new()",
                                    "ResponseCode#1.SetValue(i32:0)",
                                    "ResponseCode#1.SetType(i32:0)",
                                    "ResponseCode#1.SetDescription(text:\"No specific error|fr|Pas d'erreur spécifique|de|"
                                    "Kein spez.Fehler|kt|tokuteino era-ha arimasenn\")",
                                    "ResponseCode#1.SetHelp(text:\"\")",
                                    "Command#1.ResponseCodes()",
                                    "ResponseCodeList#1.Add(obj:ResponseCode#1)",
                                    "ResponseCode#2.new()",
                                    "ResponseCode#2.SetValue(i32:6)",
                                    "ResponseCode#2.SetType(i32:6)",
                                    "ResponseCode#2.SetDescription(text:\"Field device specific error|fr|Erreur spécifique "
                                    "instrument|de|Feldgeräte-spez.Fehler|kt|fwi-rudodebaisu era-\")",
                                    "ResponseCode#2.SetHelp(text:\"\")",
                                    "Command#1.ResponseCodes()",
                                    "ResponseCodeList#1.Add(obj:ResponseCode#2)",
                                    "ResponseCode#3.new()",
                                    "ResponseCode#3.SetValue(i32:16)",
                                    "ResponseCode#3.SetType(i32:4)",
                                    "ResponseCode#3.SetDescription(text:\"Access restricted|fr|Accès limité|de|Zugriff "
                                    "eingeschr|kt|siyouseigennsareteimasu\")",
                                    "ResponseCode#3.SetHelp(text:\"\")",
                                    "Command#1.ResponseCodes()",
                                    "ResponseCodeList#1.Add(obj:ResponseCode#3)",
                                }));
}

// Command 1 with everything in place: both items go through element 1 of
// dynamic_variables to a member, and carry the member's own reference.
TEST(CommandBuild, ConditionalCommandCallOrder) {
  SmallModel small;
  small.init();
  auto command = small.command("read_pv");
  Lines lines;
  {
    RecordingScope scope;
    small.build("read_pv", command);
    lines = recorder().lines();
  }
  const Lines pv_item = {
      "DataItem#1.new()",
      "DataItem#1.SetItemType(i32:1)",
      "ItemRef#1.new()",
      "ItemRef#1.Assign(text:\"dynamic_variables\", i32:8)",
      "Kernel#1.LookupArray(obj:ItemRef#1)",
      "ItemArray#1.AsItem()",
      "ItemArray#1.AsArray()",
      "Kernel#1.ArrayElement(obj:ItemArray#1, i16:1)",
      "ItemCollection#1.AsCollection()",
      "Kernel#1.CollectionMember(obj:ItemCollection#1, text:\"DIGITAL_VALUE\")",
      "Variable#1.ItemRef()",
      "ItemRef#2.Kind()",
      "DataItem#1.SetItemRef(obj:ItemRef#2)",
      "DataItem#1.SetMask(i32:0)",
      "Transaction#1.Reply()",
      "DataItemList#2.Add(obj:DataItem#1, i32:1, i32:0)",
      "DataItem#2.new()",
      "DataItem#2.SetItemType(i32:1)",
      "ItemRef#3.new()",
      "ItemRef#3.Assign(text:\"dynamic_variables\", i32:8)",
      "Kernel#1.LookupArray(obj:ItemRef#3)",
      "ItemArray#1.AsItem()",
      "ItemArray#1.AsArray()",
      "Kernel#1.ArrayElement(obj:ItemArray#1, i16:1)",
      "ItemCollection#1.AsCollection()",
      "Kernel#1.CollectionMember(obj:ItemCollection#1, text:\"DIGITAL_UNITS\")",
      "Variable#2.ItemRef()",
      "ItemRef#4.Kind()",
      "DataItem#2.SetItemRef(obj:ItemRef#4)",
      "DataItem#2.SetMask(i32:0)",
      "Transaction#1.Reply()",
      "DataItemList#2.Add(obj:DataItem#2, i32:1, i32:0)",
  };
  ASSERT_EQ(lines.size(), 8u + pv_item.size() + 16u + 2u + 2u + 4u * 7u);
  EXPECT_EQ(Lines(lines.begin() + 8, lines.begin() + 8 + static_cast<long>(pv_item.size())), pv_item);
  EXPECT_EQ(lines[8 + pv_item.size() + 3], "ItemRef#5.Assign(text:\"device_status\", i32:0)");
  EXPECT_TRUE(small.log().empty());

  auto reply = transaction(command, 0)->Reply();
  EXPECT_EQ(describe(reply), "response_code device_status pressure_unit measured_parameter");
  auto pressure_unit = small.model.component_model->item_table->find("pressure_unit", host::kind_variable);
  EXPECT_EQ(reply->Item(2)->ItemRef(), pressure_unit->ItemRef());
}

// Form B: the index variable's value is read after the array is looked up
// and before the element is asked for.
TEST(CommandBuild, IndexedItemCallOrder) {
  SmallModel small;
  small.init();
  small.set("format_table_index", host::Value(std::int32_t{0}));
  auto command = small.command("read_display_format");
  RecordingScope scope;
  small.build("read_display_format", command);
  auto element_item = transaction(command, 0)->Reply()->Item(3);
  auto request_item = transaction(command, 0)->Request()->Item(0);
  const Lines request_calls = calls_on(request_item);
  ASSERT_EQ(request_calls.size(), 6u);
  EXPECT_EQ(request_calls[4], "SetInfoFlag(bool:-1)");
  EXPECT_EQ(request_calls[5], "SetIndexFlag(bool:-1)");
  const Lines lines = recorder().lines();
  const Lines expected = {
      "DataItem#2.new()",
      "DataItem#2.SetItemType(i32:1)",
      "ItemRef#2.new()",
      "ItemRef#2.Assign(text:\"format_table\", i32:8)",
      "Kernel#1.LookupArray(obj:ItemRef#2)",
      "ItemArray#1.AsItem()",
      "ItemRef#3.new()",
      "ItemRef#3.Assign(text:\"format_table_index\", i32:0)",
      "Kernel#1.LookupVariable(obj:ItemRef#3)",
      "Variable#1.Value()",
      "ItemArray#1.AsArray()",
      "Kernel#1.ArrayElement(obj:ItemArray#1, i32:0)",
      "Variable#2.ItemRef()",
      "DataItem#2.SetItemRef(obj:ItemRef#4)",
      "DataItem#2.SetMask(i32:0)",
      "Transaction#1.Reply()",
      "DataItemList#2.Add(obj:DataItem#2, i32:1, i32:0)",
  };
  auto first = std::find(lines.begin(), lines.end(), expected.front());
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(Lines(first, first + static_cast<long>(std::min<std::size_t>(expected.size(), lines.end() - first))),
            expected);
  EXPECT_EQ(element_item->ItemRef()->Name(), "format");
}

// The universal identity replies: a constant byte, then a byte that two
// masked items share.
TEST(CommandBuild, IdentityRepliesCarryTheConstantAndTheSharedByte) {
  SmallModel small;
  small.init();
  const std::string reply =
      "response_code device_status 254 manufacturer_id device_type request_preambles universal_revision "
      "transmitter_revision software_revision hardware_revision&248 physical_signaling_code&7 device_flags device_id";
  auto command_0 = small.command("read_unique_identifier");
  {
    RecordingScope scope;
    small.build("read_unique_identifier", command_0);
    EXPECT_EQ(calls_on(transaction(command_0, 0)->Reply()->Item(2)),
              (Lines{"new()", "SetItemType(i32:0)", "SetConstant(i16:254)"}))
        << "a 16-bit 254, and neither a variable nor a mask";
  }
  auto command_11 = small.compute("read_unique_identifier_with_tag");
  EXPECT_EQ(describe(transaction(command_0, 0)->Request()), "");
  EXPECT_EQ(describe(transaction(command_0, 0)->Reply()), reply);
  EXPECT_EQ(describe(transaction(command_11, 0)->Request()), "tag");
  EXPECT_EQ(describe(transaction(command_11, 0)->Reply()), reply);
}

TEST(CommandBuild, ASecondBuildAppendsTransactionsButReplacesResponseCodes) {
  SmallModel small;
  small.init();
  small.set("variable_array_index", host::Value(std::int32_t{116}));
  auto command = small.compute("read_unit_parameter");
  auto first_codes = command->ResponseCodes();
  small.build("read_unit_parameter", command);
  auto& transactions = dynamic_cast<platform::hostlib::Command&>(*command).transactions->items;
  ASSERT_EQ(transactions.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(transactions[i]->Number(), i % 2 ? 2 : 1);
  EXPECT_NE(command->ResponseCodes(), first_codes) << "a new list on every build";
  EXPECT_EQ(command->ResponseCodes()->Count(), 3);
  EXPECT_EQ(first_codes->Count(), 3) << "the earlier list is not added to";
}

TEST(CommandBuild, OnlyTheExactNameBuilds) {
  SmallModel small;
  small.init();
  auto command = small.command("read_pv");
  for (const std::string name : {"READ_PV", "Read_pv", "read_pv ", " read_pv", "read", ""}) {
    RecordingScope scope;
    small.build(name, command);
    EXPECT_TRUE(recorder().calls().empty()) << '"' << name << '"';
  }
  EXPECT_TRUE(small.log().empty());
  EXPECT_FALSE(dynamic_cast<platform::hostlib::Command&>(*command).number);
}

// Form A items that do not resolve: each logs its own position, in the
// order built (request before reply, last field first), and keeps its place
// with no variable; the rest of the command is complete.
TEST(CommandBuild, UnresolvedPrimaryVariableMembers) {
  struct Case {
    const char* command;
    bool pv_element;
    Lines messages;
    std::string request, reply;
  };
  const Case cases[] = {
      {"read_pv", false,
       {R"(00\\02\\0501\\UNIV5.DDL: 668,132: reference evaluates to Nothing)",
        R"(00\\02\\0501\\UNIV5.DDL: 668,132: reference evaluates to Nothing)",
        R"(00\\02\\0501\\UNIV5.DDL: 668, 94: reference evaluates to Nothing)",
        R"(00\\02\\0501\\UNIV5.DDL: 668, 94: reference evaluates to Nothing)"},
       "",
       "response_code device_status null null"},
      // ANALOG_VALUE leads to a collection, PERCENT_RANGE to nothing.
      {"read_pv_current_and_percent_range", true,
       {R"(00\\02\\0501\\UNIV5.DDL: 694,131: reference evaluates to Nothing)",
        R"(00\\02\\0501\\UNIV5.DDL: 694, 94: reference must evaluate to variable)"},
       "",
       "response_code device_status null null"},
      {"read_dynamic_variables_and_pv_current", true,
       {R"(11\\0E\\0101\\OV0E0101.DDL: 156, 39: reference must evaluate to variable)"},
       "",
       "response_code device_status null pressure_unit measured_parameter"},
      {"write_pv_units", false,
       {R"(00\\03\\0701\\COMMON7.DDL: 440, 48: reference evaluates to Nothing)",
        R"(00\\03\\0701\\COMMON7.DDL: 440, 48: reference evaluates to Nothing)",
        R"(00\\03\\0701\\COMMON7.DDL: 445, 78: reference evaluates to Nothing)",
        R"(00\\03\\0701\\COMMON7.DDL: 445, 78: reference evaluates to Nothing)"},
       "null",
       "response_code device_status null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    SmallModel small;
    small.device->pv_element = c.pv_element;
    small.init();
    auto command = small.compute(c.command);
    EXPECT_EQ(small.log(), c.messages);
    ASSERT_EQ(command->Transactions()->Count(), 1);
    EXPECT_EQ(describe(transaction(command, 0)->Request()), c.request);
    EXPECT_EQ(describe(transaction(command, 0)->Reply()), c.reply);
  }
  // The command without element 1 is otherwise complete.
  SmallModel small;
  small.device->pv_element = false;
  small.init();
  auto command = small.compute("read_pv");
  EXPECT_EQ(command->Number(), 1);
  EXPECT_EQ(command->Operation(), host::operation_read);
  EXPECT_EQ(command->ResponseCodes()->Count(), 4);
}

// Form B items follow the index variable's current value.
TEST(CommandBuild, IndexedItemsFollowTheIndexVariable) {
  struct Case {
    const char* command;
    host::Value index;
    Lines messages;
    std::vector<std::string> lists;  // request and reply of each transaction
  };
  const std::string index_request = "variable_array_index[info,index]";
  const std::string status = "response_code device_status variable_array_index ";
  const Lines nothing_144 = {R"(11\\0E\\0101\\OV0E0101.DDL:1697, 28: reference evaluates to Nothing)",
                             R"(11\\0E\\0101\\OV0E0101.DDL:1696, 29: reference evaluates to Nothing)",
                             R"(11\\0E\\0101\\OV0E0101.DDL:1712, 29: reference evaluates to Nothing)"};
  const Case cases[] = {
      {"read_unit_parameter", host::Value(std::int32_t{116}), {},
       {index_request, status + "pressure_unit low_sensor_cal", index_request,
        status + "pressure_unit security_locking_DIAGNOSTIC"}},
      {"read_unit_parameter", host::Value(std::uint8_t{162}), {},
       {index_request, status + "nul_unit user_text", index_request, status + "nul_unit security_locking_DIAGNOSTIC"}},
      {"read_unit_parameter", host::Value(std::int16_t{3}), nothing_144,
       {index_request, status + "null null", index_request, status + "null security_locking_DIAGNOSTIC"}},
      {"read_unit_parameter", host::Value(), nothing_144,  // no value read from the device yet
       {index_request, status + "null null", index_request, status + "null security_locking_DIAGNOSTIC"}},
      {"write_unit_parameter", host::Value(std::int32_t{116}), {},
       {index_request + " pressure_unit[info] low_sensor_cal", status + "pressure_unit low_sensor_cal",
        index_request + " pressure_unit[info] security_locking_DIAGNOSTIC",
        status + "pressure_unit security_locking_DIAGNOSTIC"}},
      {"write_unit_parameter", host::Value(std::int32_t{3}),
       {R"(11\\0E\\0101\\OV0E0101.DDL:1735, 28: reference evaluates to Nothing)",
        R"(11\\0E\\0101\\OV0E0101.DDL:1734, 29: reference evaluates to Nothing)",
        R"(11\\0E\\0101\\OV0E0101.DDL:1743, 28: reference evaluates to Nothing)",
        R"(11\\0E\\0101\\OV0E0101.DDL:1742, 29: reference evaluates to Nothing)",
        R"(11\\0E\\0101\\OV0E0101.DDL:1752, 29: reference evaluates to Nothing)",
        R"(11\\0E\\0101\\OV0E0101.DDL:1760, 29: reference evaluates to Nothing)"},
       {index_request + " null[info] null", status + "null null", index_request + " null[info] security_locking_DIAGNOSTIC",
        status + "null security_locking_DIAGNOSTIC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with index " + c.index.describe());
    SmallModel small;
    small.init();
    small.set("variable_array_index", c.index);
    auto command = small.compute(c.command);
    EXPECT_EQ(small.log(), c.messages);
    std::vector<std::string> lists;
    for (std::int32_t t = 0; t < command->Transactions()->Count(); ++t) {
      EXPECT_EQ(transaction(command, t)->Number(), t + 1);
      lists.push_back(describe(transaction(command, t)->Request()));
      lists.push_back(describe(transaction(command, t)->Reply()));
    }
    EXPECT_EQ(lists, c.lists);
  }

  // format_table has element 0 only.
  for (auto [index, reply, messages] :
       {std::tuple{std::int32_t{0}, "format", Lines{}},
        {std::int32_t{1}, "null", Lines{R"(11\\0E\\0101\\OV0E0101.DDL:1669, 22: reference evaluates to Nothing)"}}}) {
    SmallModel small;
    small.init();
    small.set("format_table_index", host::Value(index));
    auto command = small.compute("read_display_format");
    EXPECT_EQ(describe(transaction(command, 0)->Request()), "format_table_index[info,index]");
    EXPECT_EQ(describe(transaction(command, 0)->Reply()),
              std::string("response_code device_status format_table_index ") + reply);
    EXPECT_EQ(small.log(), messages);
  }
}

// An array that the kernel does not know is no unresolved reference but a
// broken model: the call fails, with what was set so far left in place.
TEST(CommandBuild, AnUnknownArrayFailsTheCall) {
  SmallModel small;
  small.device->format_table = false;
  small.init();
  small.set("format_table_index", host::Value(std::int32_t{0}));
  auto command = small.command("read_display_format");
  EXPECT_THROW(small.build("read_display_format", command), host::Error);
  EXPECT_EQ(command->Number(), 142);
  EXPECT_EQ(command->Transactions()->Count(), 0);
  EXPECT_TRUE(small.log().empty());
}

std::string codes_of(const Ptr<host::IDDHartCommand>& command) {
  std::string out;
  auto codes = command->ResponseCodes();
  for (std::int32_t i = 0; i < codes->Count(); ++i)
    out += (i ? " " : "") + std::to_string(codes->Item(i)->Value()) + "/" + std::to_string(codes->Item(i)->Type());
  return out;
}

TEST(CommandCatalogue, EveryCommandAsTheCommandTablesGiveIt) {
  SmallModel small;
  small.init();
  small.set("variable_array_index", host::Value(std::int32_t{116}));
  small.set("format_table_index", host::Value(std::int32_t{0}));
  std::set<std::string> descriptions;
  std::size_t visited = 0;
  for (const auto& expected : expected_commands) {
    SCOPED_TRACE(expected.name);
    ++visited;
    auto command = small.compute(expected.name);
    EXPECT_EQ(command->Number(), expected.number);
    EXPECT_EQ(command->Operation(), expected.operation);
    ASSERT_EQ(command->Transactions()->Count(), static_cast<std::int32_t>(expected.transactions.size()));
    for (std::size_t t = 0; t < expected.transactions.size(); ++t) {
      auto actual = transaction(command, static_cast<std::int32_t>(t));
      EXPECT_EQ(actual->Number(), expected.transactions[t].number);
      ASSERT_NE(actual->Request(), nullptr) << "an empty request still gets its list";
      EXPECT_EQ(actual->Request()->Count() == 0, expected.transactions[t].request.fixed == 0);
      EXPECT_EQ(describe(actual->Reply()).rfind("response_code device_status", 0), 0u);
    }
    EXPECT_EQ(codes_of(command), expected.response_codes);
    auto codes = command->ResponseCodes();
    for (std::int32_t i = 0; i < codes->Count(); ++i) {
      EXPECT_EQ(codes->Item(i)->Help(), "");
      descriptions.insert(codes->Item(i)->Description());
    }
  }
  EXPECT_EQ(visited, 29u);
  EXPECT_EQ(descriptions.size(), 18u) << "every stored description serves some command";
}

TEST(CommandCatalogue, DescriptionsThatDifferBetweenCommands) {
  struct Case {
    const char* command;
    std::int32_t code;
    const char* description;
  };
  const Case cases[] = {
      {"read_pv", 8, "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita"},
      {"read_additional_transmitter_status", 8,
       "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu"},
      {"write_pv_damping_value", 8,
       "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert gesetzt|kt|tikai "
       "ataini seltutosimasu"},
      {"write_unit_parameter", 8, "Set to nearest possible value"},
      {"write_unit_parameter", 9, "Invalid value selection"},
      {"set_pv_upper_range_value", 14,
       "Span too small|fr|Etendue de mesure réglée trop petite|de|Meßsp.zu klein|kt|supannwo hirogetekudasai"},
      {"set_pv_lower_range_value", 14,
       "New lower range value pushed upper range value over upper sensor limit|fr|La nouv valeur basse éch repousse "
       "la valeur haute éch au-delà du maxi de gamme|de|Neuer Meßanfang hat Meßende über die obere "
       "Meßbereichsgrenze geschoben|kt|atarasii .b.Lower .e.rennzino atainiyori .b.Upper .e.rennzino ataiga "
       "sennsa-rimiltutowo koemasita"},
      {"enter_exit_fixed_pv_current_mode", 11,
       "In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni naltuteimasu"},
  };
  SmallModel small;
  small.init();
  for (const auto& c : cases) {
    auto codes = small.compute(c.command)->ResponseCodes();
    std::string found = "<no such code>";
    for (std::int32_t i = 0; i < codes->Count(); ++i)
      if (codes->Item(i)->Value() == c.code) found = codes->Item(i)->Description();
    EXPECT_EQ(found, c.description) << c.command << " code " << c.code;
  }
}

}  // namespace
// clang-format on
