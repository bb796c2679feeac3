// The whole menu tree against the server's own catalogues: every menu built
// through ComputeMenuAttrs on the object the host registered, every entry
// looked at.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/model.h"
#include "server/dd_data_model.h"

namespace {

using host::Ptr;

struct ExpectedMenu {
  const char* name;
  std::optional<std::string_view> label;  // none: never set
  std::int32_t entries;
};

// clang-format off
const ExpectedMenu expected_menus[] = {
    {"CALIBRATION",                 "CALIBRATION|049GRUNDABGLEICH",                  10},
    {"ADDITIONAL_FUNCTION",         "ADDITIONAL FUNCT.|049ZUSATZ FUNKTIONEN",        8},
    {"TRANSMITTER_INFO",            "TRANSMITTER INFO|049TRANSMITTER INFO",          6},
    {"MEN_SERVICE",                 "SERVICE|049SERVICE",                            2},
    {"USER_INFORMATION",            "USER INFORMATION|049BENUTZER INFORMAT.",        5},
    {"matrix_parameters",           "MATRIX PARAMETERS|049MATRIX PARAMETER",         5},
    {"device_data",                 "DEVICE DATA|049GERAETE DATEN",                  10},
    {"hart_specific",               "HART OUTPUT|049HART OUTPUT",                    4},
    {"root_menu",                   "Online|fr|Exploitation|de|Online|kt|onnrainn",  4},
    {"offline_root_menu",           "OFFLINE",                                       4},
    {"hot_key",                     "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", 1},
    {"upload_variables",            "       ",                                       13},
    {"menuObserveTrend",            "Observe",                                       3},
    {"UPLOAD_MENU_DTM",             "UPLOAD_MENU_DTM",                               34},
    {"group_select_OFFLINE",        "MATRIX PARAMETERS|049MATRIX PARAMETER",         5},
    {"CALIBRATION_OFFLINE",         "CALIBRATION|049GRUNDABGLEICH",                  7},
    {"ADDITIONAL_FUNCTION_OFFLINE", "ADDITIONAL FUNCT.|049ZUSATZ FUNKTIONEN",        5},
    {"TRANSMITTER_INFO_OFFLINE",    "TRANSMITTER INFO|049TRANSMITTER INFO",          5},
    {"MEN_SERVICE_OFFLINE",         "SERVICE|049SERVICE",                            2},
    {"USER_INFORMATION_OFFLINE",    "USER INFORMATION|049BENUTZER INFORMAT.",        5},
    {"__NDQ__connection_menu",      "Communication|de|Kommunikation",                5},
    {"menu_Diagnosis",              "Diagnosis",                                     4},
    {"menu_Header",                 "Header",                                        7},
    {"menu_Print_Online",           std::nullopt,                                    2},
    {"menu_Print_Offline",          std::nullopt,                                    2},
    {"menu_Reset",                  "Reset",                                         1},
    {"menu_Lock",                   "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", 1},
    {"menu_Simulation",             "Simulation",                                    1},
};
// clang-format on

// (menu, position) of the six entries found through the kernel, and the
// variable each stands for with the server's own arrays and collections.
const std::map<std::pair<std::string, std::int32_t>, std::string> runtime_entries = {
    {{"root_menu", 3}, "measured_parameter"}, {{"offline_root_menu", 3}, "measured_parameter"},
    {{"hot_key", 0}, "percent_range"},        {{"device_data", 0}, "tag"},
    {{"__NDQ__connection_menu", 0}, "tag"},   {{"__NDQ__connection_menu", 1}, "polling_address"},
};

// Every (menu, position, code) that carries a qualifier.
const std::set<std::tuple<std::string, std::int32_t, std::int32_t>> qualified_entries = {
    {"root_menu", 3, 0},
    {"offline_root_menu", 3, 0},
    {"UPLOAD_MENU_DTM", 1, 1},
    {"UPLOAD_MENU_DTM", 3, 1},
    {"UPLOAD_MENU_DTM", 9, 1},
    {"UPLOAD_MENU_DTM", 11, 1},
    {"UPLOAD_MENU_DTM", 15, 1},
    {"UPLOAD_MENU_DTM", 19, 1},
    {"UPLOAD_MENU_DTM", 20, 1},
    {"CALIBRATION_OFFLINE", 4, 1},
    {"TRANSMITTER_INFO_OFFLINE", 1, 1},
    {"TRANSMITTER_INFO_OFFLINE", 3, 1},
    {"TRANSMITTER_INFO_OFFLINE", 4, 1},
    {"__NDQ__connection_menu", 1, 1},
};

// One entry as the host sees it after the build.
struct SeenEntry {
  std::string menu;
  std::int32_t position;
  bool runtime;
  std::string name;  // empty when the entry has no reference
  std::int32_t kind;
  std::vector<std::int32_t> qualifiers;
};

class MenuTree : public ::testing::Test {
 protected:
  void SetUp() override { platform::hostlib::init_all(data_model, model); }

  bool registered(const std::string& name, std::int32_t kind) const {
    return model.component_model->item_table->find(name, kind) != nullptr;
  }

  // Builds every registered menu on its own object, in registration order.
  std::vector<SeenEntry> walk() {
    std::vector<SeenEntry> seen;
    std::size_t menus = 0;
    for (const auto& item : model.component_model->item_table->items) {
      if (item->ItemRef()->Kind() != host::kind_menu) continue;
      if (menus == std::size(expected_menus)) {
        ADD_FAILURE() << "more menus registered than expected";
        break;
      }
      const auto& expected = expected_menus[menus++];
      const std::string name = item->ItemRef()->Name();
      auto obj = item->AsMenu();
      EXPECT_EQ(name, expected.name);
      data_model->ComputeMenuAttrs(model.kernel, model.component_model, name, obj);

      const auto& menu = dynamic_cast<const platform::hostlib::Menu&>(*obj);
      EXPECT_EQ(menu.label, expected.label ? std::optional<std::string>(*expected.label) : std::nullopt) << name;
      EXPECT_EQ(menu.items->Count(), expected.entries) << name;
      for (std::int32_t i = 0; i < menu.items->Count(); ++i) {
        const auto& e = dynamic_cast<const platform::hostlib::MenuItem&>(*menu.items->Item(i));
        seen.push_back({name, i, runtime_entries.count({name, i}) > 0, e.ref ? e.ref->Name() : "",
                        e.ref ? e.ref->Kind() : -1, e.Qualifiers()});
      }
    }
    EXPECT_EQ(menus, std::size(expected_menus));
    return seen;
  }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

TEST_F(MenuTree, EveryMenuHasItsLabelEntriesQualifiersAndRunTimeTargets) {
  const auto seen = walk();
  ASSERT_EQ(seen.size(), 161u);
  EXPECT_TRUE(model.component_model->error_log->messages.empty());

  std::set<std::string> static_variables;
  std::set<std::tuple<std::string, std::int32_t, std::int32_t>> qualified;
  std::set<std::string> with_security_locking;
  std::size_t runtime_seen = 0;
  for (const auto& e : seen) {
    for (auto code : e.qualifiers) qualified.insert({e.menu, e.position, code});
    if (e.runtime) {
      ++runtime_seen;
      EXPECT_EQ(e.name, runtime_entries.at({e.menu, e.position})) << e.menu << " #" << e.position;
      EXPECT_EQ(e.kind, host::kind_variable) << e.menu << " #" << e.position;
      continue;
    }
    EXPECT_TRUE(e.kind == host::kind_variable || e.kind == host::kind_menu || e.kind == host::kind_method)
        << e.menu << " #" << e.position << " " << e.name << " has kind " << e.kind;
    if (e.kind == host::kind_variable) static_variables.insert(e.name);
    if (e.name == "security_locking") with_security_locking.insert(e.menu);
  }
  EXPECT_EQ(runtime_seen, runtime_entries.size());
  EXPECT_EQ(static_variables.size(), 46u);
  EXPECT_EQ(qualified, qualified_entries);
  EXPECT_EQ(with_security_locking, (std::set<std::string>{"MEN_SERVICE", "MEN_SERVICE_OFFLINE", "UPLOAD_MENU_DTM",
                                                          "menu_Header", "menu_Lock"}));

  // The two roots differ in their labels only.
  auto entries_of = [&](const std::string& menu) {
    std::vector<std::tuple<std::string, std::int32_t, std::vector<std::int32_t>>> out;
    for (const auto& e : seen)
      if (e.menu == menu) out.emplace_back(e.name, e.kind, e.qualifiers);
    return out;
  };
  EXPECT_EQ(entries_of("root_menu"), entries_of("offline_root_menu"));
}

TEST_F(MenuTree, EveryStaticEntryNamesARegisteredItemOfItsKind) {
  std::size_t checked = 0;
  for (const auto& e : walk()) {
    if (e.runtime) continue;
    EXPECT_TRUE(registered(e.name, e.kind))
        << e.menu << " #" << e.position << ": " << e.name << " (kind " << e.kind << ") is not registered";
    ++checked;
  }
  EXPECT_EQ(checked, 161u - runtime_entries.size());
}

}  // namespace
