// The method bodies, step by step: the commands they send, the dialogs they
// show and what they assign, on their main paths and where they branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/methods/fixture.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace methods_test {
namespace {

using Steps = std::vector<std::string>;

// Recorder spellings of the steps that recur.
std::string send(int command, int buffer = 1) {
  // The buffer number is the ByteArray's creation order as the recorder counts it. A status buffer
  // created later, such as one made by a nested abort method, shows up as #2.
  return "Send(i16:" + std::to_string(command) + ", obj:ByteArray#" + std::to_string(buffer) + ")";
}
// Each Send of command 144 or 145 in these bodies is preceded by this assignment. It chooses which
// element the command reads or writes, so a pair like index(1), send(144) reads element 1.
std::string index(int element) {
  return "IntAssign(text:\"variable_array_index\", i16:" + std::to_string(element) + ")";
}
// A fresh KeyedCollection is created for each dialog, so n counts the dialogs shown so far in the
// run, starting at 1.
std::string locals(int n) { return "SetLocals(obj:KeyedCollection#" + std::to_string(n) + ")"; }
// Appears only after a Send whose scripted response code is nonzero. A 0 code leaves no display
// step.
std::string shown(int command, int code) {
  return "DisplayResponseStatus(i16:" + std::to_string(command) + ", i16:" + std::to_string(code) + ")";
}
std::string var_id(const std::string& name) { return "VarId(" + txt(name) + ")"; }
// An aborted run asks for the abort list and runs each listed abort method as a nested body. It
// then asks once more, so with an empty list the two queries stand side by side.
const std::string abort_methods = "AbortMethods()";
// The spelling of an ids argument that refers to a three-element int32 array. FakeRuntime::dialog
// records the array's contents in ids_seen.
const std::string varid_ids = "ref:i32[3]";
const std::string no_ids = "i16:0";
// The opening that each body runs. body_steps strips it only from the front, so a nested abort
// method's opening stays visible in the middle of the steps.
const std::string status_reactions[] = {
    "QueryInterface(text:\"IDDMethodRuntime2\")", "SetResponseCodeReaction(i32:0)",
    "SetDeviceStatusReaction(u8:255, i32:0)", "SetCommStatusReaction(u8:255, i32:0)"};

Steps concat(std::initializer_list<Steps> parts) {
  Steps out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// %{0} and %{1} are filled from the ids array (value, then unit). The text after |049 is the
// prompt in the second language.
const std::string process_value_prompt =
    "Current applied process value:       >%{0} %{1}|049Jetzt anliegender Prozesswert:       >%{0} %{1}";

// --- loop-current trim

struct TrimCase {
  // set_command is the command sent when option 0 is picked. value_line and unit_line are the
  // source lines that the kernel's log messages cite for this method's two references.
  const char* method;
  int set_command;
  const char* options;
  int value_line, unit_line;
};
const TrimCase trim_cases[] = {
    {"automatic_4mA", 37, "Set as 4 mA value;Read new value|049Als 4 mA setzen;Wert neu einlesen", 1315, 1316},
    {"automatic_20mA", 36, "Set as 20 mA value;Read new value|049Als 20 mA setzen;Wert neu einlesen", 1361, 1362},
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.method; }

class TrimTest : public MethodTest, public ::testing::WithParamInterface<TrimCase> {};

// Trace: choose(1) loops back to a fresh send(1) and dialog. choose(0) sends set_command, then
// reads elements 1 and 2 back with 144 and loops again. The exhausted script then aborts the third
// dialog.
TEST_P(TrimTest, ReadsAgainOnOption1AndSetsTheRangeValueOnOption0UntilAborted) {
  const auto& c = GetParam();
  fake->var_ids = {{"measured_parameter", 21}, {"pressure_unit", 22}};
  fake->dialogs = {choose(1), choose(0)};  // then the user aborts
  run(c.method);

  const std::string select =
      "SelectFromList(" + txt(process_value_prompt) + ", " + varid_ids + ", " + txt(c.options) + ")";
  EXPECT_EQ(body_steps(), (Steps{var_id("measured_parameter"), var_id("pressure_unit"),
                                 send(1), locals(1), select,  // "Read new value"
                                 send(1), locals(2), select,  // "Set as ... value"
                                 send(c.set_command), index(1), send(144), index(2), send(144),
                                 send(1), locals(3), select,  // aborted
                                 abort_methods, abort_methods}));
  // Three SelectFromList dialogs each received the two scripted VarId results followed by a
  // terminating 0.
  EXPECT_EQ(fake->ids_seen, (std::vector<std::vector<std::int32_t>>(3, {21, 22, 0})));
  // The locals handed over before each dialog hold rc, varid and status, in that order.
  for (const auto& handed : fake->locals) {
    auto* collection = dynamic_cast<platform::hostlib::KeyedCollection*>(handed.get());
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->Count(), 3);
    EXPECT_EQ(collection->Key(0) + "," + collection->Key(1) + "," + collection->Key(2), "rc,varid,status");
  }
  EXPECT_TRUE(logged().empty());
}

// Only option 0 sets, so 2 and -1 both read again. Code 9 from the set command and code 16 from
// the second read-back are each displayed, yet the loop still runs once more.
TEST_P(TrimTest, AnyResultButOption0ReadsAgainAndARefusalIsShownWithoutStoppingTheLoop) {
  const auto& c = GetParam();
  fake->dialogs = {choose(2), choose(-1), choose(0)};
  fake->response_codes[static_cast<std::int16_t>(c.set_command)] = {9};
  // The queue is consumed per Send: element 1 gets 0 and passes silently, while element 2 gets 16.
  fake->response_codes[144] = {0, 16};  // the upper range value read-back is refused
  run(c.method);

  const std::string select =
      "SelectFromList(" + txt(process_value_prompt) + ", " + varid_ids + ", " + txt(c.options) + ")";
  EXPECT_EQ(body_steps(), (Steps{var_id("measured_parameter"), var_id("pressure_unit"),
                                 send(1), locals(1), select,  // 2
                                 send(1), locals(2), select,  // -1
                                 send(1), locals(3), select,  // 0
                                 send(c.set_command), shown(c.set_command, 9), index(1), send(144),
                                 index(2), send(144), shown(144, 16),
                                 send(1), locals(4), select,  // aborted
                                 abort_methods, abort_methods}));
}

// Each path that fails to reach a variable makes the body ask VarId for "!Nothing!". Only the
// failures that reach a wrong kind or a missing member log a message, citing the file, line and
// column.
TEST_P(TrimTest, ResolvesTheProcessValueAndUnitThroughTheKernelAndLogsWhatDoesNotResolve) {
  const auto& c = GetParam();
  // Builds the log text the kernel writes: the literal source path, then line, column and message.
  auto at = [&](int line, int column, const char* message) {
    return std::string(R"(11\\0E\\0101\\OV0E0101.DDL:)") + std::to_string(line) + ", " + std::to_string(column) +
           ": " + message;
  };
  struct PathCase {
    PrimaryPath path;
    const char* value_name;
    const char* unit_name;
    std::vector<std::string> log;
  };
  const PathCase cases[] = {
      {PrimaryPath::collection, "measured_parameter", "pressure_unit", {}},
      {PrimaryPath::no_array, "!Nothing!", "!Nothing!", {}},
      {PrimaryPath::no_element, "!Nothing!", "!Nothing!", {}},
      {PrimaryPath::element_is_variable, "!Nothing!", "!Nothing!",
       {at(c.value_line, 40, "reference must evaluate to collections"),
        at(c.unit_line, 40, "reference must evaluate to collections")}},
      {PrimaryPath::members_missing, "!Nothing!", "!Nothing!",
       {at(c.value_line, 46, "reference evaluates to Nothing"), at(c.unit_line, 46, "reference evaluates to Nothing")}},
      {PrimaryPath::members_not_variables, "!Nothing!", "!Nothing!",
       {at(c.value_line, 46, "reference must evaluate to Variable"),
        at(c.unit_line, 46, "reference must evaluate to Variable")}},
  };
  for (const auto& p : cases) {
    // init() captures the current fake into the runtime factory and builds the model from
    // data_model->path. Both must be renewed together, or the run would use the previous fake or
    // the previous layout.
    fake = std::make_shared<FakeRuntime>();
    data_model->path = p.path;
    init();
    run(c.method);  // the user aborts the first dialog
    const auto steps = body_steps();
    // Only the first two steps depend on the path; the rest of the run is the same abort sequence.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], var_id(p.value_name)) << static_cast<int>(p.path);
    EXPECT_EQ(steps[1], var_id(p.unit_name)) << static_cast<int>(p.path);
    EXPECT_EQ(logged(), p.log) << static_cast<int>(p.path);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, TrimTest, ::testing::ValuesIn(trim_cases),
                         [](const auto& test) { return std::string(test.param.method); });

// --- pressure calibration

TEST_F(MethodTest, BiasReadsTheDampedPressureAgainOrSetsTheZeroAndReadsThreeParametersBack) {
  // choose(1) reads again, choose(0) sets the zero with command 43, and choose(5) reads again
  // because only 0 sets. The script then runs out and the fourth dialog aborts.
  fake->dialogs = {choose(1), choose(0), choose(5)};
  // The 16 is consumed by the first damped read and never displayed, unlike the 7 from command 43.
  fake->response_codes[144] = {16};  // the damped pressure read is not checked
  fake->response_codes[43] = {7};
  run("automatic_bias");

  const std::string select = "SelectFromList(" + txt(process_value_prompt) + ", " + varid_ids + ", " +
                             txt("Set as bias value;Read new value|049Als BIAS-Druck setzen;Wert neu einlesen") + ")";
  // Element 151 is read with 144 before every dialog, so the prompt shows a fresh damped pressure.
  const Steps read_damped = {index(151), send(144)};
  EXPECT_EQ(body_steps(), concat({{var_id("damped_pressure"), var_id("pressure_unit")},
                                  read_damped, {locals(1), select},
                                  read_damped, {locals(2), select},
                                  {send(43), shown(43, 7), index(5), send(144), index(1), send(144), index(2),
                                   send(144)},
                                  read_damped, {locals(3), select},  // 5: read again
                                  read_damped, {locals(4), select},  // aborted
                                  {abort_methods, abort_methods}}));
}

// element is the variable_array_index value written with 145 once the user has entered a value.
struct SensorCase {
  const char* method;
  const char* variable;
  int element;
  const char* prompt;
};
const SensorCase sensor_cases[] = {
    {"automatic_low_sensor_cal", "low_sensor_cal", 116,
     "LOW SENSOR CAL.      DAMPED PRESSURE      >%{0} %{1}|049LOW SENSOR CAL.      GEDÄMPFTER DRUCK     >%{0} %{1}"},
    {"automatic_high_sensor_cal", "high_sensor_cal", 117,
     "HIGH SENSOR CAL.     DAMPED PRESSURE      >%{0} %{1}|049HIGH SENSOR CAL.     GEDÄMPFTER DRUCK     >%{0} %{1}"},
};

void PrintTo(const SensorCase& c, std::ostream* os) { *os << c.method; }

class SensorCalibrationTest : public MethodTest, public ::testing::WithParamInterface<SensorCase> {
 protected:
  // FakeRuntime::DictionaryText returns everything before the first '|'. Acknowledge therefore
  // receives only the first-language sentence.
  const std::string confirmation =
      "Press OK when pressure is stable|fr|Appuyer sur OK quand la pression est stable.|de|OK drücken wenn Druck "
      "stabil beaufschlagt.|kt|aturyokuga annteisitara .b.OK.e.wo ositekudasai";
  Steps confirmed() const {
    return {"DictionaryText(" + txt(confirmation) + ")", locals(1),
            "Acknowledge(" + txt("Press OK when pressure is stable") + ", " + no_ids + ")"};
  }
  // %.9g matches the recorder's spelling of an f32 argument; 1.5f prints as 1.5. The entry dialog
  // is offered the value FloatValue returned for the calibration variable, not the damped
  // pressure.
  Steps until_entry(float present) const {
    const auto& c = GetParam();
    char shown_value[32];
    std::snprintf(shown_value, sizeof shown_value, "f32:%.9g", present);
    return concat({confirmed(),
                   {var_id("damped_pressure"), var_id("pressure_unit"), "FloatValue(" + txt(c.variable) + ")",
                    index(151), send(144), locals(2),
                    "GetLocalVarValue(" + txt(c.prompt) + ", " + varid_ids + ", " + shown_value + ")"}});
  }
};

// The present value 1.5 is offered, and the entered 2.25 is assigned and then written at the
// case's element. Only the entry dialog gets the ids, so ids_seen has one row.
TEST_P(SensorCalibrationTest, EntryStartsFromThePresentValueAndTheEnteredValueIsWritten) {
  const auto& c = GetParam();
  fake->float_values[c.variable] = 1.5f;
  fake->float_values["damped_pressure"] = 9.75f;
  fake->var_ids = {{"damped_pressure", 3}, {"pressure_unit", 4}};
  fake->dialogs = {ok(), enter(2.25f)};
  run(c.method);

  EXPECT_EQ(body_steps(), concat({until_entry(1.5f),
                                  {"AssignFloat(" + txt(c.variable) + ", f32:2.25)", index(c.element), send(145)}}));
  EXPECT_EQ(fake->ids_seen, (std::vector<std::vector<std::int32_t>>{{3, 4, 0}}));
  // A second ByteArray of length 60 carries the confirmation prompt, which the body reads back as
  // text.
  EXPECT_EQ(calls_on("ByteArray#2"), (Steps{"new()", "SetLength(i32:60)",
                                            "SetText(" + txt("Press OK when pressure is stable") + ")",
                                            "Text()"}));
}

// no_entry answers 1 with no value, which ends the body without an assignment, a write or the
// abort sequence. Unscripted float_values read as 0, hence 0.0f.
TEST_P(SensorCalibrationTest, EndsQuietlyWithoutAnEntryAndShowsARefusedWrite) {
  const auto& c = GetParam();
  fake->dialogs = {ok(), no_entry()};
  run(c.method);
  EXPECT_EQ(body_steps(), until_entry(0.0f)) << "nothing assigned or written, no abort sequence";

  // A new fake is unusable until init() hands it to the runtime factory.
  fake = std::make_shared<FakeRuntime>();
  init();
  fake->dialogs = {ok(), enter(1.0f)};
  fake->response_codes[145] = {16};
  run(c.method);
  const auto steps = body_steps();
  EXPECT_EQ(steps.back(), shown(145, 16));
}

TEST_P(SensorCalibrationTest, AbortingTheConfirmationEndsBeforeAnyCommand) {
  fake->dialogs = {user_abort()};
  run(GetParam().method);
  EXPECT_EQ(body_steps(), concat({confirmed(), {abort_methods, abort_methods}}));
}

INSTANTIATE_TEST_SUITE_P(Methods, SensorCalibrationTest, ::testing::ValuesIn(sensor_cases),
                         [](const auto& test) { return std::string(test.param.method); });

// --- simulation and diagnosis

const std::string sim_entry = "GetDevVarValue(" + txt("SIM. CURRENT|049SIM. STROMAUSGANG") + ", " + no_ids + ", " +
                              txt("simulation_current") + ")";

// The abort method is registered before the simulation is switched on (element 113). Each accepted
// entry writes element 114. The queue {0, 16} lets the switch-on pass and refuses the first
// current. The abort then runs abort_simulation nested, which switches off through buffer #2.
TEST_F(MethodTest, SimCurrentWritesEachEnteredCurrentAndItsAbortMethodSwitchesTheSimulationOff) {
  fake->dialogs = {ok(), ok()};
  fake->response_codes[145] = {0, 16};  // the first current is refused
  run("sim_current");

  EXPECT_EQ(body_steps(),
            concat({{"AddAbortMethod(" + txt("abort_simulation") + ")", "AssignInt(text:\"switch_sim\", i16:1)",
                     index(113), send(145)},
                    {locals(1), sim_entry, index(114), send(145), shown(145, 16)},
                    {locals(2), sim_entry, index(114), send(145)},
                    {locals(3), sim_entry},  // aborted
                    {abort_methods},
                    Steps(std::begin(status_reactions), std::end(status_reactions)),
                    {"AssignInt(text:\"switch_sim\", i16:0)", index(113), send(145, 2)},
                    {abort_methods}}));
}

// Removing the abort method before showing the refusal means the abort set off during the display
// finds an empty list. Only the two AbortMethods queries follow.
TEST_F(MethodTest, SimCurrentRefusedAtTheStartRemovesItsAbortMethodBeforeShowingTheResponse) {
  fake->response_codes[145] = {16};
  // The user aborts the response display: the simulation was never on, so
  // nothing is switched off.
  fake->after = [this](const std::string& op) {
    if (op == "DisplayResponseStatus") fake->aborted_bits = host::True16;
  };
  run("sim_current");
  EXPECT_EQ(body_steps(), (Steps{"AddAbortMethod(" + txt("abort_simulation") + ")",
                                 "AssignInt(text:\"switch_sim\", i16:1)", index(113), send(145),
                                 "RemoveAbortMethod(" + txt("abort_simulation") + ")", shown(145, 16), abort_methods,
                                 abort_methods}));
  EXPECT_TRUE(fake->abort_list.empty());
}

// The first DelayFor returns normally and the second is aborted. abort_dynamic then asks the reset
// question, and only "Yes" sends a write.
TEST_F(MethodTest, LastDiagnosticRefreshesEveryThreeSecondsAndItsAbortMethodWritesTheValueOnYes) {
  const std::string delay =
      "DelayFor(i32:3, " + txt("LAST DIAGNOSTIC      >%{0}|049LETZT. DIAGN. CODE   >%{0}") + ", " + varid_ids + ")";
  const std::string question =
      "SelectFromList(" + txt("Reset value?|049Wert zuruecksetzen?") + ", " + no_ids + ", " +
      txt("Yes;No|049Ja;Nein") + ")";
  // The index is set once, from the VarId scripted as 33, and the abort method's write reuses it
  // without assigning it again.
  const Steps start = {"AddAbortMethod(" + txt("abort_dynamic") + ")", var_id("last_diagnostic"), index(33)};

  struct Case {
    Reply answer;
    Steps abort_method_steps;
  };
  const Case cases[] = {
      {choose(0), {locals(3), question, send(145, 2)}},  // "Yes": written with the index left at 33
      {choose(1), {locals(3), question}},                // "No": nothing sent
      {user_abort(), {locals(3), question}},             // aborted: as "No", never stopped by its abort test
  };
  for (const auto& c : cases) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->var_ids["last_diagnostic"] = 33;
    fake->dialogs = {ok(), user_abort(), c.answer};
    run("last_diag_meth");
    EXPECT_EQ(body_steps(), concat({start, {send(144), locals(1), delay, send(144), locals(2), delay, abort_methods},
                                    Steps(std::begin(status_reactions), std::end(status_reactions)),
                                    c.abort_method_steps, {abort_methods}}));
    // Three locals were handed over: two delays, then the question, whose collection has no varid
    // key.
    ASSERT_EQ(fake->locals.size(), 3u);
    auto* handed = dynamic_cast<platform::hostlib::KeyedCollection*>(fake->locals[2].get());
    EXPECT_EQ(handed->Key(0) + "," + handed->Key(1), "rc,status");
  }
}

// --- post-edit writes, configuration-changed flag, download hooks

TEST_F(MethodTest, PostEditWritesTheEditedSensorTableEntryAtOnce) {
  // The elements are 39 for post_edit_27 and 40 for post_edit_28. A nonzero response code adds the
  // display step.
  struct Case {
    const char* method;
    int element;
    std::uint8_t code;
    Steps tail;
  };
  const Case cases[] = {
      {"post_edit_27", 39, 0, {}},
      {"post_edit_28", 40, 0, {}},
      {"post_edit_28", 40, 7, {shown(145, 7)}},
  };
  for (const auto& c : cases) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->response_codes[145] = {c.code};
    run(c.method);
    EXPECT_EQ(body_steps(), concat({{index(c.element), send(145)}, c.tail})) << c.method;
  }
}

// Command 38 is sent exactly once whatever the answer; only code 16 is displayed.
TEST_F(MethodTest, ResetConfigurationChangedFlagSendsCommand38Once) {
  for (std::uint8_t code : {0, 16}) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->response_codes[38] = {code};
    run("__NDQ__ResetCCFMethod");
    EXPECT_EQ(body_steps(), code ? (Steps{send(38), shown(38, code)}) : (Steps{send(38)}));
  }
}

// Of the scripted lock values, only 7316 leads to setting __NDQ__abort_process and saving. Every
// other value stops after the check steps.
TEST_F(MethodTest, InitDownloadGivesUpOnlyOnAWriteProtectedDevice) {
  for (std::int32_t lock : {7316, 7317, 0, 367}) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->long_values["security_locking_DIAGNOSTIC"] = lock;
    run("__NDQ__init_download");
    // The check selects element 153, sends 144 as transaction 2 and reads the lock value.
    const Steps checked = {index(153), "SendCommandTrans(i16:144, i16:2)",
                           "LongValue(" + txt("security_locking_DIAGNOSTIC") + ")"};
    EXPECT_EQ(body_steps(), lock == 7316 ? concat({checked, {"IntAssign(text:\"__NDQ__abort_process\", i16:1)",
                                                             "SaveValues()"}})
                                         : checked)
        << lock;
  }
}

// The lock value is copied to the backup, then 367 is assigned to both lock variables and written.
// Every Send gets 16, yet no display step appears and abort_process is still set to 0.
TEST_F(MethodTest, PreDownloadKeepsTheLockValueReleasesTheLockAndAlwaysEndsWithTheVerdict0) {
  fake->long_values["security_locking_DIAGNOSTIC"] = 1234;
  fake->default_response_code = 16;  // no response code is looked at
  run("__NDQ__pre_download");
  EXPECT_EQ(body_steps(),
            (Steps{"LongValue(" + txt("security_locking_DIAGNOSTIC") + ")",
                   "LongAssign(text:\"security_locking_BACKUP\", i32:1234)",
                   "LongAssign(text:\"security_locking\", i32:367)",
                   "LongAssign(text:\"security_locking_DIAGNOSTIC\", i32:367)", index(153),
                   "SendCommandTrans(i16:145, i16:2)", index(9), send(145), send(14),
                   "IntAssign(text:\"__NDQ__abort_process\", i16:0)", "SaveValues()"}));
}

// The body makes no Send and so creates no status buffer, which leaves nothing recorded on
// ByteArray#1.
TEST_F(MethodTest, PostDownloadWritesTheKeptLockValueWithTransaction1AndHasNoLocals) {
  fake->long_values["security_locking_BACKUP"] = 1234;
  run("__NDQ__post_download");
  EXPECT_EQ(body_steps(), (Steps{"LongValue(" + txt("security_locking_BACKUP") + ")",
                                 "LongAssign(text:\"security_locking\", i32:1234)", index(153),
                                 "SendCommandTrans(i16:145, i16:1)", "SaveValues()"}));
  EXPECT_TRUE(calls_on("ByteArray#1").empty());
}

// The hook marks the run aborted right after the transaction send. Each hook must then stop at
// once and never reach SaveValues.
TEST_F(MethodTest, AnAbortedDownloadHookEndsBeforeSavingValues) {
  for (const char* method : {"__NDQ__init_download", "__NDQ__pre_download", "__NDQ__post_download"}) {
    fake = std::make_shared<FakeRuntime>();
    init();
    fake->long_values["security_locking_DIAGNOSTIC"] = 7316;
    fake->after = [this](const std::string& op) {
      if (op == "SendCommandTrans") fake->aborted_bits = host::True16;
    };
    run(method);
    const auto steps = body_steps();
    ASSERT_GE(steps.size(), 3u);
    // Third from last because the abort sequence with an empty list adds exactly two AbortMethods
    // steps after the aborted send.
    EXPECT_TRUE(steps[steps.size() - 3].starts_with("SendCommandTrans")) << method;
    EXPECT_EQ(steps.back(), abort_methods) << method;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "SaveValues()"), 0) << method;
  }
}

}  // namespace
}  // namespace methods_test
// clang-format on
