// Registration of the 15 methods and the attributes they are given.
#include <gtest/gtest.h>

#include "platform/hostlib/methods.h"
#include "platform/hostlib/model.h"
#include "server/dd_data_model.h"

namespace {

using host::Ptr;
using platform::hostlib::recorder;
using platform::hostlib::RecordingScope;

class MethodRegistration : public ::testing::Test {
 protected:
  Ptr<host::IDDMethod> attributes_of(const std::string& name, Ptr<host::IDDMethod> method) {
    return data_model->ComputeMethodAttrs(model.kernel, model.component_model, name, method);
  }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

TEST_F(MethodRegistration, InitMethodsAddsTheFifteenMethodsInOrderAndTouchesNeitherList) {
  RecordingScope scope;
  data_model->InitMethods(model.component_model, model.command_list, model.relation_list);
  const auto lines = recorder().lines();

  const std::vector<std::string> names = {"post_edit_27",
                                          "post_edit_28",
                                          "automatic_4mA",
                                          "automatic_20mA",
                                          "automatic_bias",
                                          "automatic_low_sensor_cal",
                                          "automatic_high_sensor_cal",
                                          "abort_simulation",
                                          "sim_current",
                                          "abort_dynamic",
                                          "last_diag_meth",
                                          "__NDQ__ResetCCFMethod",
                                          "__NDQ__init_download",
                                          "__NDQ__pre_download",
                                          "__NDQ__post_download"};
  const auto& items = model.component_model->item_table->items;
  ASSERT_EQ(items.size(), names.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* method = dynamic_cast<platform::hostlib::Method*>(items[i].get());
    ASSERT_NE(method, nullptr) << i;
    EXPECT_EQ(method->name(), names[i]);
    EXPECT_EQ(method->kind(), host::kind_method);
  }
  EXPECT_EQ(model.command_list->Count(), 0);
  EXPECT_EQ(model.relation_list->Count(), 0);
  // Each: a new method, a new reference, Assign, SetItemRef, AsItem, Add.
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 7),
      (std::vector<std::string>{"Method#1.new()", "ItemRef#1.new()", "ItemRef#1.Assign(text:\"post_edit_27\", i32:4)",
                                "Method#1.SetItemRef(obj:ItemRef#1)", "ComponentModel#1.ItemTable()",
                                "Method#1.AsItem()", "ItemTable#1.Add(obj:Method#1)"}));
  EXPECT_EQ(lines.size(), 7u * 15u);
}

TEST_F(MethodRegistration, LabelsAreTheStoredTextsAndNothingElseIsSet) {
  const std::pair<const char*, const char*> labels[] = {
      {"post_edit_27", "POST_EDIT_27"},
      {"post_edit_28", "POST_EDIT_28"},
      {"automatic_4mA", " 4 mA VALUE AUTOM.|049 4 mA WERT AUTOM."},
      {"automatic_20mA", "20 mA VALUE AUTOM.|04920 mA WERT AUTOM."},
      {"automatic_bias", "BIAS PRES. AUTOM.|049BIAS DRUCK AUTOM."},
      {"automatic_low_sensor_cal", "LOW SENS CAL.|049LOW SENS CAL."},
      {"automatic_high_sensor_cal", "HIGH SENS CAL.|049HIGH SENS CAL."},
      {"abort_simulation", "ABORT SIMULATION|049BENDIGUNG SIM."},
      {"sim_current", "SIM. CURRENT|049SIM. STROMAUSGANG"},
      {"abort_dynamic", "ABORT DYNAMIC|049BENDIGUNG DYN."},
      {"last_diag_meth", "LAST DIAGNOSTIC|049LETZT. DIAGN. CODE"},
  };
  for (const auto& [name, label] : labels) {
    auto method = host::create<host::IDDMethod>();
    RecordingScope scope;
    EXPECT_EQ(attributes_of(name, method), method);
    EXPECT_EQ(recorder().lines(), std::vector<std::string>{"Method#1.SetLabel(text:\"" + std::string(label) + "\")"});
  }
}

TEST_F(MethodRegistration, ResetCcfGetsLabelHelpAndExactlyClassFlag9WhateverItHadBefore) {
  auto method = host::create<host::IDDMethod>();
  auto* held = dynamic_cast<platform::hostlib::Method*>(method.get());
  held->method_class->flags.assign(11, true);
  std::vector<std::string> lines;
  {
    RecordingScope scope;
    attributes_of("__NDQ__ResetCCFMethod", method);
    lines = recorder().lines();
  }
  EXPECT_EQ(held->label, "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers");
  EXPECT_EQ(held->help,
            "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually.|de|Zurücksetzen "
            "des Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell zurückgesetzt "
            "werden.");
  EXPECT_EQ(held->method_class->on_indices(), std::vector<std::int32_t>{9});

  std::vector<std::string> expected = {"Method#1.SetLabel(text:\"" + *held->label + "\")",
                                       "Method#1.SetHelp(text:\"" + *held->help + "\")", "Method#1.Class()"};
  for (int flag = 0; flag <= 10; ++flag)
    expected.push_back("MethodClassSet#1.SetFlag(i32:" + std::to_string(flag) + ", bool:0)");
  expected.push_back("Method#1.Class()");
  expected.push_back("MethodClassSet#1.SetFlag(i32:9, bool:-1)");
  EXPECT_EQ(lines, expected);
}

TEST_F(MethodRegistration, DownloadMethodsAndUnknownNamesGetTheVeryObjectBackUntouched) {
  for (const char* name :
       {"__NDQ__init_download", "__NDQ__pre_download", "__NDQ__post_download", "automatic_4ma", "sim_current ", ""}) {
    auto method = host::create<host::IDDMethod>();
    const auto original = method;
    RecordingScope scope;
    EXPECT_EQ(attributes_of(name, method), original) << name;
    EXPECT_EQ(method, original);
    EXPECT_TRUE(recorder().lines().empty()) << name;
  }
}

}  // namespace
