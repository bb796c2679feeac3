// The host library's method runtime, on its own and running the device's
// methods end to end against a scripted device link and a scripted user.
#include "platform/hostlib/method_runtime.h"

#include <gtest/gtest.h>

#include <deque>

#include "tests/methods/fixture.h"

namespace methods_test {
namespace {

using platform::hostlib::Answer;
using platform::hostlib::Dialog;
using platform::hostlib::LinkReply;

// Answers per command from its queue (then a plain success) and writes down
// each exchange with the working values it was asked to watch.
class ScriptedLink final : public platform::hostlib::DeviceLink {
 public:
  std::map<std::int16_t, std::deque<LinkReply>> replies;
  std::map<std::int16_t, std::vector<std::string>> watched;  // read into each request of that command
  std::vector<std::string> sent;                             // "145.1 variable_array_index=113 switch_sim=1"

  LinkReply exchange(std::int16_t command, std::int16_t transaction,
                     platform::hostlib::WorkingValues& values) override {
    std::string line = std::to_string(command) + "." + std::to_string(transaction);
    for (const auto& name : watched[command]) line += " " + name + "=" + values.value(name).describe();
    sent.push_back(line);
    auto& queue = replies[command];
    if (queue.empty()) return {};
    LinkReply reply = queue.front();
    queue.pop_front();
    return reply;
  }
};

// Answers dialogs in order; once the script is used up the user aborts.
class ScriptedUi final : public platform::hostlib::MethodUi {
 public:
  std::deque<Answer> answers;
  std::vector<Dialog> shown;

  Answer ask(const Dialog& dialog) override {
    shown.push_back(dialog);
    if (answers.empty()) return Answer::abort();
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class RecordingSleeper final : public platform::hostlib::Sleeper {
 public:
  std::vector<std::chrono::seconds> slept;
  void sleep_for(std::chrono::seconds duration) override { slept.push_back(duration); }
};

LinkReply reply_with(std::vector<std::pair<std::string, host::Value>> values, std::uint8_t code = 0) {
  LinkReply reply;
  reply.response_code = code;
  reply.values = std::move(values);
  return reply;
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::hostlib::init_all(data_model, model);
    runs = platform::hostlib::install_method_runtime(model.kernel, services("en"));
  }
  platform::hostlib::MethodServices services(const std::string& language) {
    platform::hostlib::MethodServices chosen;
    chosen.link = link;
    chosen.ui = ui;
    chosen.sleeper = sleeper;
    chosen.language = language;
    return chosen;
  }
  void use_language(const std::string& language) {
    runs = platform::hostlib::install_method_runtime(model.kernel, services(language));
  }

  // Runs a method as a host does: a fresh Obj for each run.
  void run(const std::string& name) {
    Ptr<host::Unknown> obj = host::create<host::IDDMethod>();
    host::Bool16 in_abort = host::False16;
    data_model->ExecuteMethodBody(model.kernel, model.component_model, name, obj, in_abort);
  }
  std::shared_ptr<platform::hostlib::MethodRuntime> runtime() {
    return runs->runtime_for(host::create<host::IDDMethod>());
  }
  platform::hostlib::Variable& host_variable(const std::string& name) {
    auto item = model.component_model->item_table->find(name, host::kind_variable);
    return dynamic_cast<platform::hostlib::Variable&>(*item);
  }
  std::vector<std::string> prompts() const {
    std::vector<std::string> out;
    for (const auto& d : ui->shown) out.push_back(d.prompt);
    return out;
  }

  std::shared_ptr<FixtureModel> data_model = std::make_shared<FixtureModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
  std::shared_ptr<ScriptedLink> link = std::make_shared<ScriptedLink>();
  std::shared_ptr<ScriptedUi> ui = std::make_shared<ScriptedUi>();
  std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
  std::shared_ptr<platform::hostlib::MethodRuns> runs;
};

TEST(TextInLanguage, PicksTheSectionOfTheLanguageElseTheEnglishText) {
  struct Case {
    const char* text;
    const char* language;
    const char* expected;
  };
  const Case cases[] = {
      {"SIM. CURRENT|049SIM. STROMAUSGANG", "de", "SIM. STROMAUSGANG"},
      {"SIM. CURRENT|049SIM. STROMAUSGANG", "en", "SIM. CURRENT"},
      {"SIM. CURRENT|049SIM. STROMAUSGANG", "fr", "SIM. CURRENT"},
      {"20 mA VALUE AUTOM.|04920 mA WERT AUTOM.", "de", "20 mA WERT AUTOM."},
      {"ON |049EIN", "en", "ON "},
      {"Press OK|fr|Appuyer sur OK|de|OK drücken|kt|.b.OK.e.wo", "kt", ".b.OK.e.wo"},
      {"Press OK|fr|Appuyer sur OK|de|OK drücken|kt|.b.OK.e.wo", "fr", "Appuyer sur OK"},
      {"Press OK|fr|Appuyer sur OK|de|OK drücken|kt|.b.OK.e.wo", "it", "Press OK"},
      {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", "it", "BLOCCO/SBLOCCO"},
      {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", "kt", "UN-/LOCKING"},
      {"Yes;No|049Ja;Nein", "de", "Ja;Nein"},
      {"a|b|c", "de", "a|b|c"},
      {"", "de", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::hostlib::text_in_language(c.text, c.language), c.expected) << c.text << " / " << c.language;
}

TEST_F(RuntimeTest, WorkingValuesStartFromTheHostAndReachItOnlyThroughSaveValues) {
  host_variable("security_locking").value = host::Value(std::int32_t{593});
  host_variable("low_sensor_cal").value = host::Value(1.5f);
  auto rt = runtime();
  EXPECT_EQ(rt->LongValue("security_locking"), 593);
  EXPECT_EQ(rt->FloatValue("low_sensor_cal"), 1.5f);
  EXPECT_EQ(rt->LongValue("security_locking_BACKUP"), 0) << "no value yet reads as 0";

  EXPECT_TRUE(rt->LongAssign("security_locking", 367));
  EXPECT_TRUE(rt->AssignFloat("low_sensor_cal", 2.75f));
  EXPECT_FALSE(rt->IntAssign("no_such_variable", 1));
  EXPECT_EQ(rt->LongValue("security_locking"), 367);
  EXPECT_EQ(host_variable("security_locking").value, host::Value(std::int32_t{593})) << "not saved yet";
  host_variable("lower_range_value").value = host::Value(4.0f);  // read by nobody: stays the host's

  rt->SaveValues();
  EXPECT_EQ(host_variable("security_locking").value, host::Value(std::int32_t{367}));
  EXPECT_EQ(host_variable("low_sensor_cal").value, host::Value(2.75f));
  EXPECT_EQ(host_variable("lower_range_value").value, host::Value(4.0f));
  EXPECT_EQ(rt->LongValue("low_sensor_cal"), 2) << "floats cut toward zero";

  EXPECT_THROW(rt->FloatValue("no_such_variable"), host::Error);
  host_variable("pressure_unit").value = host::Value("bar");
  EXPECT_THROW(rt->LongValue("pressure_unit"), host::Error) << "a text is no number";
}

TEST_F(RuntimeTest, VarIdIsTheStablePositionOfTheVariableAndAbortMethodsAreMethodReferences) {
  auto rt = runtime();
  const auto id = rt->VarId("pressure_unit");
  EXPECT_GT(id, 0);
  EXPECT_EQ(rt->VarId("pressure_unit"), id);
  EXPECT_NE(rt->VarId("measured_parameter"), id);
  EXPECT_EQ(rt->VarId("!Nothing!"), 0);
  EXPECT_EQ(rt->VarId("abort_simulation"), 0) << "a method is no variable";

  EXPECT_TRUE(rt->AddAbortMethod("abort_simulation"));
  EXPECT_TRUE(rt->AddAbortMethod("abort_dynamic"));
  EXPECT_TRUE(rt->AddAbortMethod("abort_simulation"));
  EXPECT_FALSE(rt->AddAbortMethod("no_such_method"));
  EXPECT_FALSE(rt->AddAbortMethod("pressure_unit"));
  EXPECT_TRUE(rt->RemoveAbortMethod("abort_simulation"));
  EXPECT_FALSE(rt->RemoveAbortMethod("sim_current"));
  const auto list = rt->AbortMethods();
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Item(0)->Name(), "abort_dynamic");
  EXPECT_EQ(list->Item(1)->Name(), "abort_simulation");
  EXPECT_EQ(list->Item(0)->Kind(), host::kind_method);
  rt->RemoveAbortMethod("abort_dynamic");
  EXPECT_EQ(list->Count(), 2) << "a list once given does not change";

  EXPECT_EQ(host::query_interface<host::IDDMethodRuntime2>(rt, "IDDMethodRuntime2")->InterfaceVersion(), 2);
}

TEST_F(RuntimeTest, SendPerformsTheFirstTransactionAndFillsTheStatusBufferAndTheVariables) {
  link->watched[145] = {"variable_array_index"};
  LinkReply reply =
      reply_with({{"measured_parameter", host::Value(3.5f)}, {"pressure_unit", host::Value(std::uint8_t{12})}});
  reply.device_status = 0x40;
  link->replies[1] = {reply};
  auto rt = runtime();
  auto status = host::create<host::IDDByteArray>();
  status->SetLength(3);

  rt->IntAssign("variable_array_index", 40);
  rt->Send(145, status);
  rt->Send(1, status);
  rt->SendCommandTrans(144, 2);
  EXPECT_EQ(link->sent, (std::vector<std::string>{"145.1 variable_array_index=i16:40", "1.0", "144.2"}));
  EXPECT_EQ(dynamic_cast<platform::hostlib::ByteArray&>(*status).bytes, (std::vector<std::uint8_t>{0, 0x40, 0}));
  EXPECT_EQ(rt->FloatValue("measured_parameter"), 3.5f);
  EXPECT_EQ(host_variable("pressure_unit").value, host::Value(std::uint8_t{12})) << "replies reach the host at once";
  EXPECT_EQ(rt->Aborted(), host::False16);
}

TEST_F(RuntimeTest, ReactionsDecideWhetherAnExchangeAbortsTheMethod) {
  struct Case {
    const char* what;
    std::function<void(platform::hostlib::MethodRuntime&)> set;
    LinkReply reply;
    bool aborts;
  };
  LinkReply refused = reply_with({}, 16);
  LinkReply unanswered;
  unanswered.answered = false;
  LinkReply busy;
  busy.device_status = 0x10;
  LinkReply comm;
  comm.comm_status = 0x08;
  const auto nothing = [](platform::hostlib::MethodRuntime&) {};
  const Case cases[] = {
      {"refused, default", nothing, refused, true},
      {"refused, go on", [](auto& rt) { rt.SetResponseCodeReaction(0); }, refused, false},
      {"no answer, default", nothing, unanswered, true},
      {"no answer, go on", [](auto& rt) { rt.SetCommErrorReaction(0); }, unanswered, false},
      {"device status, default", nothing, busy, false},
      {"device status bit, abort", [](auto& rt) { rt.SetDeviceStatusReaction(0x10, 1); }, busy, true},
      {"device status other bit", [](auto& rt) { rt.SetDeviceStatusReaction(0x01, 1); }, busy, false},
      {"comm status, go on", [](auto& rt) { rt.SetCommStatusReaction(255, 0); }, comm, false},
      {"comm status, abort", [](auto& rt) { rt.SetCommStatusReaction(255, 1); }, comm, true},
  };
  for (const auto& c : cases) {
    link->replies[38] = {c.reply};
    auto rt = runtime();
    c.set(*rt);
    auto status = host::create<host::IDDByteArray>();
    status->SetLength(3);
    const auto result = rt->Send(38, status);
    EXPECT_EQ(result, c.reply.answered ? platform::hostlib::exchange_done : platform::hostlib::exchange_failed)
        << c.what;
    EXPECT_EQ(rt->Aborted(), host::Bool16::from(c.aborts)) << c.what;
  }
}

TEST_F(RuntimeTest, DialogsShowPromptsInTheRuntimesLanguageWithVariableValues) {
  use_language("de");
  host_variable("measured_parameter").value = host::Value(1.2345f);
  host_variable("pressure_unit").value = host::Value(std::uint8_t{7});
  auto rt = runtime();
  std::array<std::int32_t, 3> varid{rt->VarId("measured_parameter"), rt->VarId("pressure_unit"), 0};
  ui->answers = {Answer::choose(1), Answer::ok(), Answer::abort()};

  EXPECT_EQ(rt->SelectFromList("Value:>%{0} %{1}|049Wert:>%{0} %{1} %{2} %{7}", host::Int32ArrayRef{varid},
                               "Set;Read again|049Setzen;Neu lesen"),
            1);
  EXPECT_EQ(ui->shown.back().prompt, "Wert:>   1.23 bar ??? %{7}");
  EXPECT_EQ(ui->shown.back().options, (std::vector<std::string>{"Setzen", "Neu lesen"}));
  EXPECT_EQ(rt->DictionaryText("Press OK|de|OK drücken"), "OK drücken");

  rt->DisplayResponseStatus(145, 16);
  EXPECT_EQ(ui->shown.back().prompt, "Zugriff verweigert") << "from the command's description";
  EXPECT_EQ(rt->Aborted(), host::False16);
  rt->DisplayResponseStatus(145, 99);
  EXPECT_EQ(ui->shown.back().prompt, "Command 145: response code 99");
  EXPECT_EQ(rt->Aborted(), host::True16) << "the user aborted the message";
}

TEST_F(RuntimeTest, AHostMayShowTaggedTextsItsOwnWay) {
  auto own_way = services("de");
  own_way.localize = [](std::string_view text) { return "<" + std::string(text) + ">"; };
  runs = platform::hostlib::install_method_runtime(model.kernel, own_way);
  auto rt = runtime();
  ui->answers = {Answer::choose(0)};
  EXPECT_EQ(rt->DictionaryText("Yes|049Ja"), "<Yes|049Ja>");
  rt->SelectFromList("Reset?|049Zuruecksetzen?", host::Value(std::int16_t{0}), "Yes;No|049Ja;Nein");
  EXPECT_EQ(ui->shown.back().prompt, "<Reset?|049Zuruecksetzen?>");
  EXPECT_EQ(ui->shown.back().options, (std::vector<std::string>{"<Yes", "No|049Ja", "Nein>"}))
      << "options are split after the host's choice of section";
}

TEST_F(RuntimeTest, EntriesAreCheckedAndARefusedEntryChangesNothing) {
  auto rt = runtime();
  float local = 1.5f;
  ui->answers = {Answer::enter("abc"),   Answer::ok(), Answer::enter("1e40"),   Answer::ok(),
                 Answer::enter("1e999"), Answer::ok(), Answer::enter(" 2.25 "), Answer::cancel()};
  EXPECT_EQ(rt->GetLocalVarValue("Enter", host::Value(std::int16_t{0}), local), 0);
  EXPECT_EQ(local, 2.25f);
  EXPECT_EQ(prompts(), (std::vector<std::string>{"Enter", "Not a number: abc", "Enter",
                                                 "1e40 is beyond the largest 4-byte float, 3.4028235e+38", "Enter",
                                                 "1e999 is beyond the largest 4-byte float, 3.4028235e+38", "Enter"}));
  EXPECT_EQ(ui->shown[0].value, "1.5");
  EXPECT_EQ(rt->GetLocalVarValue("Enter", host::Value(std::int16_t{0}), local), 1) << "cancelled";
  EXPECT_EQ(local, 2.25f);

  // A device variable takes the kind of its type: last_diagnostic is an integer.
  ui->answers = {Answer::enter("4.5"), Answer::ok(), Answer::enter("7e40"), Answer::ok(), Answer::enter("12")};
  EXPECT_EQ(rt->GetDevVarValue("Code", host::Value(std::int16_t{0}), "last_diagnostic"), 0);
  EXPECT_EQ(rt->value("last_diagnostic"), host::Value(std::int32_t{12}));
  ui->answers = {Answer::enter("1e39"), Answer::abort()};
  EXPECT_EQ(rt->GetDevVarValue("Current", host::Value(std::int16_t{0}), "simulation_current"), -1);
  EXPECT_EQ(rt->value("simulation_current"), host::Value()) << "nothing entered, nothing changed";
  EXPECT_EQ(rt->Aborted(), host::True16);

  ui->answers = {Answer::choose(2)};
  EXPECT_THROW(rt->SelectFromList("Pick", host::Value(std::int16_t{0}), "A;B"), host::Error)
      << "an option the list does not have";
}

TEST_F(RuntimeTest, DelayForShowsThePromptThenWaitsOnTheInjectedSleeper) {
  auto rt = runtime();
  ui->answers = {Answer::ok()};
  rt->DelayFor(3, "Wait", host::Value(std::int16_t{0}));
  rt->DelayFor(5, "Wait", host::Value(std::int16_t{0}));  // aborted: no wait
  EXPECT_EQ(sleeper->slept, std::vector<std::chrono::seconds>{std::chrono::seconds(3)});
  EXPECT_EQ(ui->shown[0].kind, Dialog::Kind::delay);
  EXPECT_EQ(ui->shown[0].seconds, 3);
}

// --- the device's methods through the real runtime

TEST_F(RuntimeTest, TrimShowsTheProcessValueSetsTheRangeValueAndShowsARefusedReadBack) {
  link->watched[144] = {"variable_array_index"};
  link->replies[1] = {
      reply_with({{"measured_parameter", host::Value(1.2345f)}, {"pressure_unit", host::Value(std::uint8_t{7})}}),
      reply_with({{"measured_parameter", host::Value(20.5f)}})};
  link->replies[144] = {reply_with({}, 0), reply_with({}, 16)};
  ui->answers = {Answer::choose(0), Answer::ok()};  // take the value, confirm the refusal, then abort
  run("automatic_4mA");

  EXPECT_EQ(link->sent, (std::vector<std::string>{"1.0", "37.0", "144.1 variable_array_index=i16:1",
                                                  "144.1 variable_array_index=i16:2", "1.0"}));
  EXPECT_EQ(prompts(),
            (std::vector<std::string>{"Current applied process value:       >   1.23 bar", "Access restricted",
                                      "Current applied process value:       >  20.50 bar"}));
  EXPECT_EQ(ui->shown[0].options, (std::vector<std::string>{"Set as 4 mA value", "Read new value"}));
  EXPECT_EQ(host_variable("measured_parameter").value, host::Value(20.5f));
}

TEST_F(RuntimeTest, SimulationWritesEachCurrentAndIsSwitchedOffByItsAbortMethod) {
  const std::vector<std::string> watched = {"variable_array_index", "switch_sim", "simulation_current"};
  link->watched[145] = watched;
  host_variable("simulation_current").value = host::Value(4.0f);
  ui->answers = {Answer::enter("12.5")};
  run("sim_current");

  EXPECT_EQ(link->sent, (std::vector<std::string>{
                            "145.1 variable_array_index=i16:113 switch_sim=i16:1 simulation_current=f32:4",
                            "145.1 variable_array_index=i16:114 switch_sim=i16:1 simulation_current=f32:12.5",
                            "145.1 variable_array_index=i16:113 switch_sim=i16:0 simulation_current=f32:12.5",
                        }));
  ASSERT_EQ(ui->shown.size(), 2u);
  EXPECT_EQ(ui->shown[0].prompt, "SIM. CURRENT");
  EXPECT_EQ(ui->shown[0].value, "4");
  EXPECT_EQ(ui->shown[1].value, "12.5");
}

TEST_F(RuntimeTest, LastDiagnosticInGermanAndItsAbortMethodResetsTheValueItRead) {
  use_language("de");
  link->watched[145] = {"variable_array_index", "last_diagnostic"};
  link->replies[144] = {reply_with({{"last_diagnostic", host::Value(std::uint8_t{42})}}),
                        reply_with({{"last_diagnostic", host::Value(std::uint8_t{43})}})};
  ui->answers = {Answer::ok(), Answer::abort(), Answer::choose(0)};  // "Ja"
  run("last_diag_meth");

  EXPECT_EQ(link->sent,
            (std::vector<std::string>{"144.1", "144.1", "145.1 variable_array_index=i16:33 last_diagnostic=u8:43"}));
  EXPECT_EQ(prompts(),
            (std::vector<std::string>{"LETZT. DIAGN. CODE   >42", "LETZT. DIAGN. CODE   >43", "Wert zuruecksetzen?"}));
  EXPECT_EQ(ui->shown[2].options, (std::vector<std::string>{"Ja", "Nein"}));
  EXPECT_EQ(sleeper->slept, std::vector<std::chrono::seconds>{std::chrono::seconds(3)});
}

TEST_F(RuntimeTest, SensorCalibrationAsksAgainAfterABadEntryAndWritesTheValue) {
  link->watched[145] = {"variable_array_index", "low_sensor_cal"};
  host_variable("low_sensor_cal").value = host::Value(1.5f);
  ui->answers = {Answer::ok(), Answer::enter("3,5"), Answer::ok(), Answer::enter("3.5")};
  run("automatic_low_sensor_cal");

  EXPECT_EQ(link->sent,
            (std::vector<std::string>{"144.1", "145.1 variable_array_index=i16:116 low_sensor_cal=f32:3.5"}));
  EXPECT_EQ(prompts()[0], "Press OK when pressure is stable");
  EXPECT_EQ(prompts()[2], "Not a number: 3,5");
  EXPECT_EQ(ui->shown[1].value, "1.5") << "the entry starts from the present calibration value";
  EXPECT_EQ(host_variable("low_sensor_cal").value, host::Value(1.5f)) << "the method saves nothing";
}

TEST_F(RuntimeTest, DownloadHooksDetectTheLockReleaseItAndPutItBackAcrossRuns) {
  link->watched[145] = {"variable_array_index", "security_locking", "security_locking_DIAGNOSTIC"};
  link->replies[144] = {reply_with({{"security_locking_DIAGNOSTIC", host::Value(std::int32_t{7316})}})};
  host_variable("__NDQ__abort_process").value = host::Value(std::int16_t{0});
  run("__NDQ__init_download");
  EXPECT_EQ(host_variable("__NDQ__abort_process").value, host::Value(std::int16_t{1}));

  run("__NDQ__pre_download");
  EXPECT_EQ(host_variable("security_locking_BACKUP").value, host::Value(std::int32_t{7316}));
  EXPECT_EQ(host_variable("__NDQ__abort_process").value, host::Value(std::int16_t{0}));

  run("__NDQ__post_download");
  EXPECT_EQ(host_variable("security_locking").value, host::Value(std::int32_t{7316}));
  const std::string locks = " security_locking=i32:";
  EXPECT_EQ(link->sent, (std::vector<std::string>{
                            "144.2",
                            "145.2 variable_array_index=i16:153" + locks + "367 security_locking_DIAGNOSTIC=i32:367",
                            "145.1 variable_array_index=i16:9" + locks + "367 security_locking_DIAGNOSTIC=i32:367",
                            "14.0",
                            "145.1 variable_array_index=i16:153" + locks + "7316 security_locking_DIAGNOSTIC=i32:367",
                        }));
  EXPECT_TRUE(ui->shown.empty());
}

}  // namespace
}  // namespace methods_test
