// Entries that every model of the device holds alike: shared once an item is
// built, and still answering exactly what each model was given.
#include <gtest/gtest.h>

#include "platform/hostlib/commands.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/recorder.h"
#include "platform/hostlib/variables.h"
#include "server/dd_data_model.h"

namespace {

namespace hostlib = platform::hostlib;
using host::Ptr;

struct BuiltModel {
  hostlib::Model model;
  explicit BuiltModel(const Ptr<host::IDDDataModel>& data_model) : model(hostlib::make_model(data_model)) {
    hostlib::init_all(data_model, model);
  }
  hostlib::TypeSpec& type_of(const char* variable) {
    auto item = model.kernel->find_built(variable, host::kind_variable);
    return *hostlib::exact_cast<hostlib::TypeSpec>(hostlib::exact_cast<hostlib::Variable>(item.get())->type_spec.get());
  }
  hostlib::Command& command(const char* name) {
    return *hostlib::exact_cast<hostlib::Command>(model.kernel->find_built(name, host::kind_command).get());
  }
};

class SharedEntries : public ::testing::Test {
 protected:
  Ptr<host::IDDDataModel> data_model = std::make_shared<server::DDDataModel>();
  BuiltModel a{data_model}, b{data_model};
};

TEST_F(SharedEntries, BuiltModelsShareTheirEntriesAndAnswerAlike) {
  auto& unit_a = a.type_of("pressure_unit");
  auto& unit_b = b.type_of("pressure_unit");
  ASSERT_TRUE(unit_a.enum_values.shared());
  ASSERT_TRUE(unit_b.enum_values.shared());
  ASSERT_EQ(unit_a.EnumValueCount(), unit_b.EnumValueCount());
  ASSERT_GT(unit_a.EnumValueCount(), 1);
  for (std::int32_t i = 0; i < unit_a.EnumValueCount(); ++i) {
    EXPECT_EQ(unit_a.EnumValueAt(i)->Value(), unit_b.EnumValueAt(i)->Value());
    EXPECT_EQ(unit_a.EnumValueAt(i)->Description(), unit_b.EnumValueAt(i)->Description());
  }

  // Response codes and data items of a built command, the same way.
  auto& read_a = a.command("read_pv");
  const auto& codes = *hostlib::exact_cast<hostlib::ResponseCodeList>(read_a.response_codes.get());
  EXPECT_TRUE(codes.codes.shared());
  ASSERT_GT(codes.Count(), 0);
  EXPECT_FALSE(codes.Item(0)->Description().empty());
  const auto reply = read_a.Transactions()->Item(0)->Reply();
  ASSERT_GT(reply->Count(), 1);
  const auto item = reply->Item(reply->Count() - 1);
  EXPECT_EQ(item->ItemType(), host::data_item_reference);
  EXPECT_FALSE(item->ItemRef()->Name().empty());
}

// An entry asked for is made again, silently (no creation recorded), kept,
// and a change to it stays with this model.
TEST_F(SharedEntries, AnEntryAskedForIsKeptAndItsChangeStaysWithItsModel) {
  auto& unit_a = a.type_of("pressure_unit");
  auto& unit_b = b.type_of("pressure_unit");
  const auto described = unit_b.EnumValueAt(0)->Description();
  Ptr<host::IDDEnumValue> entry;
  {
    hostlib::RecordingScope recording;
    entry = unit_a.EnumValueAt(0);
    for (const auto& call : hostlib::recorder().calls()) EXPECT_NE(call.operation, "new");
  }
  EXPECT_EQ(unit_a.EnumValueAt(0), entry);
  EXPECT_EQ(unit_a.EnumValue(entry->Value()), entry);
  entry->SetDescription("changed");
  EXPECT_EQ(unit_a.EnumValueAt(0)->Description(), "changed");
  EXPECT_EQ(unit_a.enum_values.data_at(0).description, "changed");
  EXPECT_EQ(unit_b.EnumValueAt(0)->Description(), described);
}

// Entries go only when nothing else can tell them apart: not while someone
// holds one, not once one was named; adding to shared entries makes them the
// list's own again.
TEST(SharedEntryList, LetsEntriesGoOnlyWhenTheListAloneHoldsThem) {
  const auto entry = [](std::int32_t value, const char* description) {
    auto e = std::make_shared<hostlib::EnumValue>();
    e->SetValue(value);
    e->SetDescription(description);
    return e;
  };
  hostlib::TypeSpec type;
  auto held = entry(1, "one");
  type.AddEnumValue(1, held);
  type.AddEnumValue(2, entry(2, "two"));
  type.enum_values.seal();
  EXPECT_FALSE(type.enum_values.shared());
  held.reset();
  type.enum_values.seal();
  ASSERT_TRUE(type.enum_values.shared());
  EXPECT_EQ(type.EnumValue(2)->Description(), "two");

  type.AddEnumValue(3, entry(3, "three"));
  EXPECT_FALSE(type.enum_values.shared());
  ASSERT_EQ(type.EnumValueCount(), 3);
  EXPECT_EQ(type.EnumValueAt(0)->Description(), "one");
  EXPECT_EQ(type.EnumValueAt(2)->Value(), 3);

  hostlib::TypeSpec named;
  named.AddEnumValue(1, entry(1, "one"));
  EXPECT_NE(named.EnumValueAt(0)->ObjectName(), "");
  named.enum_values.seal();
  EXPECT_FALSE(named.enum_values.shared());
  EXPECT_THROW(named.EnumValueAt(1), host::Error);
}

}  // namespace
