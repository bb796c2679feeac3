// Loop-current trim: take the pressure applied now as the 4 mA or the 20 mA
// point of the current output.
#include "items/catalogue.h"
#include "methods/bodies.h"
#include "text/error_report.h"

namespace methods {

namespace {

using text::TaggedText;

struct TrimPoint {
  std::int16_t set_range_value;  // the command that takes the applied pressure
  TaggedText options;
  int value_line;  // where the prompt's two references stand in the device's DDL source
  int unit_line;
};

constexpr TrimPoint point_4mA{command::set_pv_lower_range_value,
                              {"Set as 4 mA value;Read new value", text::de049, "Als 4 mA setzen;Wert neu einlesen"},
                              1315,
                              1316};
constexpr TrimPoint point_20mA{command::set_pv_upper_range_value,
                               {"Set as 20 mA value;Read new value", text::de049, "Als 20 mA setzen;Wert neu einlesen"},
                               1361,
                               1362};

// Where the DDL expression dynamic_variables[1].<member> has its two parts.
constexpr int element_column = 40;
constexpr int member_column = 46;
constexpr const char* nothing = "!Nothing!";

void log_error(const Call& call, int line, int column, std::string_view message) {
  call.component_model->ErrorLog()->LogError(text::error_report({text::device_ddl, line, column}, message));
}

// The name of the variable that dynamic_variables[1].<member> stands for at
// this moment, or "!Nothing!" when the path does not lead to a variable.
std::string primary_variable(const Call& call, const char* member_name, int line) {
  host::Ptr<host::IDDItemCollection> collection;
  if (auto array = call.kernel->LookupArray(items::make_ref("dynamic_variables", host::kind_array))) {
    if (auto element = call.kernel->ArrayElement(array, host::Value(std::int16_t{1}))) {
      if (element->ItemRef()->Kind() == host::kind_collection)
        collection = element->AsCollection();
      else
        log_error(call, line, element_column, text::must_be_collections);
    }
  }
  if (!collection) return nothing;

  const auto member = call.kernel->CollectionMember(collection, host::Value(member_name));
  if (!member) {
    log_error(call, line, member_column, text::evaluates_to_nothing);
    return nothing;
  }
  if (member->ItemRef()->Kind() != host::kind_variable) {
    log_error(call, line, member_column, text::must_be_Variable);
    return nothing;
  }
  return member->ItemRef()->Name();
}

void trim(const Call& call, const TrimPoint& point) {
  Frame f(call, Buffers::status, Reactions::response_code);
  f.varid[0] = f.var_id(primary_variable(call, "DIGITAL_VALUE", point.value_line));
  f.varid[1] = f.var_id(primary_variable(call, "DIGITAL_UNITS", point.unit_line));

  // Ends only through the abort sequence.
  for (;;) {
    f.send(command::read_pv);
    f.hand_over({Local::rc, Local::varid, Local::status});
    f.rc = f.select_from_list(process_value_prompt, f.ids(), point.options);
    if (f.rc != 0) continue;  // "Read new value", or anything but the first option

    f.send_checked(point.set_range_value);
    f.rt->IntAssign(variable_array_index, element::lower_range_value);
    f.send_checked(command::read_unit_parameter);
    f.rt->IntAssign(variable_array_index, element::upper_range_value);
    f.send_checked(command::read_unit_parameter);
  }
}

}  // namespace

void automatic_4mA(const Call& call) { trim(call, point_4mA); }
void automatic_20mA(const Call& call) { trim(call, point_20mA); }

}  // namespace methods
