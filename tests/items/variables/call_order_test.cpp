// The exact host calls that building one variable makes, for one variable of
// each shape: a FLOAT with own formats and limits, an enumeration, a bit
// enumeration with output classes, an INDEX variable, a variable whose
// descriptions are copied from a code table, and the dispatch around them.
#include <algorithm>

#include "tests/items/variables/variable_fixture.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace variables_test {
namespace {

using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;
using Lines = std::vector<std::string>;

class CallOrder : public RegisteredModel {
 protected:
  // The recorded calls of one build of a fresh object.
  Lines record_build(const std::string& name) {
    auto variable = host::create<host::IDDVariable>();
    RecordingScope scope;
    data_model->ComputeVarAttrs(model.kernel, model.component_model, name, variable);
    return shortened(recorder().lines());
  }

  // Class flags 0 to 12 cleared, then the variable's own turned on.
  static Lines class_calls(std::initializer_list<int> on) {
    Lines lines{"Variable#1.Class()"};
    for (int flag = 0; flag <= 12; ++flag)
      lines.push_back("FlagSet#1.SetFlag(i32:" + std::to_string(flag) + ", bool:0)");
    for (int flag : on) lines.push_back("FlagSet#1.SetFlag(i32:" + std::to_string(flag) + ", bool:-1)");
    return lines;
  }
  static Lines handling_calls(bool read, bool write) {
    Lines lines{"Variable#1.SetHandling(i32:0, bool:0)", "Variable#1.SetHandling(i32:1, bool:0)"};
    if (read) lines.push_back("Variable#1.SetHandling(i32:1, bool:-1)");
    if (write) lines.push_back("Variable#1.SetHandling(i32:0, bool:-1)");
    return lines;
  }
  static Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
};

TEST_F(CallOrder, RegistrationCreatesReferencesAndAddsEachVariableToTheItemTable) {
  auto fresh = platform::hostlib::make_model(data_model);
  RecordingScope scope;
  data_model->InitVariables(fresh.component_model, fresh.command_list, fresh.relation_list);
  const auto lines = recorder().lines();
  ASSERT_EQ(lines.size(), 88u * 7u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7), (Lines{
                                                          "Variable#1.new()",
                                                          "ItemRef#1.new()",
                                                          "ItemRef#1.Assign(text:\"unique_device_type_code\", i32:0)",
                                                          "Variable#1.SetItemRef(obj:ItemRef#1)",
                                                          "ComponentModel#1.ItemTable()",
                                                          "Variable#1.AsItem()",
                                                          "ItemTable#1.Add(obj:Variable#1)",
                                                      }));
  EXPECT_EQ(lines.back(), "ItemTable#1.Add(obj:Variable#88)");
}

TEST_F(CallOrder, FloatGetsANewDescriptorThenDefaultsThenItsOwnFormatsLimitsAndUnit) {
  EXPECT_EQ(record_build("simulation_current"),
            concat({{"Variable#1.SetLabel(text:\"SIM. CURRENT|049SIM. STROMAUSGANG\")"},
                    class_calls({11}),
                    handling_calls(true, true),
                    {
                        "TypeSpec#1.new()",
                        "Variable#1.SetTypeSpec(obj:TypeSpec#1)",
                        "TypeSpec#1.SetTypeCode(i32:0)",
                        "TypeSpec#1.SetScalingFactor(i16:1)",
                        "TypeSpec#1.SetDisplayFormat(text:\"%G\")",
                        "TypeSpec#1.SetEditFormat(text:\"%G\")",
                        "TypeSpec#1.SetArithmeticOption(i32:0)",
                        "TypeSpec#1.SetDisplayFormat(text:\"5.2f\")",
                        "TypeSpec#1.SetEditFormat(text:\"5.2f\")",
                        "TypeSpec#1.AddMinValue(i32:0, f64:3.6)",
                        "TypeSpec#1.AddMaxValue(i32:0, i16:22)",
                        "Variable#1.SetConstantUnit(text:\"mA\")",
                    }}));
}

TEST_F(CallOrder, UnsignedUsesTheExistingDescriptorAndPassesItsLimitKinds) {
  EXPECT_EQ(record_build("sensor_table_index"),
            concat({{"Variable#1.SetLabel(text:\"SENS_TAB_INDX\")"},
                    class_calls({8}),
                    handling_calls(true, true),
                    {
                        "Variable#1.TypeSpec()",
                        "TypeSpec#1.SetTypeCode(i32:3)",
                        "TypeSpec#1.SetSize(i16:1)",
                        "TypeSpec#1.SetScalingFactor(i16:1)",
                        "TypeSpec#1.SetDisplayFormat(text:\"%G\")",
                        "TypeSpec#1.SetEditFormat(text:\"%G\")",
                        "TypeSpec#1.SetArithmeticOption(i32:0)",
                        "TypeSpec#1.SetDisplayFormat(text:\"4d\")",
                        "TypeSpec#1.SetEditFormat(text:\"4d\")",
                        "TypeSpec#1.AddMinValue(i32:0, i16:1)",
                        "TypeSpec#1.AddMaxValue(i32:0, i16:11)",
                        "ReferenceList#1.new()",
                        "ItemRef#1.new()",
                        "ItemRef#1.Assign(text:\"post_edit_27\", i32:4)",
                        "ReferenceList#1.Add(obj:ItemRef#1)",
                        "Variable#1.SetPostEditActions(obj:ReferenceList#1, i32:1, i32:0)",
                    }}));
}

TEST_F(CallOrder, EnumerationAddsEachEntryAfterTheHighestValue) {
  EXPECT_EQ(record_build("switch_sim"),
            concat({{"Variable#1.SetLabel(text:\"SIM. CURRENT|049SIM. STROMAUSGANG\")"},
                    class_calls({8}),
                    handling_calls(true, true),
                    {
                        "Variable#1.TypeSpec()",
                        "TypeSpec#1.SetTypeCode(i32:4)",
                        "TypeSpec#1.SetSize(i16:1)",
                        "TypeSpec#1.SetHighestEnumValue(i32:1)",
                        "EnumValue#1.new()",
                        "EnumValue#1.SetValue(i32:0)",
                        "EnumValue#1.SetDescription(text:\"OFF|049AUS\")",
                        "EnumValue#1.SetHelp(text:\"\")",
                        "TypeSpec#1.AddEnumValue(i32:0, obj:EnumValue#1)",
                        "EnumValue#2.new()",
                        "EnumValue#2.SetValue(i32:1)",
                        "EnumValue#2.SetDescription(text:\"ON |049EIN\")",
                        "EnumValue#2.SetHelp(text:\"\")",
                        "TypeSpec#1.AddEnumValue(i32:1, obj:EnumValue#2)",
                    }}));
}

TEST_F(CallOrder, BitEnumerationGivesEachBitAStatusClassAndItsOutputClass) {
  auto lines = record_build("device_status");
  const Lines head = concat({{"Variable#1.SetLabel(text:\"Device status|de|Gerätestatus\")",
                              "Variable#1.SetHelp(text:<long>)"},
                             class_calls({7, 9, 10}),
                             handling_calls(true, false),
                             {"Variable#1.TypeSpec()", "TypeSpec#1.SetTypeCode(i32:5)", "TypeSpec#1.SetSize(i16:1)",
                              "TypeSpec#1.SetHighestBitValue(i32:128)"}});
  // Bit 0x08: fixed analog output, output class flag 0 on and flag 1 off.
  const Lines fixed_output_bit{
      "BitEnumValue#4.new()",
      "BitEnumValue#4.SetValue(i32:8)",
      "BitEnumValue#4.SetDescription(text:<long>)",
      "BitEnumValue#4.SetHelp(text:\"\")",
      "BitEnumValue#4.SetActions(null)",
      "BitEnumValue#4.SetClass(null)",
      "StatusClass#4.new()",
      "BitEnumValue#4.SetStatusClass(obj:StatusClass#4)",
      "OutputClassList#4.new()",
      "StatusClass#4.SetOutputClasses(obj:OutputClassList#4)",
      "OutputClass#4.new()",
      "OutputClass#4.SetOutput(i32:2)",
      "OutputClass#4.SetFlag(i32:0, bool:-1)",
      "OutputClass#4.SetFlag(i32:1, bool:0)",
      "StatusClass#4.OutputClasses()",
      "OutputClassList#4.Add(obj:OutputClass#4)",
      "TypeSpec#1.AddBitEnumValue(i32:8, obj:BitEnumValue#4)",
  };
  // Bit 0x40: configuration changed, two status flags and no output class.
  const Lines configuration_bit{
      "BitEnumValue#7.new()",
      "BitEnumValue#7.SetValue(i32:64)",
      "BitEnumValue#7.SetDescription(text:<long>)",
      "BitEnumValue#7.SetHelp(text:\"\")",
      "BitEnumValue#7.SetActions(null)",
      "BitEnumValue#7.SetClass(null)",
      "StatusClass#7.new()",
      "BitEnumValue#7.SetStatusClass(obj:StatusClass#7)",
      "OutputClassList#7.new()",
      "StatusClass#7.SetOutputClasses(obj:OutputClassList#7)",
      "StatusClass#7.SetFlag(i32:5, bool:-1)",
      "StatusClass#7.SetFlag(i32:15, bool:-1)",
      "TypeSpec#1.AddBitEnumValue(i32:64, obj:BitEnumValue#7)",
  };
  ASSERT_GT(lines.size(), head.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_NE(std::ranges::search(lines, fixed_output_bit).begin(), lines.end());
  EXPECT_NE(std::ranges::search(lines, configuration_bit).begin(), lines.end());
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("TypeSpec#1.AddBitEnum"); }),
            8);
  EXPECT_EQ(lines.back(), "TypeSpec#1.AddBitEnumValue(i32:128, obj:BitEnumValue#8)");
}

TEST_F(CallOrder, IndexVariableReadsItsArrayBeforeItsClassAndMakesNoHandlingCall) {
  // Built before recording: the kernel would otherwise build it on demand.
  model.kernel->find_built("format_table", host::kind_array);
  EXPECT_EQ(record_build("format_table_index"),
            concat({{
                        "Variable#1.SetLabel(text:\"\")",
                        "Variable#1.TypeSpec()",
                        "TypeSpec#1.SetTypeCode(i32:6)",
                        "TypeSpec#1.SetSize(i16:1)",
                        "ItemRef#1.new()",
                        "ItemRef#1.Assign(text:\"format_table\", i32:8)",
                        "Kernel#1.LookupArray(obj:ItemRef#1)",
                        "ItemArray#1.AsItem()",
                        "ItemArray#1.AsArray()",
                        "TypeSpec#1.SetIndexedArray(obj:ItemArray#1)",
                        "IndexValueList#1.new()",
                        "TypeSpec#1.SetIndexValues(obj:IndexValueList#1)",
                        "TypeSpec#1.IndexedArray()",
                        "ItemArray#1.Elements()",
                        "ArrayElementList#1.Count()",
                        "ArrayElementList#1.Item(i32:0)",
                        "ArrayElement#1.ElementIndex()",
                        "TypeSpec#1.IndexValues()",
                        "IndexValueList#1.Add(i16:0)",
                    },
                    class_calls({12})}));
}

TEST_F(CallOrder, CopiedDescriptionLooksUpTheCodeTableAfreshForEveryEntry) {
  model.kernel->find_built("physical_signaling_codes", host::kind_variable);
  auto lines = record_build("physical_signaling_code");
  auto copy_of = [](int n, int value, const std::string& description) {
    const auto e = std::to_string(2 * n - 1), source_entry = std::to_string(2 * n), r = std::to_string(n);
    const auto v = std::to_string(value);
    return Lines{
        "EnumValue#" + e + ".new()",
        "EnumValue#" + e + ".SetValue(i32:" + v + ")",
        "ItemRef#" + r + ".new()",
        "ItemRef#" + r + ".Assign(text:\"physical_signaling_codes\", i32:0)",
        "Kernel#1.LookupVariable(obj:ItemRef#" + r + ")",
        "Variable#2.AsItem()",
        "Variable#2.AsVariable()",
        "Variable#2.TypeSpec()",
        "TypeSpec#2.EnumValue(i32:" + v + ")",
        "EnumValue#" + source_entry + ".Description()",
        "EnumValue#" + e + ".SetDescription(text:\"" + description + "\")",
        "EnumValue#" + e + ".SetHelp(text:\"\")",
        "TypeSpec#1.AddEnumValue(i32:" + v + ", obj:EnumValue#" + e + ")",
    };
  };
  EXPECT_EQ(lines, shortened(concat({{"Variable#1.SetLabel(text:<long>)", "Variable#1.SetHelp(text:<long>)"},
                           class_calls({8}),
                           handling_calls(true, false),
                           {"Variable#1.TypeSpec()", "TypeSpec#1.SetTypeCode(i32:4)", "TypeSpec#1.SetSize(i16:1)",
                            "TypeSpec#1.SetHighestEnumValue(i32:2)"},
                           copy_of(1, 0,
                                   "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 "
                                   ".e.dennryuu"),
                           copy_of(2, 1,
                                   "Bell 202 voltage|fr|Tension Bell 202|de|Bell 202 Spannung|kt|.b.Bell 202 "
                                   ".e.dennatu"),
                           copy_of(3, 2, "RS-485|fr|RS 485|kt|.b.RS-485.e.")})));
}

TEST_F(CallOrder, NameMatchesOnlyExactlyAndLeavesAnythingElseUntouched) {
  for (const std::string name : {"UNITS_CODE", "Units_code", "units_code ", " units_code", "units", ""}) {
    SCOPED_TRACE("'" + name + "'");
    auto variable = host::create<host::IDDVariable>();
    auto original = variable;
    RecordingScope scope;
    EXPECT_EQ(data_model->ComputeVarAttrs(model.kernel, model.component_model, name, variable), original);
    EXPECT_EQ(data_model->ComputeVarType(model.kernel, model.component_model, name, variable), original);
    EXPECT_TRUE(recorder().calls().empty());
    EXPECT_FALSE(state(variable).label.has_value());
    EXPECT_FALSE(spec_state(variable).type_code.has_value());
  }
  auto variable = build("units_code");
  EXPECT_EQ(spec_state(variable).enum_values.size(), 132u);
}

// ComputeVarType is no type-only builder: it makes the very same calls.
TEST_F(CallOrder, ComputeVarTypeMakesTheSameCallsAsComputeVarAttrs) {
  int visited = 0;
  for (const auto* name : {"simulation_current", "device_status", "private_label_distributor", "measured_parameter",
                           "sensor_table_value", "variable_array_index", "tag", "date"}) {
    SCOPED_TRACE(name);
    ++visited;
    build(name);  // builds on demand what the variable reads, so that both recordings see the same model
    const auto attrs = record_build(name);
    auto variable = host::create<host::IDDVariable>();
    RecordingScope scope;
    auto returned = data_model->ComputeVarType(model.kernel, model.component_model, name, variable);
    EXPECT_EQ(returned, variable);
    EXPECT_EQ(shortened(recorder().lines()), attrs);
    EXPECT_FALSE(attrs.empty());
  }
  EXPECT_EQ(visited, 8);
}

}  // namespace
}  // namespace variables_test
// clang-format on
