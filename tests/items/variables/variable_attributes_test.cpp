// Attributes of single variables where the catalogue has its particular
// cases: entry orders, limits and their value kinds, texts that keep their
// blanks, descriptors, handling.
#include "items/variables/code_tables.h"
#include "items/variables/variable_helps.h"
#include "tests/items/variables/variable_fixture.h"

namespace variables_test {
namespace {

using VariableAttributes = RegisteredModel;

TEST_F(VariableAttributes, EntriesComeInCatalogueOrderNotAscending) {
  struct Case {
    const char* variable;
    std::vector<std::int32_t> values;
    std::int32_t highest;
  };
  const Case cases[] = {
      {"burst_mode_select", {1, 0}, 1},
      {"burst_command_number", {1, 2, 3}, 3},
      {"device_type", {14}, 14},
      {"manufacturer_id", {17}, 17},
      {"pressure_unit", {8, 7, 11, 200, 12, 237, 4, 201, 1, 3, 6, 9, 10, 202, 14, 203, 13, 5, 2}, 237},
      {"pressure_unit_edit", {8, 7, 11, 200, 12, 237, 4, 201, 1, 3, 6, 9, 10, 202, 14, 203, 13, 5, 2}, 237},
      {"temperature_units", {32, 33, 35}, 35},
      {"nul_unit", {250}, 250},
      {"alarm_selection_code_1", {0, 1, 2}, 2},
      {"__NDQ__RefreshOnConnect", {1, 0}, 1},
      {"__NDQ__InterfaceVersion", {252, 0, 1}, 252},
      {"__NDQ__StaticAvailTime", {0, 120, 300, 600, 1200, 1800, 3600}, 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    auto variable = build(c.variable);
    EXPECT_EQ(entry_values(variable), c.values);
    EXPECT_EQ(spec_state(variable).highest_enum_value, c.highest);
  }
}

TEST_F(VariableAttributes, EntryTextsKeepTheirBlanksAndSections) {
  struct Case {
    const char* variable;
    std::int32_t value;
    const char* description;
  };
  const Case cases[] = {
      {"switch_sim", 1, "ON |049EIN"},
      {"current_low_limit", 0, "OFF|049AUS"},
      {"alarm_selection_code_1", 2, "CONTINUE  |049WEITERMESSEN"},
      {"__NDQ__RefreshOnConnect", 0, "No Refresh|de|keine Aktualisierung "},
      {"nul_unit", 250, ""},
      {"manufacturer_id", 17, "Orvatek|kt|.b.Orvatek.e."},
      {"operating_mode_code", 0, "Normal|fr|Normal|kt|no-maru"},
      {"burst_command_number", 2, "% range/current|fr|% échelle & courant|de|% Meßspanne/Strom|kt|% rennzi/dennryuu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    auto entry = spec_state(build(c.variable)).enum_value(c.value);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Description(), c.description);
    EXPECT_EQ(entry->Help(), "");
  }
  // The maker is named alike in both places.
  EXPECT_EQ(spec_state(build("manufacturer_id")).enum_value(17)->Description(),
            spec_state(build("company_identification_code")).enum_value(17)->Description());
}

TEST_F(VariableAttributes, LimitsArePassedInTheirOwnValueKinds) {
  struct Case {
    const char* variable;
    std::vector<host::Value> minimum, maximum;
  };
  using V = host::Value;
  const Case cases[] = {
      {"request_preambles", {V(std::int16_t{2})}, {V(std::int16_t{20})}},
      {"universal_revision", {}, {V(std::int16_t{253})}},
      {"transmitter_revision", {}, {V(std::int16_t{253})}},
      {"software_revision", {}, {V(std::int16_t{253})}},
      {"hardware_revision", {}, {}},
      {"device_id", {}, {}},
      {"response_preambles", {}, {}},
      {"polling_address", {}, {V(std::int16_t{15})}},
      {"format", {V(std::int16_t{0})}, {V(std::int16_t{4})}},
      {"simulation_current", {V(3.6)}, {V(std::int16_t{22})}},
      {"sensor_table_value", {V(std::int16_t{0})}, {V(std::int32_t{65535})}},
      {"security_locking", {V(std::int16_t{0})}, {V(std::int16_t{9990})}},
      {"security_locking_BACKUP", {}, {}},
  };
  auto values = [](const platform::hostlib::ValueList& list) {
    std::vector<host::Value> out;
    for (const auto& [index, value] : list.entries) {
      EXPECT_EQ(index, 0);
      out.push_back(value);
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    auto variable = build(c.variable);
    const auto& type_desc = spec_state(variable);
    EXPECT_EQ(values(type_desc.min_list()), c.minimum);
    EXPECT_EQ(values(type_desc.max_list()), c.maximum);
  }
}

TEST_F(VariableAttributes, OwnFormatsFollowTheDefaultAndWin) {
  struct Case {
    const char* variable;
    const char* display;
    const char* edit;
    const char* unit;  // nullptr: none set
  };
  const Case cases[] = {
      {"percent_range", "6.1f", "%G", "%"},
      {"pressure_damping", ".1f", ".1f", "s"},
      {"output_current", "5.2f", "%G", "mA"},
      {"final_assembly_number", "6u", "6u", nullptr},
      {"sensor_serial_number_matrix", "10u", "%G", nullptr},
      {"security_locking_BACKUP", "%G", "%G", nullptr},
      {"device_id", "%G", "%G", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    auto variable = build(c.variable);
    EXPECT_EQ(spec_state(variable).display_format, c.display);
    EXPECT_EQ(spec_state(variable).edit_format, c.edit);
    EXPECT_EQ(state(variable).constant_unit, c.unit ? std::optional<std::string>(c.unit) : std::nullopt);
  }
}

TEST_F(VariableAttributes, HandlingOfSingleVariables) {
  struct Case {
    const char* variable;
    bool set, read, write;
  };
  const Case cases[] = {
      {"polling_address", true, false, true}, {"tag", true, true, true},           {"message", false, false, false},
      {"descriptor", false, false, false},    {"date", false, false, false},       {"comm_status", false, false, false},
      {"response_code", false, false, false}, {"units_code", false, false, false}, {"device_status", true, true, false},
      {"user_text", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    auto variable = build(c.variable);
    const auto& v = state(variable);
    EXPECT_EQ(v.handling_set, c.set);
    EXPECT_EQ(v.handling->flags[host::handling_read], c.read);
    EXPECT_EQ(v.handling->flags[host::handling_write], c.write);
  }
}

TEST_F(VariableAttributes, FloatsReplaceAPreparedDescriptorOthersKeepIt) {
  for (const std::string name : {"measured_parameter", "hardware_revision", "units_code", "tag", "date"}) {
    SCOPED_TRACE(name);
    auto variable = host::create<host::IDDVariable>();
    auto prepared = variable->TypeSpec();
    data_model->ComputeVarAttrs(model.kernel, model.component_model, name, variable);
    const bool is_float = variable->TypeSpec()->TypeCode() == host::type_float;
    EXPECT_EQ(variable->TypeSpec() != prepared, is_float);
    EXPECT_EQ(is_float, name == "measured_parameter");
  }
}

TEST_F(VariableAttributes, StatusBitsCarryTheirStatusAndOutputClasses) {
  auto flags_of = [](const Ptr<host::IDDBitEnumValue>& entry) {
    return dynamic_cast<platform::hostlib::StatusClass&>(*entry->StatusClass()).on_indices();
  };
  auto device_status_variable = build("device_status");
  const auto& device_status = spec_state(device_status_variable).bit_enum_values;
  ASSERT_EQ(device_status.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(device_status[i].first, 1 << i) << "ascending bits";
  struct Output {
    std::int32_t code;
    bool flag0, flag1;
  };
  const Output outputs[] = {{0, false, true}, {0, false, true}, {2, false, true}, {2, true, false}};
  for (std::size_t i = 0; i < 8; ++i) {
    auto list = device_status[i].second->StatusClass()->OutputClasses();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), i < 4 ? 1 : 0) << i;
    if (i >= 4) continue;
    EXPECT_EQ(list->Item(0)->Output(), outputs[i].code);
    EXPECT_EQ(list->Item(0)->Flag(0), outputs[i].flag0);
    EXPECT_EQ(list->Item(0)->Flag(1), outputs[i].flag1);
  }
  EXPECT_EQ(flags_of(device_status[4].second), std::vector<std::int32_t>{13});
  EXPECT_EQ(flags_of(device_status[6].second), (std::vector<std::int32_t>{5, 15}));

  auto comm_variable = build("comm_status");
  const auto& comm = spec_state(comm_variable).bit_enum_values;
  ASSERT_EQ(comm.size(), 5u);
  for (const auto& [bit, entry] : comm) EXPECT_EQ(flags_of(entry), (std::vector<std::int32_t>{0, 9})) << bit;

  auto status_1_variable = build("xmtr_specific_status_1");
  const auto& status_1 = spec_state(status_1_variable).bit_enum_values;
  ASSERT_EQ(status_1.size(), 8u);
  int empty = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(status_1[i].first, 0x80 >> i) << "descending bits";
    empty += status_1[i].second->Description().empty();
    EXPECT_EQ(flags_of(status_1[i].second), std::vector<std::int32_t>{i < 6 ? 15 : 0});
  }
  EXPECT_EQ(empty, 6);
  EXPECT_EQ(spec_state(build("xmtr_specific_status_0")).bit_enum_values.front().second->Description(),
            "INITIALIZATION       PLEASE WAIT          WARNING NO. 103");
}

TEST_F(VariableAttributes, LabelsAndHelpsArriveAsOneJoinedText) {
  EXPECT_EQ(*state(build("descriptor")).label, "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu");
  EXPECT_EQ(*state(build("lower_range_value")).label, "SET  4 mA VALUE|049SETZE  4 mA WERT");
  EXPECT_FALSE(state(build("comm_status")).label.has_value());
  EXPECT_TRUE(state(build("comm_status")).help.has_value());

  const auto response_help = *state(build("response_code")).help;
  EXPECT_NE(response_help.find("|fr|"), std::string::npos);
  EXPECT_NE(response_help.find("|de|"), std::string::npos);
  EXPECT_EQ(response_help.find("|kt|"), std::string::npos);

  const auto refresh_help = *state(build("__NDQ__RefreshOnConnect")).help;
  EXPECT_NE(refresh_help.find("from the device.|de|Legt das Verhalten"), std::string::npos);
  EXPECT_EQ(std::ranges::count(refresh_help, '\n'), 4);
}

// The French and German sections of the write-protect help are stored in two
// pieces each; the host receives them joined without any inserted character.
TEST_F(VariableAttributes, LongHelpJoinsItsStoredPieces) {
  const auto& stored = items::variables::helps::write_protect;
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; i < stored.piece_count(); ++i) pieces.push_back(stored.piece(i));
  auto pieces_after = [&](std::string_view tag) {
    auto it = std::ranges::find(pieces, tag);
    int n = 0;
    for (++it; it != pieces.end() && !it->starts_with("|"); ++it) ++n;
    return n;
  };
  EXPECT_EQ(pieces_after(text::fr), 2);
  EXPECT_EQ(pieces_after(text::de), 2);

  const auto help = *state(build("write_protect")).help;
  std::string joined;
  for (auto p : pieces) joined += p;
  EXPECT_EQ(help, joined);
  EXPECT_TRUE(help.starts_with("Write Protect Mode- Indicates whether variables can be written to the Field Device"));
  EXPECT_NE(help.find(" ou non. Selon l'instrument"), std::string::npos);
  EXPECT_NE(help.find(" oder nicht. Je nach Feldgerät"), std::string::npos);
}

TEST_F(VariableAttributes, BuildingAgainClearsClassAndHandlingButAppendsEntries) {
  auto variable = registered("burst_mode_select");
  variable->Class()->SetFlag(3, true);
  variable->SetHandling(host::handling_read, true);
  data_model->ComputeVarAttrs(model.kernel, model.component_model, "burst_mode_select", variable);
  data_model->ComputeVarAttrs(model.kernel, model.component_model, "burst_mode_select", variable);
  EXPECT_EQ(state(variable).item_class->on_indices(), std::vector<std::int32_t>{7});
  EXPECT_FALSE(state(variable).handling->flags[host::handling_read]);
  EXPECT_TRUE(state(variable).handling->flags[host::handling_write]);
  EXPECT_EQ(entry_values(variable), (std::vector<std::int32_t>{1, 0, 1, 0}));
}

}  // namespace
}  // namespace variables_test
