// The methods against the server's own catalogues: the references that the
// variables make to methods, and a trim run on the real arrays, collections
// and variables through the host library's runtime.
#include <gtest/gtest.h>

#include <deque>

#include "platform/hostlib/method_runtime.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/variables.h"
#include "server/dd_data_model.h"

namespace {

using host::Ptr;
using platform::hostlib::Answer;
using platform::hostlib::Dialog;

class MethodsOnServerCatalogues : public ::testing::Test {
 protected:
  void SetUp() override { platform::hostlib::init_all(data_model, model); }
  platform::hostlib::Variable& host_variable(const std::string& name) {
    return dynamic_cast<platform::hostlib::Variable&>(
        *model.component_model->item_table->find(name, host::kind_variable));
  }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

TEST_F(MethodsOnServerCatalogues, EveryPostEditActionOfAVariableNamesARegisteredMethod) {
  int actions = 0;
  for (const auto& item : model.component_model->item_table->items) {
    auto variable = item->AsVariable();
    if (!variable) continue;
    model.kernel->ensure_built(item);
    const auto list = variable->PostEditActions();
    for (std::int32_t i = 0; list && i < list->Count(); ++i, ++actions) {
      const auto ref = list->Item(i);
      EXPECT_EQ(ref->Kind(), host::kind_method);
      EXPECT_NE(model.kernel->LookupMethod(ref), nullptr) << ref->Name();
    }
  }
  EXPECT_EQ(actions, 2) << "sensor_table_index and sensor_table_value";
}

TEST_F(MethodsOnServerCatalogues, TrimFindsTheProcessValueAndUnitThroughThePrimaryVariableCollection) {
  struct Link final : platform::hostlib::DeviceLink {
    std::vector<std::int16_t> commands;
    platform::hostlib::LinkReply exchange(std::int16_t command, std::int16_t,
                                          platform::hostlib::WorkingValues&) override {
      commands.push_back(command);
      platform::hostlib::LinkReply reply;
      if (command == 1)
        reply.values = {{"measured_parameter", host::Value(1.2345f)}, {"pressure_unit", host::Value(std::uint8_t{7})}};
      return reply;
    }
  };
  struct Ui final : platform::hostlib::MethodUi {
    std::vector<Dialog> shown;
    Answer ask(const Dialog& dialog) override {
      shown.push_back(dialog);
      return shown.size() == 1 ? Answer::choose(1) : Answer::abort();
    }
  };
  auto link = std::make_shared<Link>();
  auto ui = std::make_shared<Ui>();
  platform::hostlib::MethodServices services;
  services.link = link;
  services.ui = ui;
  platform::hostlib::install_method_runtime(model.kernel, services);
  host_variable("format").value = host::Value(std::uint8_t{2});  // two decimals

  Ptr<host::Unknown> obj = host::create<host::IDDMethod>();
  host::Bool16 in_abort = host::False16;
  data_model->ExecuteMethodBody(model.kernel, model.component_model, "automatic_4mA", obj, in_abort);

  EXPECT_TRUE(model.component_model->error_log->messages.empty());
  EXPECT_EQ(link->commands, (std::vector<std::int16_t>{1, 1}));
  ASSERT_EQ(ui->shown.size(), 2u);
  EXPECT_EQ(ui->shown[0].prompt, "Current applied process value:       >   1.23 bar");
  EXPECT_EQ(ui->shown[0].options, (std::vector<std::string>{"Set as 4 mA value", "Read new value"}));
}

}  // namespace
