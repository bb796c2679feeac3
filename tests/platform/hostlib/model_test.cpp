// What the host library takes from host/interfaces.def's kind rows: the kind
// codes and the order of the Init operations. Both are written here again,
// as a host expects them, so that a row that moves fails a check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/items.h"
#include "platform/hostlib/model.h"
#include "server/dd_data_model.h"

namespace {

using host::Ptr;

TEST(ItemKinds, CodesAreTheKindCodesOfItemReferences) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {host::kind_variable, 0},         {host::kind_command, 1},       {host::kind_menu, 2},
      {host::kind_edit_display, 3},     {host::kind_method, 4},        {host::kind_refresh_relation, 5},
      {host::kind_unit_relation, 6},    {host::kind_array, 8},         {host::kind_collection, 9},
  };
  for (const auto& [kind, code] : cases) EXPECT_EQ(kind, code);
  std::size_t rows = 0;
#define HOST_KIND(Kind, Code, Init) ++rows;
#include "host/interfaces.def"
  EXPECT_EQ(rows, std::size(cases));
}

// The real data model, noting each Init operation as it is called.
class InitSpy : public server::DDDataModel {
 public:
  std::vector<std::string> calls;
#define SPY(Operation)                                                                                       \
  void Operation(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList> commands,                \
                 Ptr<host::IDDReferenceList> relations) override {                                           \
    calls.push_back(#Operation);                                                                             \
    server::DDDataModel::Operation(std::move(cm), std::move(commands), std::move(relations));              \
  }
  SPY(InitVariables)
  SPY(InitCommands)
  SPY(InitMenus)
  SPY(InitEditDisplays)
  SPY(InitMethods)
  SPY(InitRelations)
  SPY(InitArrays)
  SPY(InitCollections)
#undef SPY
};

TEST(InitAll, CallsEveryInitOperationOnceInTheHostsOrder) {
  auto spy = std::make_shared<InitSpy>();
  auto model = platform::hostlib::make_model(spy);
  platform::hostlib::init_all(spy, model);
  const std::vector<std::string> expected = {"InitVariables", "InitCommands", "InitMenus",  "InitEditDisplays",
                                             "InitMethods",   "InitRelations", "InitArrays", "InitCollections"};
  EXPECT_EQ(spy->calls, expected);
  EXPECT_GT(model.component_model->item_table->items.size(), 0u);
  EXPECT_GT(model.relation_list->Count(), 0);
}

}  // namespace
