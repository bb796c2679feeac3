// Registration and building of the refresh and unit relations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hostlib/model.h"
#include "platform/hostlib/relations.h"
#include "server/dd_data_model.h"

namespace {

using host::Ptr;
using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;
using Names = std::vector<std::string>;

Names names_of(const Ptr<host::IDDRelationItemList>& list) {
  Names out;
  if (!list) return {"<no list>"};
  for (std::int32_t i = 0; i < list->Count(); ++i) {
    EXPECT_EQ(list->Item(i)->Kind(), host::kind_variable);
    out.push_back(list->Item(i)->Name());
  }
  return out;
}

class Relations : public ::testing::Test {
 protected:
  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);

  Ptr<host::IDDRefreshRelation> refresh(const std::string& name, Ptr<host::IDDRefreshRelation> obj) {
    data_model->ComputeRefreshSpecifier(model.kernel, model.component_model, name, obj);
    return obj;
  }
  Ptr<host::IDDUnitRelation> unit(const std::string& name, Ptr<host::IDDUnitRelation> obj) {
    data_model->ComputeUnitSpecifier(model.kernel, model.component_model, name, obj);
    return obj;
  }
};

TEST_F(Relations, RegistrationPutsTheUnitRelationFirst) {
  Names lines;
  {
    RecordingScope scope;
    data_model->InitRelations(model.component_model, model.command_list, model.relation_list);
    lines = recorder().lines();
  }
  const std::pair<const char*, std::int32_t> expected[] = {
      {"measured_parameter_relation", host::kind_unit_relation},
      {"pressure_unit_refresh", host::kind_refresh_relation},
      {"bias_refresh", host::kind_refresh_relation},
      {"current_span_refresh", host::kind_refresh_relation},
      {"display_format_refresh", host::kind_refresh_relation},
      {"sensor_table_index_refresh", host::kind_refresh_relation},
      {"reset_refresh", host::kind_refresh_relation},
  };
  const auto& items = model.component_model->item_table->items;
  ASSERT_EQ(model.relation_list->Count(), 7);
  ASSERT_EQ(items.size(), 7u);
  std::size_t visited = 0;
  for (const auto& [name, kind] : expected) {
    auto ref = model.relation_list->Item(static_cast<std::int32_t>(visited));
    EXPECT_EQ(ref->Name(), name);
    EXPECT_EQ(ref->Kind(), kind);
    EXPECT_EQ(items[visited]->ItemRef(), ref) << name << ": the very reference in the list";
    EXPECT_EQ(items[visited]->AsUnitRelation() != nullptr, kind == host::kind_unit_relation) << name;
    ++visited;
  }
  EXPECT_EQ(visited, 7u);
  EXPECT_EQ(model.command_list->Count(), 0);

  ASSERT_EQ(lines.size(), 7u * 8u);
  EXPECT_EQ(Names(lines.begin(), lines.begin() + 16),
            (Names{
                "UnitRelation#1.new()",
                "ItemRef#1.new()",
                "ItemRef#1.Assign(text:\"measured_parameter_relation\", i32:6)",
                "ReferenceList#1.Add(obj:ItemRef#1)",
                "UnitRelation#1.SetItemRef(obj:ItemRef#1, i32:0, i32:0)",
                "UnitRelation#1.AsItem()",
                "ComponentModel#1.ItemTable()",
                "ItemTable#1.Add(obj:UnitRelation#1)",
                "RefreshRelation#1.new()",
                "ItemRef#2.new()",
                "ItemRef#2.Assign(text:\"pressure_unit_refresh\", i32:5)",
                "ReferenceList#1.Add(obj:ItemRef#2)",
                "RefreshRelation#1.SetItemRef(obj:ItemRef#2, i32:0, i32:0)",
                "RefreshRelation#1.AsItem()",
                "ComponentModel#1.ItemTable()",
                "ItemTable#1.Add(obj:RefreshRelation#1)",
            }));
}

TEST_F(Relations, EveryRefreshRelation) {
  struct Case {
    const char* name;
    Names dependents, triggers;
  };
  const Case cases[] = {
      {"pressure_unit_refresh", {"pressure_unit"}, {"pressure_unit_edit"}},
      {"bias_refresh", {"lower_range_value", "upper_range_value"}, {"bias_pressure"}},
      {"current_span_refresh", {"upper_range_value"}, {"lower_range_value"}},
      {"display_format_refresh", {"format"}, {"upper_range_value", "pressure_unit_edit"}},
      {"sensor_table_index_refresh", {"sensor_table_value"}, {"sensor_table_index"}},
      {"reset_refresh",
       {"default_values", "lower_range_value", "upper_range_value", "bias_pressure", "pressure_damping",
        "alarm_selection_code_1", "pressure_unit_edit", "last_diagnostic", "current_low_limit", "low_sensor_cal",
        "high_sensor_cal", "tag", "user_text", "date", "write_protect", "descriptor", "message", "burst_command_number",
        "burst_mode_select"},
       {"default_values"}},
  };
  std::size_t visited = 0;
  for (const auto& c : cases) {
    ++visited;
    auto relation = refresh(c.name, host::create<host::IDDRefreshRelation>());
    EXPECT_EQ(names_of(relation->Dependents()), c.dependents) << c.name;
    EXPECT_EQ(names_of(relation->Triggers()), c.triggers) << c.name;
    // New lists on every build: the same content, not doubled.
    auto first_dependents = relation->Dependents();
    refresh(c.name, relation);
    EXPECT_NE(relation->Dependents(), first_dependents);
    EXPECT_EQ(names_of(relation->Dependents()), c.dependents) << c.name;
    EXPECT_EQ(names_of(relation->Triggers()), c.triggers) << c.name;
  }
  EXPECT_EQ(visited, 6u);
  EXPECT_EQ(model.component_model->error_log->messages.size(), 0u);
}

TEST_F(Relations, RefreshRelationCallOrder) {
  auto relation = host::create<host::IDDRefreshRelation>();
  RecordingScope scope;
  refresh("bias_refresh", relation);
  EXPECT_EQ(recorder().lines(), (Names{
                                    "RelationItemList#1.new()",
                                    "RefreshRelation#1.SetDependents(obj:RelationItemList#1)",
                                    "ItemRef#1.new()",
                                    "ItemRef#1.Assign(text:\"lower_range_value\", i32:0)",
                                    "RefreshRelation#1.Dependents()",
                                    "RelationItemList#1.Add(obj:ItemRef#1)",
                                    "ItemRef#2.new()",
                                    "ItemRef#2.Assign(text:\"upper_range_value\", i32:0)",
                                    "RefreshRelation#1.Dependents()",
                                    "RelationItemList#1.Add(obj:ItemRef#2)",
                                    "RelationItemList#2.new()",
                                    "RefreshRelation#1.SetTriggers(obj:RelationItemList#2)",
                                    "ItemRef#3.new()",
                                    "ItemRef#3.Assign(text:\"bias_pressure\", i32:0)",
                                    "RefreshRelation#1.Triggers()",
                                    "RelationItemList#2.Add(obj:ItemRef#3)",
                                }));
}

TEST_F(Relations, TheUnitRelation) {
  auto relation = host::create<host::IDDUnitRelation>();
  {
    RecordingScope scope;
    unit("measured_parameter_relation", relation);
    const auto lines = recorder().lines();
    ASSERT_EQ(lines.size(), 5u + 10u * 4u);
    EXPECT_EQ(Names(lines.begin(), lines.begin() + 5),
              (Names{"ItemRef#1.new()", "ItemRef#1.Assign(text:\"pressure_unit_edit\", i32:0)",
                     "UnitRelation#1.SetUnitItem(obj:ItemRef#1)", "RelationItemList#1.new()",
                     "UnitRelation#1.SetDependents(obj:RelationItemList#1)"}));
  }
  EXPECT_EQ(relation->UnitItem()->Name(), "pressure_unit_edit");
  EXPECT_EQ(relation->UnitItem()->Kind(), host::kind_variable);
  const Names dependents = {"measured_parameter", "damped_pressure", "lower_range_value", "upper_range_value",
                            "bias_pressure",      "low_sensor_cal",  "high_sensor_cal",   "sensor_lower_limit",
                            "sensor_upper_limit", "sensor_pressure"};
  EXPECT_EQ(names_of(relation->Dependents()), dependents);
  unit("measured_parameter_relation", relation);
  EXPECT_EQ(names_of(relation->Dependents()), dependents) << "a second build is not doubled";
}

// Each operation knows only its own kind of relation, by exact name.
TEST_F(Relations, OtherNamesLeaveTheObjectUntouched) {
  auto refresh_obj = host::create<host::IDDRefreshRelation>();
  auto unit_obj = host::create<host::IDDUnitRelation>();
  RecordingScope scope;
  for (const std::string name : {"measured_parameter_relation", "Reset_refresh", "reset_refresh ", ""})
    EXPECT_EQ(refresh(name, refresh_obj), refresh_obj);
  for (const std::string name : {"reset_refresh", "MEASURED_PARAMETER_RELATION", ""})
    EXPECT_EQ(unit(name, unit_obj), unit_obj);
  EXPECT_TRUE(recorder().calls().empty());
}

}  // namespace
