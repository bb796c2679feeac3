// A small stand-in for the transmitter's model around the server's own
// commands: just the arrays, the collection and the variables that the
// conditional data items reach, with knobs to take pieces away.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "items/catalogue.h"
#include "platform/hostlib/model.h"
#include "server/dd_data_model.h"

namespace test_support {

using host::Ptr;

// A new reference to an item, as the server makes them.
inline constexpr auto ref = &items::make_ref;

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
    for (const char* name :
         {"pressure_unit", "measured_parameter", "lower_range_value", "low_sensor_cal", "user_text", "nul_unit",
          "format", "variable_array_index", "format_table_index", "security_locking_DIAGNOSTIC"}) {
      auto v = host::create<host::IDDVariable>();
      v->SetItemRef(ref(name, host::kind_variable));
      cm->ItemTable()->Add(v->AsItem());
    }
  }
  void InitArrays(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                  Ptr<host::IDDReferenceList>) override {
    for (const char* name : {"dynamic_variables", "variable_array_val", "variable_array_unit", "format_table"}) {
      if (!format_table && std::string(name) == "format_table") continue;
      auto a = host::create<host::IDDItemArray>();
      a->SetItemRef(ref(name, host::kind_array));
      cm->ItemTable()->Add(a->AsItem());
    }
  }
  void InitCollections(Ptr<host::IDDHartComponentModel> cm, Ptr<host::IDDReferenceList>,
                       Ptr<host::IDDReferenceList>) override {
    auto c = host::create<host::IDDItemCollection>();
    c->SetItemRef(ref("var_collection_level_1", host::kind_collection));
    cm->ItemTable()->Add(c->AsItem());
  }
  Ptr<host::IDDVariable> ComputeVarAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>, const std::string&,
                                         Ptr<host::IDDVariable>& obj) override {
    return obj;
  }
  Ptr<host::IDDItemArray> ComputeArrayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                            const std::string& name, Ptr<host::IDDItemArray>& obj) override {
    using Element = std::tuple<std::int16_t, const char*, std::int32_t>;
    std::vector<Element> elements;
    if (name == "dynamic_variables" && pv_element) elements = {{1, "var_collection_level_1", host::kind_collection}};
    if (name == "variable_array_val")
      elements = {{1, "lower_range_value", 0}, {116, "low_sensor_cal", 0}, {162, "user_text", 0}};
    if (name == "variable_array_unit")
      elements = {{1, "pressure_unit", 0}, {116, "pressure_unit", 0}, {162, "nul_unit", 0}};
    if (name == "format_table") elements = {{0, "format", 0}};
    obj->SetElements(host::create<host::IDDArrayElementList>());
    for (auto [index, item, kind] : elements) {
      auto e = host::create<host::IDDArrayElement>();
      e->SetElementIndex(index);
      e->SetItemRef(ref(item, kind));
      obj->Elements()->Add(e, 0, 0);
    }
    return obj;
  }
  Ptr<host::IDDItemCollection> ComputeCollectionAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                      const std::string&, Ptr<host::IDDItemCollection>& obj) override {
    obj->SetMembers(host::create<host::IDDMemberList>());
    for (auto [member, item, kind] : {std::tuple{"DIGITAL_UNITS", "pressure_unit", 0},
                                      {"DIGITAL_VALUE", "measured_parameter", 0},
                                      {"ANALOG_VALUE", "var_collection_level_1", int{host::kind_collection}}}) {
      auto m = host::create<host::IDDMember>();
      m->SetName(member);
      m->SetItemRef(ref(item, kind));
      obj->Members()->Add(m);
    }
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
