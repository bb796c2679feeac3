// Attributes that a variable reads from other items while it is built: the
// kernel resolves them against the values the host holds at that moment.
#include "items/variables/code_tables.h"
#include "tests/items/variables/variable_fixture.h"

namespace variables_test {
namespace {

using RuntimeAttributes = RegisteredModel;

TEST_F(RuntimeAttributes, MeasuredValueFormatFollowsTheFormatVariable) {
  struct Case {
    host::Value format;
    const char* display;
  };
  const Case cases[] = {
      {host::Value(), "6.0f"},  // no value yet compares equal to 0
      {host::Value(std::int16_t{0}), "6.0f"},
      {host::Value(std::uint8_t{1}), "7.1f"},
      {host::Value(std::int16_t{2}), "7.2f"},
      {host::Value(std::int32_t{3}), "7.3f"},
      {host::Value(std::uint8_t{4}), "7.4f"},
      {host::Value(std::uint8_t{5}), "6.0f"},
      {host::Value(std::int16_t{-1}), "6.0f"},
      {host::Value(2.0), "7.2f"},
      {host::Value(2.5), "6.0f"},
      {host::Value("4"), "6.0f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.describe());
    hold("format", c.format);
    auto variable = build("measured_parameter");
    EXPECT_EQ(spec_state(variable).display_format, c.display);
    EXPECT_EQ(spec_state(variable).edit_format, "%G");
  }
}

TEST_F(RuntimeAttributes, SensorTableValueIsWritableOnlyWhileUnlocked) {
  struct Case {
    host::Value lock;
    bool writable;
  };
  const Case cases[] = {
      {host::Value(), false},      {host::Value(std::int16_t{593}), true},  {host::Value(std::int32_t{593}), true},
      {host::Value(593.0), true},  {host::Value(std::int16_t{592}), false}, {host::Value(std::int16_t{0}), false},
      {host::Value("593"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock.describe());
    hold("security_locking", c.lock);
    auto variable = build("sensor_table_value");
    const auto& handling = state(variable).handling->flags;
    EXPECT_TRUE(handling[host::handling_read]);
    EXPECT_EQ(handling[host::handling_write], c.writable);
    // The post-edit action still follows the handling.
    ASSERT_NE(state(variable).post_edit_actions, nullptr);
    EXPECT_EQ(state(variable).post_edit_actions->Item(0)->Name(), "post_edit_28");
  }
}

TEST_F(RuntimeAttributes, SameObjectFollowsTheLockAcrossBuilds) {
  auto variable = registered("sensor_table_value");
  hold("security_locking", host::Value(std::int16_t{593}));
  data_model->ComputeVarAttrs(model.kernel, model.component_model, "sensor_table_value", variable);
  EXPECT_TRUE(state(variable).handling->flags[host::handling_write]);
  hold("security_locking", host::Value(std::int16_t{1}));
  data_model->ComputeVarAttrs(model.kernel, model.component_model, "sensor_table_value", variable);
  EXPECT_FALSE(state(variable).handling->flags[host::handling_write]);
}

struct Copy {
  const char* variable;
  const char* source;
  std::vector<std::int32_t> values;
  std::int32_t highest;
};

TEST_F(RuntimeAttributes, DescriptionsAreCopiedWholeFromTheCodeTables) {
  std::vector<std::int32_t> companies;
  for (const auto& e : items::variables::code_tables::company_identification_code) companies.push_back(e.value);
  const Copy copies[] = {
      {"physical_signaling_code", "physical_signaling_codes", {0, 1, 2}, 2},
      {"write_protect", "write_protect_code", {0, 1, 250, 251, 252, 253}, 253},
      {"private_label_distributor", "company_identification_code", companies, 253},
      {"output_transfer_function", "transfer_function_code", {0}, 0},
  };
  int entries_checked = 0;
  for (const auto& c : copies) {
    SCOPED_TRACE(c.variable);
    auto variable = build(c.variable);
    auto source = build(c.source);
    EXPECT_EQ(entry_values(variable), c.values);
    EXPECT_EQ(spec_state(variable).highest_enum_value, c.highest);
    for (const auto& [value, entry] : spec_state(variable).enum_values) {
      ++entries_checked;
      EXPECT_EQ(entry->Description(), spec_state(source).enum_value(value)->Description()) << value;
      EXPECT_EQ(entry->Help(), "") << "the source's help is not copied";
    }
  }
  EXPECT_EQ(entries_checked, 3 + 6 + 79 + 1);
  EXPECT_EQ(spec_state(build("output_transfer_function")).enum_value(0)->Description(),
            "Linear|fr|Linéaire|de|Linear|kt|rinia");
}

TEST_F(RuntimeAttributes, DeviceFlagsShowTheFlagAssignmentsWithoutStatusClass) {
  auto variable = build("device_flags");
  const auto& type_desc = spec_state(variable);
  EXPECT_EQ(type_desc.highest_bit_value, 4);
  ASSERT_EQ(type_desc.bit_enum_values.size(), 3u);
  const std::int32_t bits[] = {0x01, 0x02, 0x04};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [bit, entry] = type_desc.bit_enum_values[i];
    EXPECT_EQ(bit, bits[i]);
    EXPECT_EQ(entry->StatusClass(), nullptr);
    EXPECT_EQ(entry->Actions(), nullptr);
    EXPECT_EQ(entry->Class(), nullptr);
    EXPECT_EQ(entry->Help(), "");
  }
  EXPECT_EQ(type_desc.bit_enum_values[1].second->Description(),
            "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung "
            "benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto");
}

TEST_F(RuntimeAttributes, CopyShowsWhatTheSourceEntryHoldsNow) {
  auto table = model.kernel->find_built("company_identification_code", host::kind_variable)->AsVariable();
  table->TypeSpec()->EnumValue(17)->SetDescription("Renamed|kt|.b.Renamed.e.");
  auto variable = build("private_label_distributor");
  EXPECT_EQ(spec_state(variable).enum_value(17)->Description(), "Renamed|kt|.b.Renamed.e.");
  EXPECT_EQ(spec_state(variable).enum_value(100)->Description(), "Oval|kt|o-baru");
}

TEST_F(RuntimeAttributes, IndexVariablesTakeTheElementIndexesOfTheirArrays) {
  struct Case {
    const char* variable;
    const char* array;
    std::vector<std::int16_t> indexes;
  };
  const Case cases[] = {
      {"variable_array_index", "variable_array_val", {1,   2,   5,   8,   9,   32,  33,  34,  39,  40,  41,
                                                      113, 114, 115, 116, 117, 120, 151, 153, 162, 163, 164}},
      {"format_table_index", "format_table", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    auto variable = build(c.variable);
    const auto& type_desc = spec_state(variable);
    EXPECT_EQ(type_desc.indexed_array, model.kernel->LookupArray(items_ref(c.array)));
    std::vector<host::Value> expected(c.indexes.begin(), c.indexes.end());
    EXPECT_EQ(dynamic_cast<platform::hostlib::IndexValueList&>(*type_desc.index_values).values, expected);
    EXPECT_EQ(*state(variable).label, "");
    EXPECT_FALSE(state(variable).handling_set);
  }
}

// A model whose arrays come back without elements.
class ElementlessArrays : public server::DDDataModel {
 public:
  Ptr<host::IDDItemArray> ComputeArrayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>, const std::string&,
                                            Ptr<host::IDDItemArray>& obj) override {
    obj->SetElements(host::create<host::IDDArrayElementList>());
    return obj;
  }
};

TEST(RuntimeAttributesEdge, ArrayWithoutElementsLeavesNoAllowedIndex) {
  auto data_model = std::make_shared<ElementlessArrays>();
  auto model = platform::hostlib::make_model(data_model);
  platform::hostlib::init_all(data_model, model);
  auto variable = host::create<host::IDDVariable>();
  data_model->ComputeVarAttrs(model.kernel, model.component_model, "format_table_index", variable);
  ASSERT_NE(variable->TypeSpec()->IndexValues(), nullptr);
  EXPECT_EQ(variable->TypeSpec()->IndexValues()->Count(), 0);
  EXPECT_NE(variable->TypeSpec()->IndexedArray(), nullptr);
}

// When the host cannot give what a variable reads, the build fails with a
// host error; what was added before stays on the object and nothing is logged.
TEST(RuntimeAttributesEdge, UnresolvedReadsFailTheBuildWithoutLogging) {
  auto data_model = std::make_shared<server::DDDataModel>();
  auto empty = platform::hostlib::make_model(data_model);  // nothing registered
  for (const std::string name : {"private_label_distributor", "device_flags", "measured_parameter",
                                 "sensor_table_value", "variable_array_index"}) {
    SCOPED_TRACE(name);
    auto variable = host::create<host::IDDVariable>();
    EXPECT_THROW(data_model->ComputeVarAttrs(empty.kernel, empty.component_model, name, variable), host::Error);
    EXPECT_THROW(data_model->ComputeVarAttrs(nullptr, empty.component_model, name, variable), host::Error);
    EXPECT_TRUE(state(variable).label.has_value()) << "the calls before the lookup were made";
  }
  EXPECT_TRUE(empty.component_model->error_log->messages.empty());
  // Rows that read nothing need no kernel.
  auto variable = host::create<host::IDDVariable>();
  data_model->ComputeVarAttrs(nullptr, nullptr, "simulation_current", variable);
  EXPECT_EQ(spec_state(variable).display_format, "5.2f");
}

}  // namespace
}  // namespace variables_test
