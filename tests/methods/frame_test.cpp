// The frame that every body shares: dispatch, opening, abort test, abort
// sequence and locals handover, seen through the recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/methods/fixture.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace methods_test {
namespace {

using Lines = std::vector<std::string>;

const char* const all_methods[] = {
    "post_edit_27",     "post_edit_28",   "automatic_4mA",         "automatic_20mA",       "automatic_bias",
    "automatic_low_sensor_cal", "automatic_high_sensor_cal", "abort_simulation", "sim_current", "abort_dynamic",
    "last_diag_meth",   "__NDQ__ResetCCFMethod", "__NDQ__init_download", "__NDQ__pre_download",
    "__NDQ__post_download",
};

// The recorded lines whose text starts with one of these prefixes.
Lines only(const Lines& lines, std::initializer_list<std::string> prefixes) {
  Lines out;
  for (const auto& line : lines)
    for (const auto& prefix : prefixes)
      if (line.starts_with(prefix)) {
        out.push_back(line);
        break;
      }
  return out;
}

TEST_F(MethodTest, NamesThatAreNoMethodRunNothingAndCallNothing) {
  for (const char* name : {"automatic_4ma", "AUTOMATIC_4MA", "automatic_4mA ", "", "read_pv"}) {
    run(name);
    EXPECT_TRUE(lines.empty()) << '"' << name << '"';
  }
}

TEST_F(MethodTest, OpeningSizesTheArraysThenObtainsTheRuntimeAndItsSecondInterfaceThenSetsReactions) {
  fake->dialogs = {user_abort()};
  run("automatic_low_sensor_cal");
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 8),
            (Lines{"ByteArray#1.new()", "ByteArray#1.SetLength(i32:3)", "ByteArray#2.new()",
                   "ByteArray#2.SetLength(i32:60)",
                   "ComponentModel#1.MethodRuntime(obj:Method#1, text:\"automatic_low_sensor_cal\")",
                   "FakeRuntime#1.QueryInterface(text:\"IDDMethodRuntime2\")",
                   "FakeRuntime#1.SetResponseCodeReaction(i32:0)",
                   "FakeRuntime#1.DictionaryText(text:\"Press OK when pressure is stable|fr|Appuyer sur OK quand la "
                   "pression est stable.|de|OK drücken wenn Druck stabil beaufschlagt.|kt|aturyokuga annteisitara "
                   ".b.OK.e.wo ositekudasai\")"}));
}

TEST_F(MethodTest, EachMethodSetsTheReactionsOfItsDefinitionAndSizesItsStatusBuffer) {
  const Lines response_code = {"SetResponseCodeReaction(i32:0)"};
  const Lines with_status = {"SetResponseCodeReaction(i32:0)", "SetDeviceStatusReaction(u8:255, i32:0)",
                             "SetCommStatusReaction(u8:255, i32:0)"};
  const Lines all = {"SetResponseCodeReaction(i32:0)", "SetCommErrorReaction(i32:0)",
                     "SetDeviceStatusReaction(u8:255, i32:0)", "SetCommStatusReaction(u8:255, i32:0)"};
  const Lines download = {"SetDeviceStatusReaction(u8:255, i32:0)", "SetCommErrorReaction(i32:0)"};
  const std::map<std::string, Lines> expected = {
      {"post_edit_27", with_status},       {"post_edit_28", with_status},
      {"automatic_4mA", response_code},    {"automatic_20mA", response_code},
      {"automatic_bias", response_code},   {"automatic_low_sensor_cal", response_code},
      {"automatic_high_sensor_cal", response_code}, {"abort_simulation", with_status},
      {"sim_current", with_status},        {"abort_dynamic", with_status},
      {"last_diag_meth", with_status},     {"__NDQ__ResetCCFMethod", all},
      {"__NDQ__init_download", download},  {"__NDQ__pre_download", download},
      {"__NDQ__post_download", download},
  };
  int visited = 0;
  for (const char* method : all_methods) {
    fake = std::make_shared<FakeRuntime>();
    init();
    run(method);  // every dialog is aborted
    const auto calls = runtime_calls();
    ASSERT_FALSE(calls.empty()) << method;
    EXPECT_EQ(calls[0], "QueryInterface(text:\"IDDMethodRuntime2\")") << method;
    const auto& reactions = expected.at(method);
    ASSERT_GT(calls.size(), reactions.size()) << method;
    EXPECT_EQ(Lines(calls.begin() + 1, calls.begin() + 1 + static_cast<long>(reactions.size())), reactions) << method;
    EXPECT_FALSE(calls[reactions.size() + 1].find("Reaction(") != std::string::npos) << method;

    const Lines status_buffer = {"new()", "SetLength(i32:3)"};
    const auto buffer = calls_on("ByteArray#1");
    if (std::string(method) == "__NDQ__post_download")
      EXPECT_TRUE(buffer.empty());
    else
      EXPECT_EQ(Lines(buffer.begin(), buffer.begin() + 2), status_buffer) << method;
    ++visited;
  }
  EXPECT_EQ(visited, 15);
}

// The abort test follows exactly these operations, each time, and no other.
TEST_F(MethodTest, AbortTestFollowsExactlyTheCheckedOperations) {
  const std::set<std::string> checked = {"VarId",          "Send",           "SendCommandTrans",
                                         "SelectFromList", "Acknowledge",    "GetDevVarValue",
                                         "GetLocalVarValue", "DelayFor",     "DisplayResponseStatus"};
  std::set<std::string> seen;
  int tests = 0;
  for (const char* method : all_methods) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->dialogs = {ok(), ok(), ok()};  // option 0, entry made, then aborted
    fake->default_response_code = 16;    // every response is shown
    fake->response_codes[145] = {0};     // but sim_current's simulation goes on
    run(method);
    Lines calls;
    for (const auto& line : lines)
      if (line.starts_with("FakeRuntime#1.")) calls.push_back(line.substr(14, line.find('(') - 14));
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const bool is_checked = checked.contains(calls[i]);
      if (is_checked) seen.insert(calls[i]);
      const bool followed = i + 1 < calls.size() && calls[i + 1] == "Aborted";
      EXPECT_EQ(followed, is_checked) << method << ": " << calls[i] << " at " << i;
      if (calls[i] == "Aborted") {
        ++tests;
        EXPECT_TRUE(i > 0 && checked.contains(calls[i - 1])) << method << ": abort test after " << calls[i - 1];
      }
    }
  }
  EXPECT_EQ(seen, checked) << "every checked operation was met";
  EXPECT_GT(tests, 60);
}

TEST_F(MethodTest, AbortTestIsBitwiseOnSixteenBits) {
  struct Case {
    host::Bool16 aborted;
    host::Bool16 in_abort;
    bool ends_at_first_test;
  };
  const Case cases[] = {
      {host::True16, host::True16, false},  // an abort method never stops at its tests
      {host::True16, host::False16, true},
      {host::True16, host::Bool16{1}, true},  // NOT 1 keeps every bit but the lowest
      {host::Bool16{1}, host::True16, false},
      {host::Bool16{1}, host::Bool16{1}, false},
      {host::Bool16{2}, host::Bool16{1}, true},
      {host::False16, host::False16, false},
  };
  for (const auto& c : cases) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->aborted_bits = c.aborted;
    run("abort_simulation", c.in_abort);
    const auto steps = body_steps();
    const Lines to_end = {"AssignInt(text:\"switch_sim\", i16:0)",
                          "IntAssign(text:\"variable_array_index\", i16:113)", "Send(i16:145, obj:ByteArray#1)"};
    const Lines aborted = {to_end[0], to_end[1], to_end[2], "AbortMethods()", "AbortMethods()"};
    EXPECT_EQ(steps, c.ends_at_first_test ? aborted : to_end) << c.aborted.bits << " / " << c.in_abort.bits;
  }
}

TEST_F(MethodTest, AMethodRunAsAbortMethodGoesOnThroughEveryTestUntilAHostOperationFails) {
  fake->aborted_bits = host::True16;
  int selections = 0;
  fake->after = [&](const std::string& op) {
    if (op == "SelectFromList" && ++selections == 3) throw host::Error(host::E_FAIL, "FakeRuntime", "link lost");
  };
  fake->dialogs = {choose(1), choose(0), choose(1)};
  EXPECT_THROW(run("automatic_bias", host::True16), host::Error);
  EXPECT_EQ(selections, 3);
  const auto calls = platform::hostlib::recorder().lines();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "FakeRuntime#1.AbortMethods()"), 0)
      << "no abort sequence for a failure";
}

TEST_F(MethodTest, AbortSequenceRunsEveryListedMethodNestedForTheSameObjThenLooksThemUpAgain) {
  fake->abort_list = {"abort_simulation", "abort_simulation"};  // named twice, runs twice
  fake->aborted_bits = host::True16;
  run("post_edit_27");
  EXPECT_EQ(only(lines, {"FakeRuntime#1.Aborted", "FakeRuntime#1.AbortMethods", "FakeRuntime#1.Send",
                         "ReferenceList", "ItemTable#1.Find", "Method#", "ItemRef", "Kernel#1.LookupMethod",
                         "ComponentModel#1.MethodRuntime"}),
            (Lines{
                "ComponentModel#1.MethodRuntime(obj:Method#1, text:\"post_edit_27\")",
                "FakeRuntime#1.Send(i16:145, obj:ByteArray#1)",
                "FakeRuntime#1.Aborted()",
                // first pass: each listed method, nested
                "FakeRuntime#1.AbortMethods()",
                "ReferenceList#1.Count()",
                "ReferenceList#1.Item(i32:0)",
                "ItemTable#1.Find(obj:ItemRef#1)",
                "Method#2.AsMethod()",
                "ItemRef#1.Name()",
                "ComponentModel#1.MethodRuntime(obj:Method#1, text:\"abort_simulation\")",
                "FakeRuntime#1.Send(i16:145, obj:ByteArray#2)",
                "FakeRuntime#1.Aborted()",
                "ReferenceList#1.Item(i32:1)",
                "ItemTable#1.Find(obj:ItemRef#2)",
                "Method#2.AsMethod()",
                "ItemRef#2.Name()",
                "ComponentModel#1.MethodRuntime(obj:Method#1, text:\"abort_simulation\")",
                "FakeRuntime#1.Send(i16:145, obj:ByteArray#3)",
                "FakeRuntime#1.Aborted()",
                // second pass: the list asked afresh, each method looked up
                "FakeRuntime#1.AbortMethods()",
                "ReferenceList#2.Count()",
                "ReferenceList#2.Item(i32:0)",
                "Kernel#1.LookupMethod(obj:ItemRef#3)",
                "Method#2.SetLabel(text:\"ABORT SIMULATION|049BENDIGUNG SIM.\")",  // the kernel builds it
                "ReferenceList#2.Item(i32:1)",
                "Kernel#1.LookupMethod(obj:ItemRef#4)",
            }));
  EXPECT_EQ(lines.back(), "Kernel#1.LookupMethod(obj:ItemRef#4)") << "nothing after the sequence";
}

TEST_F(MethodTest, WhatAnAbortMethodDoesToTheListShowsInTheSecondPass) {
  fake->abort_list = {"abort_simulation", "abort_dynamic"};
  fake->aborted_bits = host::True16;
  fake->dialogs = {choose(1)};  // abort_dynamic: "No"
  int sends = 0;
  fake->after = [&](const std::string& op) {
    if (op == "Send" && ++sends == 2) std::erase(fake->abort_list, "abort_dynamic");  // inside abort_simulation
  };
  run("__NDQ__ResetCCFMethod");
  EXPECT_EQ(only(lines, {"ComponentModel#1.MethodRuntime", "Kernel#1.LookupMethod"}),
            (Lines{"ComponentModel#1.MethodRuntime(obj:Method#1, text:\"__NDQ__ResetCCFMethod\")",
                   "ComponentModel#1.MethodRuntime(obj:Method#1, text:\"abort_simulation\")",
                   "ComponentModel#1.MethodRuntime(obj:Method#1, text:\"abort_dynamic\")",
                   "Kernel#1.LookupMethod(obj:ItemRef#3)"}));
}

TEST_F(MethodTest, AnEmptyAbortListEndsTheSequenceAtOnce) {
  fake->aborted_bits = host::True16;
  run("__NDQ__ResetCCFMethod");
  const auto tail = Lines(lines.end() - 4, lines.end());
  EXPECT_EQ(tail, (Lines{"FakeRuntime#1.AbortMethods()", "ReferenceList#1.Count()", "FakeRuntime#1.AbortMethods()",
                         "ReferenceList#2.Count()"}));
}

TEST_F(MethodTest, ResponseCodeCheckReadsTheStatusByteAndOnlyANonzeroOneAgain) {
  for (std::uint8_t code : {0, 255}) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->response_codes[145] = {code};
    run("post_edit_27");
    const Lines read_once = {"ByteArray#1.Element(i32:0)"};
    const Lines read_twice = {"ByteArray#1.Element(i32:0)", "ByteArray#1.Element(i32:0)"};
    EXPECT_EQ(only(lines, {"ByteArray#1.Element"}), code ? read_twice : read_once);
    EXPECT_EQ(body_steps().back(), code ? "DisplayResponseStatus(i16:145, i16:255)" : "Send(i16:145, obj:ByteArray#1)");
  }
}

TEST_F(MethodTest, LocalsGoOverInANewCollectionBeforeEachDialogByReference) {
  fake->float_values["high_sensor_cal"] = 4.5f;
  fake->var_ids = {{"damped_pressure", 8}, {"pressure_unit", 9}};
  fake->dialogs = {ok(), no_entry()};
  // What the references show while the body runs.
  std::vector<std::string> seen;
  fake->after = [&](const std::string& op) {
    if (op != "SetLocals") return;
    const auto& collection = fake->locals.back();
    const auto varid = collection->ItemByKey("varid").as_int32_array_ref().target;
    seen.push_back("slen1=" + std::to_string(*collection->ItemByKey("slen1").as_int32_ref().target) +
                   " fval=" + std::to_string(*collection->ItemByKey("fval").as_float_ref().target) +
                   " varid=" + std::to_string(varid[0]) + "," + std::to_string(varid[1]) + "," +
                   std::to_string(varid[2]));
  };
  run("automatic_high_sensor_cal");

  const Lines keys = {"new()",
                      "Add(ref:f32, text:\"fval\")",
                      "Add(ref:i32, text:\"rc\")",
                      "Add(ref:i32[3], text:\"varid\")",
                      "Add(obj:ByteArray#1, text:\"status\")",
                      "Add(obj:ByteArray#2, text:\"disp_string1\")",
                      "Add(ref:i32, text:\"slen1\")"};
  EXPECT_EQ(only(calls_on("KeyedCollection#1"), {"new", "Add"}), keys);
  EXPECT_EQ(only(calls_on("KeyedCollection#2"), {"new", "Add"}), keys);
  EXPECT_EQ(only(lines, {"KeyedCollection#3"}), Lines{});
  EXPECT_EQ(seen, (Lines{"slen1=60 fval=0.000000 varid=0,0,0", "slen1=60 fval=4.500000 varid=8,9,0"}));
}

}  // namespace
}  // namespace methods_test
// clang-format on
