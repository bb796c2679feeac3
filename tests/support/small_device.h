// A small stand-in for the transmitter's model around the server's own
// commands: just the arrays, the collection and the variables that the
// conditional data items reach, with knobs to take pieces away.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "platform/hostlib/model.h"
#include "server/dd_data_model.h"
#include "tests/support/small_model.h"

namespace test_support {

// dynamic_variables: 1 -> var_collection_level_1 (unless `pv_element` is off).
// var_collection_level_1: DIGITAL_UNITS -> pressure_unit, DIGITAL_VALUE ->
//   measured_parameter, ANALOG_VALUE -> the collection itself (no variable);
//   no PERCENT_RANGE.
// variable_array_val / variable_array_unit: 1, 116 and 162.
// format_table: 0 -> format (not registered when `format_table` is off).
class SmallDevice : public server::DDDataModel {
 public:
  bool pv_element = true;
  bool format_table = true;

  void InitVariables(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                     Ptr<host::IDDReferenceList>) override {
    register_items(cm, host::kind_variable,
                   {"pressure_unit", "measured_parameter", "lower_range_value", "low_sensor_cal", "user_text",
                    "nul_unit", "format", "variable_array_index", "format_table_index", "security_locking_DIAGNOSTIC"});
  }
  void InitArrays(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                  Ptr<host::IDDReferenceList>) override {
    register_items(cm, host::kind_array, {"dynamic_variables", "variable_array_val", "variable_array_unit"});
    if (format_table) register_items(cm, host::kind_array, {"format_table"});
  }
  void InitCollections(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                       Ptr<host::IDDReferenceList>) override {
    register_items(cm, host::kind_collection, {"var_collection_level_1"});
  }
  Ptr<host::IDDVariable> ComputeVarAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>, const std::string&,
                                         Ptr<host::IDDVariable>& obj) override {
    return obj;
  }
  Ptr<host::IDDItemArray> ComputeArrayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                            const std::string& name, Ptr<host::IDDItemArray>& obj) override {
    std::vector<ElementRow> elements;
    if (name == "dynamic_variables" && pv_element) elements = {{1, {"var_collection_level_1", host::kind_collection}}};
    if (name == "variable_array_val")
      elements = {{1, {"lower_range_value"}}, {116, {"low_sensor_cal"}}, {162, {"user_text"}}};
    if (name == "variable_array_unit")
      elements = {{1, {"pressure_unit"}}, {116, {"pressure_unit"}}, {162, {"nul_unit"}}};
    if (name == "format_table") elements = {{0, {"format"}}};
    set_elements(*obj, elements);
    return obj;
  }
  Ptr<host::IDDItemCollection> ComputeCollectionAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                      const std::string&, Ptr<host::IDDItemCollection>& obj) override {
    set_members(*obj, {{"DIGITAL_UNITS", {"pressure_unit"}},
                       {"DIGITAL_VALUE", {"measured_parameter"}},
                       {"ANALOG_VALUE", {"var_collection_level_1", host::kind_collection}}});
    return obj;
  }
};

// The model of a SmallDevice, every item but the commands built up front so
// that a recording shows only what a command's builder does.
struct SmallModel {
  std::shared_ptr<SmallDevice> device = std::make_shared<SmallDevice>();
  platform::hostlib::Model model = platform::hostlib::make_model(device);

  void init() {
    platform::hostlib::init_all(device, model);
    for (const auto& item : model.component_model->item_table->items)
      if (item->ItemRef()->Kind() != host::kind_command && item->ItemRef()->Kind() != host::kind_menu)
        model.kernel->ensure_built(item);
  }
  void set(const std::string& variable, const host::Value& value) {
    model.kernel->LookupVariable(ref(variable, host::kind_variable))->SetValue(value);
  }
  // The command object registered under that name.
  Ptr<host::IDDHartCommand> command(const std::string& name) {
    return model.component_model->item_table->find(name, host::kind_command)->AsCommand();
  }
  void build(const std::string& name, Ptr<host::IDDHartCommand> command) {
    device->ComputeCmdAttrs(model.kernel, model.component_model, name, command);
  }
  // The registered command, built by the server.
  Ptr<host::IDDHartCommand> compute(const std::string& name) {
    auto obj = command(name);
    build(name, obj);
    return obj;
  }
  const std::vector<std::string>& log() const { return model.component_model->error_log->messages; }
};

}  // namespace test_support
