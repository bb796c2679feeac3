// A data model with every variable, array and collection registered, as a
// host holds it, and helpers to build and inspect variables.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/hostlib/model.h"
#include "platform/hostlib/variables.h"
#include "server/dd_data_model.h"

namespace variables_test {

using host::Ptr;

inline Ptr<host::IDDItemRef> items_ref(const std::string& name, std::int32_t kind = host::kind_array) {
  auto ref = host::create<host::IDDItemRef>();
  ref->Assign(name, kind);
  return ref;
}

class RegisteredModel : public ::testing::Test {
 protected:
  void SetUp() override { platform::hostlib::init_all(data_model, model); }

  // The variable the host registered under `name`, not built yet.
  Ptr<host::IDDVariable> registered(const std::string& name) {
    auto item = model.component_model->item_table->find(name, host::kind_variable);
    return item ? item->AsVariable() : nullptr;
  }

  // Builds a fresh variable object through the data model.
  Ptr<host::IDDVariable> build(const std::string& name) {
    auto variable = host::create<host::IDDVariable>();
    data_model->ComputeVarAttrs(model.kernel, model.component_model, name, variable);
    return variable;
  }

  // The host's current value of a registered variable.
  void hold(const std::string& name, const host::Value& value) { registered(name)->SetValue(value); }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

inline platform::hostlib::Variable& state(const Ptr<host::IDDVariable>& v) {
  return dynamic_cast<platform::hostlib::Variable&>(*v);
}
inline platform::hostlib::TypeSpec& spec_state(const Ptr<host::IDDVariable>& v) {
  return dynamic_cast<platform::hostlib::TypeSpec&>(*state(v).type_spec);
}

// The values of the enumeration entries, in the order added.
inline std::vector<std::int32_t> entry_values(const Ptr<host::IDDVariable>& v) {
  std::vector<std::int32_t> values;
  for (const auto& [value, entry] : spec_state(v).enum_values) values.push_back(value);
  return values;
}

// Recorder lines with every text argument longer than 40 bytes elided, so
// that call orders read at a glance.
inline std::vector<std::string> shortened(const std::vector<std::string>& lines) {
  static const std::regex long_text(R"(text:"([^"]{41,})\")");
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, long_text))
      out.push_back(m.prefix().str() + "text:<long>" + m.suffix().str());
    else
      out.push_back(line);
  }
  return out;
}

}  // namespace variables_test
