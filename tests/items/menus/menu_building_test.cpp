// Registering the menus and building one menu: labels, fresh entry lists,
// the exact host calls, and the run-time entries when the arrays and
// collections they go through do not hold what they should.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "items/catalogue.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/model.h"
#include "server/dd_data_model.h"
#include "server/kernel_information.h"
#include "tests/support/small_model.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace {

using host::Ptr;
using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;

using test_support::Link;
using test_support::ref;

// The real menus, around just enough arrays, collections and items for the
// run-time entries to go somewhere. Each test bends `content` before the
// menus are built. The other kinds build nothing, so that these tests do not
// depend on the variable, command or method catalogues.
class MenuModel : public server::DDDataModel {
 public:
  struct Content {
    std::vector<test_support::ElementRow> dynamic_variables{{1, {"var_collection_level_1", host::kind_collection}}};
    std::vector<test_support::ElementRow> hart_var{{0, {"tag", host::kind_variable}}};
    std::vector<test_support::MemberRow> var_collection_level_1{
        {"DIGITAL_VALUE", {"measured_parameter", host::kind_variable}},
        {"PERCENT_RANGE", {"percent_range", host::kind_variable}}};
    std::vector<test_support::MemberRow> DTMData{{"TAG", {"tag", host::kind_variable}},
                                                 {"ADDRESSNr", {"polling_address", host::kind_variable}}};
  } content;

  void InitVariables(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                     Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_variable, {"measured_parameter", "percent_range", "tag", "polling_address"});
  }
  void InitCommands(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                    Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_command, {"read_pv"});
  }
  void InitMethods(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                   Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_method, {"sim_current"});
  }
  // The host library has no edit-display class; an item registered under
  // kind 3 stands in for one.
  void InitEditDisplays(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                        Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_edit_display, {"an_edit_display"});
  }
  void InitArrays(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                  Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_array, {"dynamic_variables", "hart_var"});
  }
  void InitCollections(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                       Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_collection, {"var_collection_level_1", "DTMData"});
  }
  void InitRelations(Ptr<host::IDDHartComponentModel>, Ptr<host::IDDReferenceList>,
                     Ptr<host::IDDReferenceList>) override {}

  Ptr<host::IDDVariable> ComputeVarAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                         const std::string&, Ptr<host::IDDVariable>& obj) override {
    return obj;
  }
  Ptr<host::IDDHartCommand> ComputeCmdAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                            const std::string&, Ptr<host::IDDHartCommand>& obj) override {
    return obj;
  }
  Ptr<host::IDDMethod> ComputeMethodAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                          const std::string&, Ptr<host::IDDMethod>& obj) override {
    return obj;
  }
  Ptr<host::IDDItemArray> ComputeArrayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                            const std::string& name, Ptr<host::IDDItemArray>& obj) override {
    test_support::set_elements(*obj, name == "hart_var" ? content.hart_var : content.dynamic_variables);
    return obj;
  }
  Ptr<host::IDDItemCollection> ComputeCollectionAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                      const std::string& name,
                                                      Ptr<host::IDDItemCollection>& obj) override {
    test_support::set_members(*obj, name == "DTMData" ? content.DTMData : content.var_collection_level_1);
    return obj;
  }
};

class MenuBuilding : public ::testing::Test {
 protected:
  void SetUp() override { platform::hostlib::init_all(data_model, model); }

  // The object registered under that menu name.
  Ptr<host::IDDMenu> registered(const std::string& name) {
    auto item = model.component_model->item_table->find(name, host::kind_menu);
    return item ? item->AsMenu() : nullptr;
  }
  Ptr<host::IDDMenu> build(const std::string& name, Ptr<host::IDDMenu> obj) {
    return data_model->ComputeMenuAttrs(model.kernel, model.component_model, name, obj);
  }
  Ptr<host::IDDMenu> build(const std::string& name) { return build(name, registered(name)); }
  const std::vector<std::string>& log() const { return model.component_model->error_log->messages; }

  static platform::hostlib::MenuItem& entry(const Ptr<host::IDDMenu>& menu, std::int32_t position) {
    return dynamic_cast<platform::hostlib::MenuItem&>(*menu->Items()->Item(position));
  }
  static const platform::hostlib::Menu& state(const Ptr<host::IDDMenu>& menu) {
    return dynamic_cast<const platform::hostlib::Menu&>(*menu);
  }

  std::shared_ptr<MenuModel> data_model = std::make_shared<MenuModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

const char* const registration_order[] = {
    "CALIBRATION",          "ADDITIONAL_FUNCTION",         "TRANSMITTER_INFO",         "MEN_SERVICE",
    "USER_INFORMATION",     "matrix_parameters",           "device_data",              "hart_specific",
    "root_menu",            "offline_root_menu",           "hot_key",                  "upload_variables",
    "menuObserveTrend",     "UPLOAD_MENU_DTM",             "group_select_OFFLINE",     "CALIBRATION_OFFLINE",
    "ADDITIONAL_FUNCTION_OFFLINE", "TRANSMITTER_INFO_OFFLINE", "MEN_SERVICE_OFFLINE", "USER_INFORMATION_OFFLINE",
    "__NDQ__connection_menu", "menu_Diagnosis",            "menu_Header",              "menu_Print_Online",
    "menu_Print_Offline",   "menu_Reset",                  "menu_Lock",                "menu_Simulation",
};

TEST(MenuRegistration, Adds28EmptyMenusInOrderAndLeavesBothListsAlone) {
  auto data_model = std::make_shared<server::DDDataModel>();
  auto model = platform::hostlib::make_model(data_model);
  data_model->InitMenus(model.component_model, model.command_list, model.relation_list);

  const auto& items = model.component_model->item_table->items;
  ASSERT_EQ(items.size(), std::size(registration_order));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& menu = dynamic_cast<const platform::hostlib::Menu&>(*items[i]->AsMenu());
    EXPECT_EQ(menu.name(), registration_order[i]);
    EXPECT_EQ(menu.kind(), host::kind_menu);
    EXPECT_FALSE(menu.label) << menu.name() << ": labels come only with ComputeMenuAttrs";
    EXPECT_EQ(menu.items, nullptr) << menu.name();
  }
  EXPECT_EQ(model.command_list->Count(), 0);
  EXPECT_EQ(model.relation_list->Count(), 0);
}

TEST(MenuRegistration, EachMenuIsOneNewMenuWithANewReferenceAddedAsItsGenericItem) {
  auto data_model = std::make_shared<server::DDDataModel>();
  auto model = platform::hostlib::make_model(data_model);
  RecordingScope scope;
  data_model->InitMenus(model.component_model, model.command_list, model.relation_list);
  const auto lines = recorder().lines();
  ASSERT_EQ(lines.size(), 28u * 7);
  EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 7), (std::vector<std::string>{
                                                                "Menu#1.new()",
                                                                "ItemRef#1.new()",
                                                                "ItemRef#1.Assign(text:\"CALIBRATION\", i32:2)",
                                                                "Menu#1.SetItemRef(obj:ItemRef#1)",
                                                                "Menu#1.AsItem()",
                                                                "ComponentModel#1.ItemTable()",
                                                                "ItemTable#1.Add(obj:Menu#1)",
                                                            }));
  EXPECT_EQ(lines.back(), "ItemTable#1.Add(obj:Menu#28)");
}

// KernelInformation's StdMenuEntry hands these names to the host, which then
// asks for their attributes; the status display's name is no menu, and asking
// for it leaves the host's object as it was.
TEST(MenuRegistration, MenusOfTheStandardMenuCommandsAreRegisteredExceptTheStatusDisplay) {
  auto data_model = std::make_shared<server::DDDataModel>();
  auto model = platform::hostlib::make_model(data_model);
  data_model->InitMenus(model.component_model, model.command_list, model.relation_list);
  const auto& table = *model.component_model->item_table;

  server::KernelInformation information;
  std::set<std::string> opened;
  for (std::int32_t id = 1; id <= 12; ++id) {
    const auto name = information.StdMenuEntry(id);
    if (name.empty() || name == "__NDQ__status_display") continue;
    EXPECT_NE(table.find(name, host::kind_menu), nullptr) << "id " << id << ": " << name;
    opened.insert(name);
  }
  EXPECT_EQ(opened, (std::set<std::string>{"UPLOAD_MENU_DTM", "menu_Print_Offline", "menu_Print_Online",
                                           "menuObserveTrend", "menu_Simulation", "__NDQ__connection_menu"}));

  EXPECT_EQ(information.StdMenuEntry(6), "__NDQ__status_display");
  EXPECT_EQ(table.find("__NDQ__status_display", host::kind_menu), nullptr);
  auto obj = host::create<host::IDDMenu>();
  obj->SetLabel("the host's own");
  data_model->ComputeMenuAttrs(model.kernel, model.component_model, "__NDQ__status_display", obj);
  EXPECT_EQ(obj->Label(), "the host's own");
  EXPECT_EQ(obj->Items(), nullptr);
}

TEST_F(MenuBuilding, ANameThatIsNoMenuNameLeavesTheObjectUntouched) {
  for (const std::string name : {"Root_menu", "root_menU", "ROOT_MENU", "root_menu ", " root_menu", "", "tag",
                                 "dynamic_variables", "DTMData", "sim_current"}) {
    auto obj = host::create<host::IDDMenu>();
    RecordingScope scope;
    EXPECT_EQ(build(name, obj), obj);
    EXPECT_TRUE(recorder().calls().empty()) << '"' << name << "\" made host calls";
  }
  EXPECT_TRUE(log().empty());
}

TEST_F(MenuBuilding, LabelsArePassedAsTheyStandAndSkippedWhereThereIsNone) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"menu_Print_Online", std::nullopt},
      {"menu_Print_Offline", std::nullopt},
      {"upload_variables", "       "},
      {"menu_Lock", "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO"},
      {"CALIBRATION", "CALIBRATION|049GRUNDABGLEICH"},
      {"hot_key", "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-"},
  };
  for (const auto& [name, label] : cases) {
    auto obj = host::create<host::IDDMenu>();
    obj->SetLabel("held before");
    build(name, obj);
    EXPECT_EQ(obj->Label(), label.value_or("held before")) << name;
  }
}

TEST_F(MenuBuilding, EveryBuildGivesTheObjectAFreshListAndNeverTouchesTheOldOne) {
  auto obj = registered("root_menu");
  auto old_list = host::create<host::IDDMenuItemList>();
  old_list->Add(host::create<host::IDDMenuItem>(), 0, 0);
  obj->SetItems(old_list);

  build("root_menu", obj);
  auto first = obj->Items();
  build("root_menu", obj);
  EXPECT_NE(obj->Items(), first);
  EXPECT_NE(obj->Items(), old_list);
  EXPECT_EQ(old_list->Count(), 1);
  EXPECT_EQ(first->Count(), 4);
  EXPECT_EQ(obj->Items()->Count(), 4) << "not eight";
}

TEST_F(MenuBuilding, RootMenuCallsInOrder) {
  build("root_menu");  // so that the kernel has built the array and collection already
  auto obj = registered("root_menu");
  RecordingScope scope;
  build("root_menu", obj);
  std::vector<std::string> expected = {
      R"(Menu#1.SetLabel(text:"Online|fr|Exploitation|de|Online|kt|onnrainn"))",
      "MenuItemList#1.new()",
      "Menu#1.SetItems(obj:MenuItemList#1)",
  };
  int n = 0;
  for (const char* sub_menu : {"matrix_parameters", "device_data", "hart_specific"}) {
    const std::string item = "MenuItem#" + std::to_string(++n), reference = "ItemRef#" + std::to_string(n);
    expected.insert(expected.end(), {
                                        item + ".new()",
                                        reference + ".new()",
                                        reference + ".Assign(text:\"" + sub_menu + "\", i32:2)",
                                        item + ".SetItemRef(obj:" + reference + ")",
                                        "Menu#1.Items()",
                                        "MenuItemList#1.Add(obj:" + item + ", i32:0, i32:0)",
                                    });
  }
  expected.insert(expected.end(), {
                                      "MenuItem#4.new()",
                                      "ItemRef#4.new()",
                                      R"(ItemRef#4.Assign(text:"dynamic_variables", i32:8))",
                                      "Kernel#1.LookupArray(obj:ItemRef#4)",
                                      "ItemArray#1.AsItem()",
                                      "ItemArray#1.AsArray()",
                                      "Kernel#1.ArrayElement(obj:ItemArray#1, i16:1)",
                                      "ItemCollection#1.AsCollection()",
                                      R"(Kernel#1.CollectionMember(obj:ItemCollection#1, text:"DIGITAL_VALUE"))",
                                      "Variable#1.ItemRef()",
                                      "ItemRef#5.Kind()",
                                      "MenuItem#4.SetItemRef(obj:ItemRef#5)",
                                      "MenuItem#4.SetQualifier(i32:0, bool:-1)",
                                      "Menu#1.Items()",
                                      "MenuItemList#1.Add(obj:MenuItem#4, i32:0, i32:0)",
                                  });
  EXPECT_EQ(recorder().lines(), expected);
  EXPECT_TRUE(log().empty());
}

// How a run-time entry ends up when the path it goes through is bent.
enum class Target { resolved, null_reference, no_reference_call };

struct RuntimeCase {
  const char* what;
  const char* menu;
  std::function<void(MenuModel::Content&)> bend;
  std::int32_t position;  // of the run-time entry
  Target target;
  Link expected_target;   // when resolved
  std::vector<std::string> messages;
};

const std::string nothing_1078 = R"(11\\0E\\0101\\OV0E0101.DDL:1078, 30: reference evaluates to Nothing)";
const std::string nothing_1037 = R"(11\\0E\\0101\\OV0E0101.DDL:1037, 15: reference evaluates to Nothing)";
const std::string kind_1091 =
    R"(11\\0E\\0101\\OV0E0101.DDL:1091, 30: reference must evaluate to variables, menus, edit displays, or methods )";
const std::string kind_1104 =
    R"(11\\0E\\0101\\OV0E0101.DDL:1104, 30: reference must evaluate to variables, menus, edit displays, or methods )";

void member_leads_to(MenuModel::Content& c, const std::string& member, Link link) {
  for (auto& [name, target] : c.var_collection_level_1)
    if (name == member) target = std::move(link);
}

TEST_F(MenuBuilding, RunTimeEntriesThatDoNotResolveAreLoggedAndStillAdded) {
  const RuntimeCase cases[] = {
      {"as delivered", "root_menu", [](auto&) {}, 3, Target::resolved,
       {"measured_parameter", host::kind_variable}, {}},
      {"missing element: logged twice", "root_menu", [](auto& c) { c.dynamic_variables.clear(); }, 3,
       Target::null_reference, {}, {nothing_1078, nothing_1078}},
      {"missing member: logged once", "root_menu", [](auto& c) { c.var_collection_level_1.clear(); }, 3,
       Target::null_reference, {}, {nothing_1078}},
      {"element is no collection", "root_menu",
       [](auto& c) { c.dynamic_variables = {{1, {"tag", host::kind_variable}}}; }, 3, Target::null_reference, {},
       {nothing_1078}},
      {"member is a command", "hot_key",
       [](auto& c) { member_leads_to(c, "PERCENT_RANGE", {"read_pv", host::kind_command}); }, 0,
       Target::null_reference, {}, {kind_1104}},
      {"member is a collection", "offline_root_menu",
       [](auto& c) { member_leads_to(c, "DIGITAL_VALUE", {"DTMData", host::kind_collection}); }, 3,
       Target::null_reference, {}, {kind_1091}},
      {"member is an array", "offline_root_menu",
       [](auto& c) { member_leads_to(c, "DIGITAL_VALUE", {"hart_var", host::kind_array}); }, 3,
       Target::null_reference, {}, {kind_1091}},
      {"member is a menu", "root_menu",
       [](auto& c) { member_leads_to(c, "DIGITAL_VALUE", {"hart_specific", host::kind_menu}); }, 3,
       Target::resolved, {"hart_specific", host::kind_menu}, {}},
      {"member is an edit display", "root_menu",
       [](auto& c) { member_leads_to(c, "DIGITAL_VALUE", {"an_edit_display", host::kind_edit_display}); }, 3,
       Target::resolved, {"an_edit_display", host::kind_edit_display}, {}},
      {"member is a method", "hot_key",
       [](auto& c) { member_leads_to(c, "PERCENT_RANGE", {"sim_current", host::kind_method}); }, 0,
       Target::resolved, {"sim_current", host::kind_method}, {}},
      {"element of hart_var missing: no reference call", "device_data", [](auto& c) { c.hart_var.clear(); }, 0,
       Target::no_reference_call, {}, {nothing_1037}},
      {"element of hart_var is not checked for its kind", "device_data",
       [](auto& c) { c.hart_var = {{0, {"read_pv", host::kind_command}}}; }, 0, Target::resolved,
       {"read_pv", host::kind_command}, {}},
  };
  // Every entry is added, resolved or not; the measured-value entry keeps
  // its qualifier either way.
  const std::map<std::string, std::pair<std::int32_t, std::vector<std::int32_t>>> entries_and_qualifiers = {
      {"root_menu", {4, {0}}}, {"offline_root_menu", {4, {0}}}, {"hot_key", {1, {}}}, {"device_data", {10, {}}}};

  std::set<std::string> menus_built;
  std::set<Target> targets_met;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    menus_built.insert(c.menu);
    targets_met.insert(c.target);
    data_model = std::make_shared<MenuModel>();
    model = platform::hostlib::make_model(data_model);
    c.bend(data_model->content);
    platform::hostlib::init_all(data_model, model);

    auto menu = build(c.menu);
    const auto& [count, qualifiers] = entries_and_qualifiers.at(c.menu);
    EXPECT_EQ(menu->Items()->Count(), count);
    auto& e = entry(menu, c.position);
    switch (c.target) {
      case Target::resolved:
        ASSERT_NE(e.ref, nullptr);
        EXPECT_EQ(e.ref->Name(), c.expected_target.name);
        EXPECT_EQ(e.ref->Kind(), c.expected_target.kind);
        break;
      case Target::null_reference:
        EXPECT_TRUE(e.ref_set);
        EXPECT_EQ(e.ref, nullptr);
        break;
      case Target::no_reference_call: EXPECT_FALSE(e.ref_set); break;
    }
    EXPECT_EQ(e.Qualifiers(), qualifiers);
    EXPECT_EQ(log(), c.messages);
  }
  // Each menu with its entry count is built by some case, and each way an
  // entry's target ends is met.
  EXPECT_EQ(menus_built.size(), entries_and_qualifiers.size());
  EXPECT_EQ(targets_met.size(), 3u) << "resolved, null reference, no reference call";
}

// The member entries of the connection menu are not checked: a member that
// is not there fails the host call that follows it, which ends the build;
// what was added before stays.
TEST_F(MenuBuilding, MissingConnectionMembersFailTheBuildAndLogNothing) {
  const std::pair<const char*, std::int32_t> cases[] = {{"TAG", 0}, {"ADDRESSNr", 1}};
  for (const auto& [missing, added_before] : cases) {
    SCOPED_TRACE(missing);
    data_model = std::make_shared<MenuModel>();
    model = platform::hostlib::make_model(data_model);
    std::erase_if(data_model->content.DTMData, [&](const auto& m) { return m.member == missing; });
    platform::hostlib::init_all(data_model, model);

    auto obj = registered("__NDQ__connection_menu");
    EXPECT_THROW(build("__NDQ__connection_menu", obj), host::Error);
    EXPECT_EQ(obj->Items()->Count(), added_before);
    EXPECT_TRUE(log().empty());
  }
}

TEST_F(MenuBuilding, ConnectionMembersResolveWithoutAKindCheck) {
  data_model->content.DTMData[1].target = {"read_pv", host::kind_command};
  auto menu = build("__NDQ__connection_menu");
  ASSERT_EQ(menu->Items()->Count(), 5);
  EXPECT_EQ(entry(menu, 0).ref->Name(), "tag");
  EXPECT_EQ(entry(menu, 1).ref->Name(), "read_pv");
  EXPECT_EQ(entry(menu, 1).Qualifiers(), std::vector<std::int32_t>{1});
  EXPECT_TRUE(log().empty());
}

}  // namespace
// clang-format on
