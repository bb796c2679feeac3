// The frame of the data model: what every entry does whatever the catalogue.
#include "server/dd_data_model.h"

#include <gtest/gtest.h>

#include "platform/hostlib/methods.h"
#include "platform/hostlib/model.h"

namespace {

using host::Ptr;
using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;

class DataModelFrame : public ::testing::Test {
 protected:
  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

TEST_F(DataModelFrame, PassThroughOperationsReturnTheVeryObjectForAnyName) {
  Ptr<host::Unknown> obj = host::create<host::IDDMenu>();
  const auto original = obj;
  for (const std::string name : {"", "root_menu", "anything at all"}) {
    RecordingScope scope;
    EXPECT_EQ(data_model->ComputeEditDisplayAttrs(model.kernel, model.component_model, name, obj), original);
    EXPECT_EQ(data_model->ComputeWriteAsOneSpecifier(model.kernel, model.component_model, name, obj), original);
    EXPECT_EQ(obj, original);
    EXPECT_TRUE(recorder().calls().empty()) << "no call on any host object";
  }
}

TEST_F(DataModelFrame, ValidityIsTheObjectsOwnForKnownAndUnknownNames) {
  for (host::Bool16 held : {host::True16, host::False16, host::Bool16{1}}) {
    auto variable = host::create<host::IDDVariable>();
    variable->SetValidity(held);
    auto method = host::create<host::IDDMethod>();
    method->SetValidity(held);
    for (const std::string name : {"units_code", "UNITS_CODE", "automatic_4mA", ""}) {
      EXPECT_EQ(data_model->ComputeVarValidity(model.kernel, model.component_model, name, variable), held);
      EXPECT_EQ(data_model->ComputeMethodValidity(model.kernel, model.component_model, name, method), held);
    }
  }
}

TEST_F(DataModelFrame, RecorderShowsWhatADispatchCalls) {
  auto variable = host::create<host::IDDVariable>();
  RecordingScope scope;
  data_model->ComputeVarValidity(model.kernel, model.component_model, "no_such_variable", variable);
  auto attrs = data_model->GetCompilerAttrs();
  EXPECT_EQ(recorder().lines(), (std::vector<std::string>{"Variable#1.Validity()", "KeyedCollection#1.new()"}));
}

TEST_F(DataModelFrame, CompilerAttributesAreANewEmptyCollectionEachTime) {
  auto first = data_model->GetCompilerAttrs();
  auto second = data_model->GetCompilerAttrs();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Count(), 0);
  EXPECT_EQ(second->Count(), 0);
}

TEST_F(DataModelFrame, InitEditDisplaysRegistersNothing) {
  RecordingScope scope;
  data_model->InitEditDisplays(model.component_model, model.command_list, model.relation_list);
  EXPECT_TRUE(recorder().calls().empty());
  EXPECT_EQ(model.component_model->item_table->items.size(), 0u);
  EXPECT_EQ(model.command_list->Count(), 0);
  EXPECT_EQ(model.relation_list->Count(), 0);
}

TEST_F(DataModelFrame, UnknownNamesLeaveEveryKindOfObjectUntouched) {
  RecordingScope scope;
  auto variable = host::create<host::IDDVariable>();
  auto command = host::create<host::IDDHartCommand>();
  auto menu = host::create<host::IDDMenu>();
  auto method = host::create<host::IDDMethod>();
  auto refresh = host::create<host::IDDRefreshRelation>();
  auto unit = host::create<host::IDDUnitRelation>();
  auto array = host::create<host::IDDItemArray>();
  auto collection = host::create<host::IDDItemCollection>();
  const auto created = recorder().calls().size();
  const std::string name = "no such item";
  auto k = model.kernel;
  auto cm = model.component_model;
  EXPECT_EQ(data_model->ComputeVarAttrs(k, cm, name, variable), variable);
  EXPECT_EQ(data_model->ComputeVarType(k, cm, name, variable), variable);
  EXPECT_EQ(data_model->ComputeCmdAttrs(k, cm, name, command), command);
  EXPECT_EQ(data_model->ComputeMenuAttrs(k, cm, name, menu), menu);
  EXPECT_EQ(data_model->ComputeMethodAttrs(k, cm, name, method), method);
  EXPECT_EQ(data_model->ComputeRefreshSpecifier(k, cm, name, refresh), refresh);
  EXPECT_EQ(data_model->ComputeUnitSpecifier(k, cm, name, unit), unit);
  EXPECT_EQ(data_model->ComputeArrayAttrs(k, cm, name, array), array);
  EXPECT_EQ(data_model->ComputeCollectionAttrs(k, cm, name, collection), collection);
  Ptr<host::Unknown> obj = method;
  host::Bool16 in_abort = host::False16;
  data_model->ExecuteMethodBody(k, cm, name, obj, in_abort);
  EXPECT_EQ(recorder().calls().size(), created) << "no call on any host object";
  EXPECT_EQ(cm->error_log->messages.size(), 0u);
}

}  // namespace
