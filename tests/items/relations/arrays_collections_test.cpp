// The item arrays and collections: registration, the calls that fill them,
// and what the host finds through them.
#include <gtest/gtest.h>

#include "host/host.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/relations.h"
#include "server/dd_data_model.h"

namespace {

using host::Ptr;
using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;
using Lines = std::vector<std::string>;

class ArraysAndCollections : public ::testing::Test {
 protected:
  void SetUp() override {
    data_model->InitArrays(model.component_model, model.command_list, model.relation_list);
    data_model->InitCollections(model.component_model, model.command_list, model.relation_list);
  }

  Ptr<host::IDDItemArray> build_array(const std::string& name) {
    auto array = host::create<host::IDDItemArray>();
    data_model->ComputeArrayAttrs(model.kernel, model.component_model, name, array);
    return array;
  }
  Ptr<host::IDDItemCollection> build_collection(const std::string& name) {
    auto collection = host::create<host::IDDItemCollection>();
    data_model->ComputeCollectionAttrs(model.kernel, model.component_model, name, collection);
    return collection;
  }

  struct Element {
    std::int16_t index;
    std::string item;
    std::int32_t kind;
  };
  static std::vector<Element> elements(const Ptr<host::IDDItemArray>& array) {
    std::vector<Element> out;
    for (const auto& e : dynamic_cast<platform::hostlib::ArrayElementList&>(*array->Elements()).items)
      out.push_back({e->ElementIndex(), e->ItemRef()->Name(), e->ItemRef()->Kind()});
    return out;
  }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

TEST_F(ArraysAndCollections, RegistersFiveArraysThenTwoCollections) {
  const Lines expected{
      "dynamic_variables",      "hart_var", "variable_array_val", "variable_array_unit", "format_table",
      "var_collection_level_1", "DTMData"};
  const auto& items = model.component_model->item_table->items;
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->ItemRef()->Name(), expected[i]);
    EXPECT_EQ(items[i]->ItemRef()->Kind(), i < 5 ? host::kind_array : host::kind_collection);
    EXPECT_EQ(items[i]->AsArray() != nullptr, i < 5);
    EXPECT_EQ(items[i]->AsCollection() != nullptr, i >= 5);
  }
  EXPECT_EQ(model.command_list->Count(), 0);
  EXPECT_EQ(model.relation_list->Count(), 0);
}

TEST_F(ArraysAndCollections, RegistrationCallsInOrder) {
  auto fresh = platform::hostlib::make_model(data_model);
  RecordingScope scope;
  data_model->InitCollections(fresh.component_model, fresh.command_list, fresh.relation_list);
  EXPECT_EQ(recorder().lines(), (Lines{
                                    "ItemCollection#1.new()",
                                    "ItemRef#1.new()",
                                    "ItemRef#1.Assign(text:\"var_collection_level_1\", i32:9)",
                                    "ItemCollection#1.SetItemRef(obj:ItemRef#1)",
                                    "ComponentModel#1.ItemTable()",
                                    "ItemCollection#1.AsItem()",
                                    "ItemTable#1.Add(obj:ItemCollection#1)",
                                    "ItemCollection#2.new()",
                                    "ItemRef#2.new()",
                                    "ItemRef#2.Assign(text:\"DTMData\", i32:9)",
                                    "ItemCollection#2.SetItemRef(obj:ItemRef#2)",
                                    "ComponentModel#1.ItemTable()",
                                    "ItemCollection#2.AsItem()",
                                    "ItemTable#1.Add(obj:ItemCollection#2)",
                                }));
}

TEST_F(ArraysAndCollections, ArrayGetsANewListThenEachElementAppended) {
  auto array = host::create<host::IDDItemArray>();
  RecordingScope scope;
  data_model->ComputeArrayAttrs(model.kernel, model.component_model, "hart_var", array);
  EXPECT_EQ(recorder().lines(),
            (Lines{
                "ArrayElementList#1.new()",
                "ItemArray#1.SetElements(obj:ArrayElementList#1)",
                "ArrayElement#1.new()",
                "ArrayElement#1.SetElementIndex(i16:0)",
                "ItemRef#1.new()",
                "ItemRef#1.Assign(text:\"tag\", i32:0)",
                "ArrayElement#1.SetItemRef(obj:ItemRef#1)",
                "ArrayElement#1.SetDescription(text:\"Tag|fr|Référence|de|Instr.kennzeichen|kt|tagu\")",
                "ArrayElement#1.SetHelp(text:\"\")",
                "ItemArray#1.Elements()",
                "ArrayElementList#1.Add(obj:ArrayElement#1, i32:0, i32:0)",
            }));
}

TEST_F(ArraysAndCollections, ArraysHoldTheirElementsInOrder) {
  using E = std::vector<std::tuple<std::int16_t, std::string, std::int32_t>>;
  struct Case {
    const char* array;
    E elements;
  };
  const Case cases[] = {
      {"dynamic_variables", {{1, "var_collection_level_1", host::kind_collection}}},
      {"hart_var", {{0, "tag", host::kind_variable}}},
      {"format_table", {{0, "format", host::kind_variable}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.array);
    E got;
    for (const auto& e : elements(build_array(c.array))) got.emplace_back(e.index, e.item, e.kind);
    EXPECT_EQ(got, c.elements);
  }
  auto list = build_array("dynamic_variables")->Elements();
  EXPECT_EQ(list->Item(0)->Description(), "PV|fr|VP|de|PV|kt|.b.PV.e.");
  EXPECT_TRUE(list->Item(0)->Help().starts_with("Primary Variable- Digital representation that tracks"));
  EXPECT_NE(list->Item(0)->Help().find("|kt|itizi hennsuu - "), std::string::npos);
}

// The unit-parameter arrays pair each device parameter with its unit under
// the same index.
TEST_F(ArraysAndCollections, ParameterValuesAndUnitsShareTheirIndexes) {
  struct Row {
    std::int16_t index;
    const char* value;
    const char* unit;
  };
  const Row rows[] = {
      {1, "lower_range_value", "pressure_unit"},   {2, "upper_range_value", "pressure_unit"},
      {5, "bias_pressure", "pressure_unit"},       {8, "alarm_selection_code_1", "nul_unit"},
      {9, "pressure_unit_edit", "nul_unit"},       {32, "diagnostic_code", "nul_unit"},
      {33, "last_diagnostic", "nul_unit"},         {34, "instr_and_softw_no", "nul_unit"},
      {39, "sensor_table_index", "nul_unit"},      {40, "sensor_table_value", "nul_unit"},
      {41, "default_values", "nul_unit"},          {113, "switch_sim", "nul_unit"},
      {114, "simulation_current", "current_unit"}, {115, "current_low_limit", "nul_unit"},
      {116, "low_sensor_cal", "pressure_unit"},    {117, "high_sensor_cal", "pressure_unit"},
      {120, "sensor_pressure", "pressure_unit"},   {151, "damped_pressure", "pressure_unit"},
      {153, "security_locking", "nul_unit"},       {162, "user_text", "nul_unit"},
      {163, "serial_number", "nul_unit"},          {164, "sensor_serial_number_matrix", "nul_unit"},
  };
  auto values_array = build_array("variable_array_val");
  auto units_array = build_array("variable_array_unit");
  const auto values = elements(values_array), units = elements(units_array);
  ASSERT_EQ(values.size(), std::size(rows));
  ASSERT_EQ(units.size(), std::size(rows));
  int visited = 0;
  for (std::size_t i = 0; i < std::size(rows); ++i, ++visited) {
    SCOPED_TRACE(rows[i].index);
    EXPECT_EQ(values[i].index, rows[i].index);
    EXPECT_EQ(units[i].index, rows[i].index);
    EXPECT_EQ(values[i].item, rows[i].value);
    EXPECT_EQ(units[i].item, rows[i].unit);
    EXPECT_EQ(values[i].kind, host::kind_variable);
    EXPECT_EQ(values_array->Elements()->Item(static_cast<std::int32_t>(i))->Description(), "");
    EXPECT_EQ(units_array->Elements()->Item(static_cast<std::int32_t>(i))->Help(), "");
  }
  EXPECT_EQ(visited, 22);
}

TEST_F(ArraysAndCollections, CollectionGetsItsLabelBeforeItsMembers) {
  auto collection = host::create<host::IDDItemCollection>();
  RecordingScope scope;
  data_model->ComputeCollectionAttrs(model.kernel, model.component_model, "var_collection_level_1", collection);
  const auto lines = recorder().lines();
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 11),
            (Lines{
                "ItemCollection#1.SetLabel(text:\"Lvl|fr|Niveau|de|Füllstand|kt|reberu\")",
                "MemberList#1.new()",
                "ItemCollection#1.SetMembers(obj:MemberList#1)",
                "Member#1.new()",
                "Member#1.SetName(text:\"DIGITAL_UNITS\")",
                "ItemRef#1.new()",
                "ItemRef#1.Assign(text:\"pressure_unit\", i32:0)",
                "Member#1.SetItemRef(obj:ItemRef#1)",
                "Member#1.SetDescription(text:\"Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni\")",
                "Member#1.SetHelp(text:\"\")",
                "ItemCollection#1.Members()",
            }));
  EXPECT_EQ(lines[11], "MemberList#1.Add(obj:Member#1)");
}

TEST_F(ArraysAndCollections, CollectionsHoldTheirMembersInOrder) {
  struct Member {
    const char* name;
    const char* variable;
    const char* description;
  };
  const Member level_1[] = {
      {"DIGITAL_UNITS", "pressure_unit", "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni"},
      {"DIGITAL_VALUE", "measured_parameter", ""},
      {"ANALOG_VALUE", "output_current", "AO|fr|AO|de|Analogausgang|kt|.b.AO.e."},
      {"PERCENT_RANGE", "percent_range", "%-RANGE"},
      {"SENSOR_UNITS", "pressure_unit", "Snsr unit|fr|Unité capt|de|Sensoreinheit|kt|sennsa-rimiltuto"},
      {"UPPER_SENSOR_LIMIT", "sensor_upper_limit", "USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e."},
      {"LOWER_SENSOR_LIMIT", "sensor_lower_limit", "LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e."},
      {"MINIMUM_SPAN", "sensor_minimum_span", "Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann"},
      {"SENSOR_SERIAL_NUMBER", "sensor_serial_number",
       "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e."},
      {"ALARM_CODE", "alarm_selection_code_1", "AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu"},
      {"TRANSFER_FUNCTION", "output_transfer_function", "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu"},
      {"RANGE_UNITS", "pressure_unit", "Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni"},
      {"UPPER_RANGE_VALUE", "upper_range_value", "URV|fr|VHE|de|Meßende|kt|.b.URV.e."},
      {"LOWER_RANGE_VALUE", "lower_range_value", "LRV|fr|VBE|de|Meßanfang|kt|.b.LRV.e."},
      {"DAMPING_VALUE", "pressure_damping", "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu"},
  };
  const Member dtm_data[] = {{"TAG", "tag", ""}, {"ADDRESSNr", "polling_address", ""}};
  struct Case {
    const char* collection;
    std::span<const Member> members;
  };
  int visited = 0;
  for (const auto& c : {Case{"var_collection_level_1", level_1}, Case{"DTMData", dtm_data}}) {
    SCOPED_TRACE(c.collection);
    auto members = build_collection(c.collection)->Members();
    ASSERT_EQ(members->Count(), static_cast<std::int32_t>(c.members.size()));
    for (std::size_t i = 0; i < c.members.size(); ++i, ++visited) {
      auto m = members->Item(static_cast<std::int32_t>(i));
      EXPECT_EQ(m->Name(), c.members[i].name);
      EXPECT_EQ(m->ItemRef()->Name(), c.members[i].variable);
      EXPECT_EQ(m->ItemRef()->Kind(), host::kind_variable);
      EXPECT_EQ(m->Description(), c.members[i].description);
      EXPECT_EQ(m->Help(), "");
    }
  }
  EXPECT_EQ(visited, 17);

  RecordingScope scope;
  auto dtm = build_collection("DTMData");
  for (const auto& line : recorder().lines()) EXPECT_EQ(line.find("SetLabel"), std::string::npos) << line;
}

TEST_F(ArraysAndCollections, BuildingTwiceLeavesTheSameContent) {
  auto array = host::create<host::IDDItemArray>();
  auto collection = host::create<host::IDDItemCollection>();
  for (int i = 0; i < 2; ++i) {
    data_model->ComputeArrayAttrs(model.kernel, model.component_model, "variable_array_unit", array);
    data_model->ComputeCollectionAttrs(model.kernel, model.component_model, "DTMData", collection);
  }
  EXPECT_EQ(array->Elements()->Count(), 22);
  EXPECT_EQ(collection->Members()->Count(), 2);
}

TEST_F(ArraysAndCollections, OtherNamesLeaveTheObjectUntouched) {
  for (const std::string name : {"var_collection_level_1", "DTMData", "Hart_var", "hart_var ", "", "tag"}) {
    SCOPED_TRACE(name);
    auto array = host::create<host::IDDItemArray>();
    auto original = array;
    {
      RecordingScope scope;
      EXPECT_EQ(data_model->ComputeArrayAttrs(model.kernel, model.component_model, name, array), original);
      EXPECT_TRUE(recorder().calls().empty());
    }
    EXPECT_EQ(array->Elements(), nullptr);
  }
  for (const std::string name : {"dynamic_variables", "format_table", "dtmdata", "DTMData "}) {
    SCOPED_TRACE(name);
    auto collection = host::create<host::IDDItemCollection>();
    RecordingScope scope;
    data_model->ComputeCollectionAttrs(model.kernel, model.component_model, name, collection);
    EXPECT_TRUE(recorder().calls().empty());
  }
}

}  // namespace

namespace {

// What a host reaches through the arrays and collections once every item of
// the description is registered.
TEST(ArrayPaths, HostReachesVariablesThroughArraysAndCollections) {
  auto data_model = std::make_shared<server::DDDataModel>();
  auto model = platform::hostlib::make_model(data_model);
  platform::hostlib::init_all(data_model, model);
  auto ref = [](const char* name, std::int32_t kind) {
    auto r = host::create<host::IDDItemRef>();
    r->Assign(name, kind);
    return r;
  };
  auto& kernel = *model.kernel;
  auto name_of = [](const Ptr<host::IDDItem>& item) { return item ? item->ItemRef()->Name() : std::string("null"); };

  auto dynamic_variables = kernel.LookupArray(ref("dynamic_variables", host::kind_array));
  auto primary = kernel.ArrayElement(dynamic_variables, host::Value(std::int16_t{1}));
  ASSERT_NE(primary, nullptr);
  ASSERT_NE(primary->AsCollection(), nullptr);
  auto digital_value = kernel.CollectionMember(primary->AsCollection(), host::Value("DIGITAL_VALUE"));
  ASSERT_NE(digital_value, nullptr);
  EXPECT_EQ(name_of(digital_value), "measured_parameter");
  EXPECT_NE(digital_value->AsVariable(), nullptr);
  EXPECT_EQ(name_of(kernel.ArrayElement(dynamic_variables, host::Value(std::int16_t{0}))), "null")
      << "dynamic_variables has no element 0";

  auto values = kernel.LookupArray(ref("variable_array_val", host::kind_array));
  auto units = kernel.LookupArray(ref("variable_array_unit", host::kind_array));
  struct Case {
    std::int16_t index;
    const char* value;
    const char* unit;
  };
  const Case cases[] = {{114, "simulation_current", "current_unit"},
                        {151, "damped_pressure", "pressure_unit"},
                        {164, "sensor_serial_number_matrix", "nul_unit"},
                        {3, "null", "null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(name_of(kernel.ArrayElement(values, host::Value(c.index))), c.value);
    EXPECT_EQ(name_of(kernel.ArrayElement(units, host::Value(c.index))), c.unit);
  }
  EXPECT_TRUE(model.component_model->error_log->messages.empty());
}

}  // namespace
