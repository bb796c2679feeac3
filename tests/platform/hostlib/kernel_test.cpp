// The host library's kernel, item table and recorder, against a small data
// model of two variables, one array and one collection.
#include <gtest/gtest.h>

#include "host/create.h"
#include "host/error.h"
#include "host/host.h"
#include "items/catalogue.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"
#include "server/dd_data_model.h"
#include "tests/support/small_model.h"

namespace {

using host::Ptr;
using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;

using test_support::ref;

// Registers "level" and "unit" (variables), "values" (array: 1 -> collection,
// 7 -> "level", 9 -> "ghost", which nobody registers) and "pv" (collection:
// VALUE -> "level", UNIT -> "unit"); counts how often it builds each.
class SmallModel : public server::DDDataModel {
 public:
  int variable_builds = 0, array_builds = 0, collection_builds = 0;
  int failing_builds = 0;  // the next builds of variables that fail

  void InitVariables(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                     Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_variable, {"level", "unit"});
  }
  void InitArrays(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                  Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_array, {"values"});
  }
  void InitCollections(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                       Ptr<host::IDDReferenceList>) override {
    test_support::register_items(cm, host::kind_collection, {"pv"});
  }
  Ptr<host::IDDVariable> ComputeVarAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                         const std::string& name, Ptr<host::IDDVariable>& obj) override {
    ++variable_builds;
    if (failing_builds > 0) {
      --failing_builds;
      throw host::Error(host::E_FAIL, "SmallModel", "the builder failed for " + name);
    }
    obj->SetLabel(name + " label");
    // Entries and a limit, added to the descriptor the variable has.
    const auto type_desc = obj->TypeSpec();
    type_desc->SetTypeCode(host::type_enumerated);
    for (std::int32_t v : {1, 2}) type_desc->AddEnumValue(v, host::create<host::IDDEnumValue>());
    type_desc->AddMinValue(0, host::Value(std::int32_t{1}));
    return obj;
  }
  Ptr<host::IDDItemArray> ComputeArrayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>, const std::string&,
                                            Ptr<host::IDDItemArray>& obj) override {
    ++array_builds;
    test_support::set_elements(
        *obj,
        {{1, {"pv", host::kind_collection}}, {7, {"level", host::kind_variable}}, {9, {"ghost", host::kind_variable}}});
    return obj;
  }
  Ptr<host::IDDItemCollection> ComputeCollectionAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                      const std::string&, Ptr<host::IDDItemCollection>& obj) override {
    ++collection_builds;
    test_support::set_members(*obj, {{"VALUE", {"level"}}, {"UNIT", {"unit"}}});
    return obj;
  }
};

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::hostlib::init_all(data_model, model); }
  Ptr<host::IDDItemArray> values() { return kernel->LookupArray(ref("values", host::kind_array)); }

  std::shared_ptr<SmallModel> data_model = std::make_shared<SmallModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
  std::shared_ptr<platform::hostlib::Kernel> kernel = model.kernel;
};

TEST_F(KernelTest, LookupsAnswerNullForWhatDoesNotExist) {
  EXPECT_EQ(kernel->LookupVariable(ref("nothing", host::kind_variable)), nullptr);
  EXPECT_EQ(kernel->LookupVariable(ref("Level", host::kind_variable)), nullptr) << "names are case-sensitive";
  EXPECT_EQ(kernel->LookupArray(ref("level", host::kind_array)), nullptr) << "a variable is no array";
  EXPECT_EQ(kernel->LookupCollection(nullptr), nullptr);
  EXPECT_EQ(kernel->LookupMethod(ref("level", host::kind_method)), nullptr);
  EXPECT_NE(kernel->LookupVariable(ref("level", host::kind_variable)), nullptr);
}

TEST_F(KernelTest, BuildsAttributesOnDemandAndOnlyOnce) {
  auto level = kernel->LookupVariable(ref("level", host::kind_variable));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->Label(), "level label");
  kernel->LookupVariable(ref("level", host::kind_variable));
  EXPECT_EQ(data_model->variable_builds, 1);

  // The array was never asked for: following an element builds it, and the
  // collection behind the element.
  auto element = kernel->ArrayElement(values(), host::Value(std::int16_t{1}));
  ASSERT_NE(element, nullptr);
  auto member = kernel->CollectionMember(element->AsCollection(), host::Value("VALUE"));
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->ItemRef()->Name(), "level");
  EXPECT_EQ(data_model->array_builds, 1);
  EXPECT_EQ(data_model->collection_builds, 1);
}

// A builder that throws leaves the item unbuilt: the next look-up builds it
// again instead of handing out an item without its attributes.
TEST_F(KernelTest, AnItemWhoseBuilderFailsIsBuiltAgainOnTheNextLookup) {
  data_model->failing_builds = 1;
  EXPECT_THROW(kernel->LookupVariable(ref("level", host::kind_variable)), host::Error);
  auto level = kernel->LookupVariable(ref("level", host::kind_variable));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->Label(), "level label");
  EXPECT_EQ(data_model->variable_builds, 2);
}

// Built again (its attributes follow values that changed), a variable has
// each enumeration entry and limit once, not once per build.
TEST_F(KernelTest, AVariableBuiltAgainHasEachEnumerationEntryAndLimitOnce) {
  const auto item = model.component_model->item_table->find("level", host::kind_variable);
  kernel->ensure_built(item);
  kernel->rebuild(item);
  kernel->rebuild(item);
  EXPECT_EQ(data_model->variable_builds, 3);
  const auto type_desc = item->AsVariable()->TypeSpec();
  EXPECT_EQ(type_desc->EnumValueCount(), 2);
  EXPECT_EQ(type_desc->MinValues()->Count(), 1);
}

TEST_F(KernelTest, ArrayElementTakesAnyIntegerKindAndAnswersNullOtherwise) {
  struct Case {
    host::Value index;
    const char* expected;  // name of the item found, or nullptr
  };
  const Case cases[] = {
      {host::Value(std::int16_t{7}), "level"},
      {host::Value(std::int32_t{7}), "level"},
      {host::Value(std::uint8_t{7}), "level"},
      {host::Value(std::int16_t{3}), nullptr},
      {host::Value(7.0), nullptr},
      {host::Value("7"), nullptr},
      {host::Value(), nullptr},
      {host::Value(std::int16_t{9}), nullptr},  // not registered
  };
  for (const auto& c : cases) {
    auto item = kernel->ArrayElement(values(), c.index);
    if (c.expected) {
      ASSERT_NE(item, nullptr) << c.index.describe();
      EXPECT_EQ(item->ItemRef()->Name(), c.expected);
    } else {
      EXPECT_EQ(item, nullptr) << c.index.describe();
    }
  }
  EXPECT_EQ(kernel->ArrayElement(nullptr, host::Value(std::int16_t{7})), nullptr);
}

TEST_F(KernelTest, CollectionMemberByExactName) {
  auto pv = kernel->LookupCollection(ref("pv", host::kind_collection));
  EXPECT_NE(kernel->CollectionMember(pv, host::Value("UNIT")), nullptr);
  EXPECT_EQ(kernel->CollectionMember(pv, host::Value("unit")), nullptr);
  EXPECT_EQ(kernel->CollectionMember(pv, host::Value(std::int16_t{0})), nullptr);
  EXPECT_EQ(kernel->CollectionMember(nullptr, host::Value("UNIT")), nullptr);
}

TEST_F(KernelTest, ItemTableFindsTheFirstItemAddedUnderNameAndKind) {
  auto table = model.component_model->item_table;
  const auto before = table->items.size();
  data_model->InitVariables(model.component_model, model.command_list, model.relation_list);
  EXPECT_EQ(table->items.size(), before + 2) << "a second Init adds the items again";
  EXPECT_EQ(table->Find(ref("level", host::kind_variable)), table->items[0]);
  EXPECT_EQ(table->Find(ref("level", host::kind_menu)), nullptr);
  EXPECT_EQ(table->Find(nullptr), nullptr);
}

TEST_F(KernelTest, ComponentModelWithoutARuntimeFailsToRunMethods) {
  EXPECT_THROW(model.component_model->MethodRuntime(nullptr, "m"), host::Error);
}

TEST(Recorder, IsOffByDefaultAndNumbersObjectsPerRecording) {
  auto untouched = host::create<host::IDDVariable>();
  untouched->SetLabel("not recorded");
  EXPECT_TRUE(recorder().calls().empty() || !recorder().on());

  std::vector<std::string> lines;
  {
    RecordingScope scope;
    auto v = host::create<host::IDDVariable>();
    v->SetHandling(host::handling_read, true);
    v->TypeSpec()->AddMinValue(0, host::Value(std::int16_t{2}));
    v->TypeSpec()->AddMaxValue(0, host::Value(3.6));
    v->SetPostEditActions(host::create<host::IDDReferenceList>(), 1, 0);
    lines = recorder().lines();
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Variable#1.new()",
                       "Variable#1.SetHandling(i32:1, bool:-1)",
                       "Variable#1.TypeSpec()",
                       "TypeSpec#1.AddMinValue(i32:0, i16:2)",
                       "Variable#1.TypeSpec()",
                       "TypeSpec#1.AddMaxValue(i32:0, f64:3.6)",
                       "ReferenceList#1.new()",
                       "Variable#1.SetPostEditActions(obj:ReferenceList#1, i32:1, i32:0)",
                   }));
  untouched->SetLabel("still not recorded");
  EXPECT_EQ(recorder().calls().size(), lines.size());
}

}  // namespace
