// A small hand-made model for running the device's methods: the variables,
// the commands 144/145 and the path dynamic_variables[1] that the bodies
// reach, whatever the real catalogues hold; and a fake method runtime that
// reports every call to the recorder and answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "items/catalogue.h"
#include "platform/hostlib/commands.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"
#include "server/dd_data_model.h"
#include "tests/support/small_model.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace methods_test {

using host::Ptr;

using test_support::ref;

// How dynamic_variables[1].DIGITAL_VALUE / DIGITAL_UNITS resolve.
enum class PrimaryPath {
  collection,           // element 1 is var_collection_level_1, members are the two variables
  no_array,             // dynamic_variables is not registered
  no_element,           // the array has no element 1
  element_is_variable,  // element 1 is measured_parameter
  members_missing,      // the collection has neither member
  members_not_variables,  // both members name a collection
};

struct VariableRow {
  const char* name;
  std::int32_t type_code;  // 0 FLOAT, 3 UNSIGNED_INTEGER, 4 ENUMERATED, 6 INDEX
};

inline constexpr VariableRow fixture_variables[] = {
    {"measured_parameter", 0},   {"pressure_unit", 4},    {"damped_pressure", 0},
    {"lower_range_value", 0},    {"upper_range_value", 0}, {"bias_pressure", 0},
    {"low_sensor_cal", 0},       {"high_sensor_cal", 0},   {"variable_array_index", 6},
    {"switch_sim", 4},           {"simulation_current", 0}, {"last_diagnostic", 3},
    {"sensor_table_index", 3},   {"sensor_table_value", 0}, {"pressure_unit_edit", 4},
    {"security_locking", 3},     {"security_locking_DIAGNOSTIC", 3}, {"security_locking_BACKUP", 3},
    {"__NDQ__abort_process", 4},
};

struct CommandRow {
  const char* name;
  std::int32_t number;
  bool two_transactions;  // transactions 1 and 2, else transaction 0 only
};

inline constexpr CommandRow fixture_commands[] = {
    {"read_pv", 1, false},
    {"read_pv_sensor_info", 14, false},
    {"set_pv_upper_range_value", 36, false},
    {"set_pv_lower_range_value", 37, false},
    {"reset_configuration_change_flag", 38, false},
    {"set_pv_zero", 43, false},
    {"read_unit_parameter", 144, true},
    {"write_unit_parameter", 145, true},
};

// Every Init and Compute operation but the methods' is the fixture's own, so
// the tests do not depend on the real catalogues.
class FixtureModel : public server::DDDataModel {
 public:
  PrimaryPath path = PrimaryPath::collection;

  void InitVariables(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                     Ptr<host::IDDReferenceList>) override {
    std::vector<std::string_view> names;
    for (const auto& row : fixture_variables) names.push_back(row.name);
    test_support::register_items(cm, host::kind_variable, names);
  }
  void InitCommands(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList> list,
                    Ptr<host::IDDReferenceList>) override {
    for (const auto& row : fixture_commands) {
      auto c = host::create<host::IDDHartCommand>();
      c->SetItemRef(ref(row.name, host::kind_command), 0, 0);
      cm->ItemTable()->Add(c->AsItem());
      list->Add(ref(row.name, host::kind_command));
    }
  }
  void InitMenus(Ptr<host::IDDHartComponentModel>, Ptr<host::IDDReferenceList>, Ptr<host::IDDReferenceList>) override {}
  void InitRelations(Ptr<host::IDDHartComponentModel>, Ptr<host::IDDReferenceList>,
                     Ptr<host::IDDReferenceList>) override {}
  void InitArrays(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                  Ptr<host::IDDReferenceList>) override {
    if (path != PrimaryPath::no_array) test_support::register_items(cm, host::kind_array, {"dynamic_variables"});
  }
  void InitCollections(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                       Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_collection, {"var_collection_level_1"});
  }

  Ptr<host::IDDVariable> ComputeVarAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                         const std::string& name, Ptr<host::IDDVariable>& obj) override {
    for (const auto& row : fixture_variables)
      if (name == row.name) obj->TypeSpec()->SetTypeCode(row.type_code);
    if (name == "pressure_unit") {
      for (auto [value, description] : {std::pair{7, "bar|049bar"}, {12, "kPa|049kPa"}}) {
        auto entry = host::create<host::IDDEnumValue>();
        entry->SetValue(value);
        entry->SetDescription(description);
        obj->TypeSpec()->AddEnumValue(value, entry);
      }
    }
    if (name == "measured_parameter") obj->TypeSpec()->SetDisplayFormat("7.2f");
    return obj;
  }
  Ptr<host::IDDHartCommand> ComputeCmdAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                            const std::string& name, Ptr<host::IDDHartCommand>& obj) override {
    for (const auto& row : fixture_commands) {
      if (name != row.name) continue;
      obj->SetNumber(row.number);
      for (std::int32_t number : row.two_transactions ? std::vector{1, 2} : std::vector{0}) {
        auto t = host::create<host::IDDTransaction>();
        t->SetNumber(number);
        obj->Transactions()->Add(t);
      }
      auto codes = host::create<host::IDDResponseCodeList>();
      for (auto [value, description] : {std::pair{0, "Success|049Ausgefuehrt"},
                                        {7, "In write protect mode|049Schreibschutz"},
                                        {16, "Access restricted|049Zugriff verweigert"}}) {
        auto code = host::create<host::IDDResponseCode>();
        code->SetValue(value);
        code->SetDescription(description);
        codes->Add(code);
      }
      obj->SetResponseCodes(codes);
    }
    return obj;
  }
  Ptr<host::IDDItemArray> ComputeArrayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                            const std::string&, Ptr<host::IDDItemArray>& obj) override {
    const test_support::Link element_1 = path == PrimaryPath::element_is_variable
                                             ? test_support::Link{"measured_parameter", host::kind_variable}
                                             : test_support::Link{"var_collection_level_1", host::kind_collection};
    if (path == PrimaryPath::no_element)
      test_support::set_elements(*obj, {});
    else
      test_support::set_elements(*obj, {{1, element_1}});
    return obj;
  }
  Ptr<host::IDDItemCollection> ComputeCollectionAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                      const std::string&, Ptr<host::IDDItemCollection>& obj) override {
    std::vector<test_support::MemberRow> members;
    if (path != PrimaryPath::members_missing)
      for (auto [member, name] : {std::pair{"DIGITAL_VALUE", "measured_parameter"}, {"DIGITAL_UNITS", "pressure_unit"}})
        members.push_back({member, path == PrimaryPath::members_not_variables
                                       ? test_support::Link{"var_collection_level_1", host::kind_collection}
                                       : test_support::Link{name, host::kind_variable}});
    test_support::set_members(*obj, members);
    return obj;
  }
};

// One dialog's outcome as the fake runtime gives it back.
struct Reply {
  std::int32_t result = 0;
  bool abort = false;
  std::optional<float> value;  // what the user entered into a float local
};
inline Reply ok() { return {}; }
inline Reply choose(std::int32_t option) { return {option, false, {}}; }
inline Reply enter(float value) { return {0, false, value}; }
inline Reply no_entry() { return {1, false, {}}; }
inline Reply user_abort() { return {-1, true, {}}; }

// A method runtime that reports every call to the recorder (as
// "FakeRuntime#1.Op(...)") and answers from its script. Dialogs take their
// replies in order; once the script is used up, the user aborts the dialog,
// so that the bodies that loop until aborted come to an end.
class FakeRuntime final : public platform::hostlib::HostObject,
                          public host::IDDMethodRuntime,
                          public host::IDDMethodRuntime2 {
 public:
  FakeRuntime() : HostObject("FakeRuntime") {}

  // --- script
  std::deque<Reply> dialogs;
  std::map<std::int16_t, std::deque<std::uint8_t>> response_codes;  // per command, in order
  std::uint8_t default_response_code = 0;                          // once a command's queue is used up
  std::map<std::string, std::int32_t> long_values;
  std::map<std::string, float> float_values;
  std::map<std::string, std::int16_t> var_ids;  // 0 for names not given
  host::Bool16 aborted_bits = host::False16;  // what Aborted answers
  std::vector<std::string> abort_list;
  std::function<void(const std::string& operation)> after;  // runs after each operation but Aborted

  // --- what the bodies handed over
  std::vector<Ptr<host::IKeyedCollection>> locals;
  std::vector<std::vector<std::int32_t>> ids_seen;  // the ids array at each dialog that got one
  std::vector<float> fval_offered;                  // fval at each GetLocalVarValue

  host::Bool16 Aborted() override { return tick("Aborted"), aborted_bits; }
  Ptr<host::IDDReferenceList> AbortMethods() override {
    tick("AbortMethods");
    auto list = std::make_shared<platform::hostlib::ReferenceList>();
    for (const auto& name : abort_list) {
      auto r = std::make_shared<platform::hostlib::ItemRef>();
      r->name = name;
      r->kind = host::kind_method;
      list->items.push_back(r);
    }
    done("AbortMethods");
    return list;
  }
  void SetDeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) override {
    tick("SetDeviceStatusReaction", mask, reaction), done("SetDeviceStatusReaction");
  }
  void SetResponseCodeReaction(std::int32_t reaction) override {
    tick("SetResponseCodeReaction", reaction), done("SetResponseCodeReaction");
  }
  void SetCommStatusReaction(std::uint8_t mask, std::int32_t reaction) override {
    tick("SetCommStatusReaction", mask, reaction), done("SetCommStatusReaction");
  }
  void SetCommErrorReaction(std::int32_t reaction) override {
    tick("SetCommErrorReaction", reaction), done("SetCommErrorReaction");
  }
  std::int32_t Acknowledge(const std::string& prompt, const host::Value& ids) override {
    tick("Acknowledge", prompt, ids);
    return dialog("Acknowledge", ids).result;
  }
  bool AddAbortMethod(const std::string& name) override {
    tick("AddAbortMethod", name);
    abort_list.push_back(name);
    return done("AddAbortMethod"), true;
  }
  bool AssignFloat(const std::string& name, float value) override {
    return tick("AssignFloat", name, value), done("AssignFloat"), true;
  }
  bool AssignInt(const std::string& name, std::int16_t value) override {
    return tick("AssignInt", name, value), done("AssignInt"), true;
  }
  void DelayFor(std::int32_t seconds, const std::string& prompt, const host::Value& ids) override {
    tick("DelayFor", seconds, prompt, ids);
    dialog("DelayFor", ids);
  }
  void DisplayResponseStatus(std::int16_t command, std::int16_t code) override {
    tick("DisplayResponseStatus", command, code), done("DisplayResponseStatus");
  }
  float FloatValue(const std::string& name) override {
    tick("FloatValue", name);
    return done("FloatValue"), float_values[name];
  }
  std::int32_t GetDevVarValue(const std::string& prompt, const host::Value& ids, const std::string& name) override {
    tick("GetDevVarValue", prompt, ids, name);
    return dialog("GetDevVarValue", ids).result;
  }
  std::int32_t GetLocalVarValue(const std::string& prompt, const host::Value& ids, float& value) override {
    tick("GetLocalVarValue", prompt, ids, value);
    fval_offered.push_back(value);
    const Reply reply = dialog("GetLocalVarValue", ids);
    if (reply.value) value = *reply.value;
    return reply.result;
  }
  bool IntAssign(const std::string& name, std::int16_t value) override {
    return tick("IntAssign", name, value), done("IntAssign"), true;
  }
  bool LongAssign(const std::string& name, std::int32_t value) override {
    return tick("LongAssign", name, value), done("LongAssign"), true;
  }
  std::int32_t LongValue(const std::string& name) override {
    tick("LongValue", name);
    return done("LongValue"), long_values[name];
  }
  bool RemoveAbortMethod(const std::string& name) override {
    tick("RemoveAbortMethod", name);
    for (auto it = abort_list.begin(); it != abort_list.end(); ++it)
      if (*it == name) {
        abort_list.erase(it);
        break;
      }
    return done("RemoveAbortMethod"), true;
  }
  std::int32_t SaveValues() override { return tick("SaveValues"), done("SaveValues"), 0; }
  std::int32_t SelectFromList(const std::string& prompt, const host::Value& ids, const std::string& options) override {
    tick("SelectFromList", prompt, ids, options);
    return dialog("SelectFromList", ids).result;
  }
  std::int32_t Send(std::int16_t command, Ptr<host::IDDByteArray>& status) override {
    tick("Send", command, status);
    auto& queue = response_codes[command];
    std::uint8_t code = default_response_code;
    if (!queue.empty()) code = queue.front(), queue.pop_front();
    // Unrecorded: the bodies' own reads of the buffer are what the tests see.
    dynamic_cast<platform::hostlib::ByteArray&>(*status).bytes.at(0) = code;
    return done("Send"), 0;
  }
  std::int32_t SendCommandTrans(std::int16_t command, std::int16_t transaction) override {
    return tick("SendCommandTrans", command, transaction), done("SendCommandTrans"), 0;
  }
  std::int16_t VarId(const std::string& name) override {
    tick("VarId", name);
    const auto it = var_ids.find(name);
    return done("VarId"), it == var_ids.end() ? std::int16_t{0} : it->second;
  }
  std::string DictionaryText(const std::string& text) override {
    tick("DictionaryText", text);
    return done("DictionaryText"), text.substr(0, text.find('|'));
  }
  void SetLocals(Ptr<host::IKeyedCollection>& collection) override {
    tick("SetLocals", collection);
    locals.push_back(collection);
    done("SetLocals");
  }
  std::int32_t InterfaceVersion() const override { return 2; }

 private:
  template <class... Args>
  void tick(const char* operation, const Args&... arguments) {
    note(operation, arguments...);
    // A body that loops without end is a fault; stop it instead of hanging.
    if (++calls_ > 5000) throw host::Error(host::E_FAIL, "FakeRuntime", "runaway method");
  }
  void done(const std::string& operation) {
    if (after) after(operation);
  }
  Reply dialog(const std::string& operation, const host::Value& ids) {
    if (ids.type() == host::ValueType::int32_array_ref) {
      const auto target = ids.as_int32_array_ref().target;
      ids_seen.emplace_back(target.begin(), target.end());
    }
    Reply reply = user_abort();
    if (!dialogs.empty()) reply = dialogs.front(), dialogs.pop_front();
    if (reply.abort) aborted_bits = host::True16;
    done(operation);
    return reply;
  }

  int calls_ = 0;
};

// A model whose component model hands every running method the same fake.
class MethodTest : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
  void init() {
    model = platform::hostlib::make_model(data_model);
    platform::hostlib::init_all(data_model, model);
    model.component_model->runtime_factory = [rt = fake](Ptr<host::Unknown>, const std::string&) { return rt; };
  }

  // Runs the method through the entry operation with the recorder on.
  void run(const std::string& name, host::Bool16 in_abort = host::False16) {
    platform::hostlib::RecordingScope scope;
    data_model->ExecuteMethodBody(model.kernel, model.component_model, name, obj, in_abort);
    lines = platform::hostlib::recorder().lines();
  }

  // The calls made on the runtime, without the abort tests' Aborted.
  std::vector<std::string> runtime_calls() const {
    std::vector<std::string> out;
    const std::string prefix = "FakeRuntime#1.";
    for (const auto& line : lines)
      if (line.starts_with(prefix) && line != prefix + "Aborted()") out.push_back(line.substr(prefix.size()));
    return out;
  }
  // Every recorded line on objects of this class, without the class and number.
  std::vector<std::string> calls_on(const std::string& object) const {
    std::vector<std::string> out;
    for (const auto& line : lines)
      if (line.starts_with(object + ".")) out.push_back(line.substr(object.size() + 1));
    return out;
  }
  // The body's own steps: the runtime calls after its opening (the second
  // interface and the reactions); nested openings stay in.
  std::vector<std::string> body_steps() const {
    auto out = runtime_calls();
    auto first = out.begin();
    if (first != out.end() && first->starts_with("QueryInterface(")) ++first;
    while (first != out.end() && first->starts_with("Set") && first->find("Reaction(") != std::string::npos) ++first;
    out.erase(out.begin(), first);
    return out;
  }
  std::vector<std::string> logged() const { return model.component_model->error_log->messages; }

  std::shared_ptr<FixtureModel> data_model = std::make_shared<FixtureModel>();
  platform::hostlib::Model model;
  std::shared_ptr<FakeRuntime> fake = std::make_shared<FakeRuntime>();
  Ptr<host::Unknown> obj = host::create<host::IDDMethod>();
  std::vector<std::string> lines;
};

// Recorder spellings of the arguments that recur.
inline std::string txt(const std::string& s) { return "text:\"" + s + "\""; }

}  // namespace methods_test
// clang-format on
