// The standard HART code tables as the host receives them.
#include <map>
#include <set>

#include "items/variables/code_tables.h"
#include "tests/items/variables/variable_fixture.h"

namespace variables_test {
namespace {

using CodeTables = RegisteredModel;

struct Entry {
  const char* table;
  std::int32_t value;
  const char* description;
  const char* help;  // nullptr: not checked
};

// Texts that the HART tables and the device's own description fix.
const Entry fixed_entries[] = {
    {"units_code", 1, "inH2O|fr|po H2O|de|inH2O|kt|.b.inH2O.e.",
     "Inches of Water at 68 Degrees Fahrenheit|fr|Pouces d'eau à 20°C (68°F)|de|Inch Wassersäule bei 20°C "
     "(68°F)|kt|innti suityuu .b.at 68 deg .e.fwa-rennhaito"},
    {"units_code", 7, "bar|kt|.b.bar.e.", "Bars|fr|Bars|de|bar|kt|ba-ru"},
    {"units_code", 32, "degC|fr|°C|de|°C|kt|.b.degC.e.", nullptr},
    {"units_code", 38, "Hz|kt|.b.Hz.e.", "Hertz|fr|Hertz|kt|herutu"},
    {"units_code", 39, "mA|kt|.b.mA.e.", nullptr},
    {"units_code", 57, "%|kt|%", nullptr},
    {"units_code", 237, "MPa|kt|.b.MPa.e.", nullptr},
    {"units_code", 250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {"units_code", 253, "Spcl|fr|Spécial|de|Sonder|kt|supesyaru", ""},
    {"company_identification_code", 1, "Acromag|kt|.b.Acromag.e.", ""},
    {"company_identification_code", 2, "Allen Bradley|kt|.b.Allen Bradley.e.", ""},
    {"company_identification_code", 17, "Orvatek|kt|.b.Orvatek.e.", ""},
    {"company_identification_code", 38, "Rosemount|kt|ro-zumaunnto", ""},
    {"company_identification_code", 74, "EMCO|kt|.b.EMCO.e.", ""},
    {"company_identification_code", 100, "Oval|kt|o-baru", ""},
    {"company_identification_code", 251, "None|fr|Néant|de|Kein|kt|nasi", ""},
    {"unique_device_type_code", 0, "ASCII Term|fr|Term ASCII|kt|.b.ASCII Term.e.", ""},
    {"unique_device_type_code", 254, "Expansion|fr|Expansion|de|Expansion|kt|kakutyou", ""},
    {"rosemount_model_code", 15, "3051C LP|fr|3051C Faible consom|de|3051C Low Power|kt|3051.b.C .e.ro-pawa-", ""},
    {"transfer_function_code", 0, "Linear|fr|Linéaire|de|Linear|kt|rinia", "Linear|fr|Linéaire|kt|rinia"},
    {"material_code", 10, "PTFE|de|PTFE|kt|.b.PTFE.e.", "PTFE(Teflon)|fr|PTFE(téflon)|kt|.b.PTFE(.e.tehuronn)"},
    {"alarm_selection_code", 0, "Hi|fr|Haut|de|Hoch", "High|fr|Haut|de|Hoch|kt|hai"},
    {"alarm_selection_code", 1, "Lo|fr|Bas|de|Tief", "Low|fr|Bas|de|Tief|kt|ro-"},
    {"write_protect_code", 1, "Yes|fr|Oui|de|Ja|kt|.b.Yes.e.",
     "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomikinnsi desu"},
    {"physical_signaling_codes", 2, "RS-485|fr|RS 485|kt|.b.RS-485.e.", ""},
    {"flag_assignment", 4,
     "Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi debaisu", ""},
    {"analog_output_numbers_code", 4, "AO4|fr|Sortie ana 4|de|Analogausgang 4|kt|.b.AO4.e.",
     "Analog Output 4|fr|Sortie analogique 4|de|Analogausgang 4|kt|anarogusyuturyoku 4"},
};

TEST_F(CodeTables, EntriesCarryTheirTextsExactly) {
  for (const auto& e : fixed_entries) {
    SCOPED_TRACE(std::string(e.table) + " " + std::to_string(e.value));
    auto entry = spec_state(build(e.table)).enum_value(e.value);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Description(), e.description);
    if (e.help) {
      EXPECT_EQ(entry->Help(), e.help);
    }
  }
}

TEST_F(CodeTables, TablesHoldTheirCodesAscendingWithTheirHighestValueAndClass) {
  struct Table {
    const char* name;
    std::size_t entries;
    std::int32_t highest;
    int class_flag;
  };
  const Table tables[] = {
      {"unique_device_type_code", 3, 254, 7},         {"rosemount_model_code", 16, 20, 12},
      {"rosemount_analytical_model_code", 4, 11, 12}, {"kayray_model_code", 3, 15, 12},
      {"micro_motion_model_code", 2, 21, 12},         {"units_code", 132, 253, 12},
      {"transfer_function_code", 12, 253, 12},        {"material_code", 33, 253, 12},
      {"alarm_selection_code", 7, 253, 12},           {"write_protect_code", 6, 253, 12},
      {"company_identification_code", 79, 253, 12},   {"burst_mode_control_code", 6, 253, 12},
      {"physical_signaling_codes", 3, 2, 12},         {"flag_assignment", 3, 4, 12},
      {"analog_output_numbers_code", 4, 4, 12},
  };
  // The catalogue's own tables, by name: each is checked here, with as
  // many entries as the server builds.
  namespace tables_of = items::variables::code_tables;
  const std::map<std::string, std::size_t> catalogue = {
      {"unique_device_type_code", tables_of::unique_device_type_code.size()},
      {"rosemount_model_code", tables_of::rosemount_model_code.size()},
      {"rosemount_analytical_model_code", tables_of::rosemount_analytical_model_code.size()},
      {"kayray_model_code", tables_of::kayray_model_code.size()},
      {"micro_motion_model_code", tables_of::micro_motion_model_code.size()},
      {"units_code", tables_of::units_code.size()},
      {"transfer_function_code", tables_of::transfer_function_code.size()},
      {"material_code", tables_of::material_code.size()},
      {"alarm_selection_code", tables_of::alarm_selection_code.size()},
      {"write_protect_code", tables_of::write_protect_code.size()},
      {"company_identification_code", tables_of::company_identification_code.size()},
      {"burst_mode_control_code", tables_of::burst_mode_control_code.size()},
      {"physical_signaling_codes", tables_of::physical_signaling_codes.size()},
      {"flag_assignment", tables_of::flag_assignment.size()},
      {"analog_output_numbers_code", tables_of::analog_output_numbers_code.size()},
  };
  std::set<std::string> checked;
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    checked.insert(t.name);
    auto variable = build(t.name);
    auto values = entry_values(variable);
    EXPECT_EQ(values.size(), t.entries);
    ASSERT_EQ(catalogue.count(t.name), 1u);
    EXPECT_EQ(values.size(), catalogue.at(t.name));
    EXPECT_TRUE(std::ranges::is_sorted(values));
    EXPECT_EQ(spec_state(variable).highest_enum_value, t.highest);
    EXPECT_EQ(state(variable).item_class->on_indices(), std::vector<std::int32_t>{t.class_flag});
    EXPECT_FALSE(state(variable).label.has_value());
    EXPECT_FALSE(state(variable).help.has_value());
    EXPECT_FALSE(state(variable).handling_set);
  }
  EXPECT_EQ(checked.size(), catalogue.size());
}

TEST_F(CodeTables, UnitAndManufacturerCodesHaveTheirGaps) {
  auto units = build("units_code");
  for (std::int32_t missing : {66, 69, 89, 114, 119, 121, 129, 139, 149, 154, 159, 161, 234, 240, 249, 254})
    EXPECT_EQ(spec_state(units).enum_value(missing), nullptr) << missing;
  EXPECT_EQ(units->TypeSpec()->EnumValue(66), nullptr);

  auto companies = entry_values(build("company_identification_code"));
  const std::vector<std::int32_t> tail(companies.end() - 6, companies.end());
  EXPECT_EQ(tail, (std::vector<std::int32_t>{74, 100, 250, 251, 252, 253}));
}

// Every unit names itself in words in every language (but Hertz in German),
// every symbol appears as written in the Japanese section, and the reserved
// codes have no help.
TEST_F(CodeTables, EveryUnitHasItsSymbolAndItsNameInEachLanguage) {
  int visited = 0, with_local_symbols = 0;
  for (const auto& e : items::variables::code_tables::units_code) {
    SCOPED_TRACE(e.value);
    ++visited;
    const auto description = e.description.str(), help = e.help.str();
    ASSERT_NE(description.find("|kt|"), std::string::npos);
    with_local_symbols +=
        description.find("|fr|") != std::string::npos || description.find("|de|") != std::string::npos;
    if (e.value >= 250) {
      EXPECT_TRUE(help.empty());
      continue;
    }
    const auto symbol = description.substr(0, description.find('|'));
    if (symbol != "%") {
      EXPECT_NE(description.find("|kt|.b." + symbol + ".e."), std::string::npos);
    }
    EXPECT_NE(help.find("|fr|"), std::string::npos);
    EXPECT_EQ(help.find("|de|") == std::string::npos, e.value == 38);
    EXPECT_NE(help.find("|kt|"), std::string::npos);
  }
  EXPECT_EQ(visited, 132);
  EXPECT_GT(with_local_symbols, 132 / 2) << "most units show a French or German symbol";
}

TEST_F(CodeTables, FifteenManufacturersAreTransliterated) {
  int visited = 0, transliterated = 0;
  for (const auto& e : items::variables::code_tables::company_identification_code) {
    ++visited;
    if (e.value >= 250) continue;
    const auto description = e.description.str();
    const auto name = description.substr(0, description.find('|'));
    EXPECT_TRUE(e.help.empty());
    transliterated += description != name + "|kt|.b." + name + ".e.";
  }
  EXPECT_EQ(visited, 79);
  EXPECT_EQ(transliterated, 15);
}

}  // namespace
}  // namespace variables_test
