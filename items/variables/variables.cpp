/*
 * Connects the variable catalogue to the host: register_all passes each catalogue row to
 * register_variable in catalogue order, and build looks a row up by name and has build_variable
 * fill the host's variable object from it.
 */
#include "items/variables/variables.h"

#include "items/catalogue.h"
#include "items/variables/variable_builder.h"
#include "items/variables/variable_catalogue.h"

namespace items::variables {

void register_all(const host::Ptr<host::IDDHartComponentModel>& component_model) {
  items::require(component_model, "component model", "InitVariables");
  for (const auto& row : catalogue) register_variable(row, component_model);
}

bool build(std::string_view name, const host::Ptr<host::IDDKernel>& kernel,
           const host::Ptr<host::IDDHartComponentModel>&, const host::Ptr<host::IDDVariable>& variable) {
  // find_by_name takes the catalogue itself as its template argument, so build searches the same
  // rows that register_all walks.
  const auto* row = find_by_name<catalogue>(name);
  if (!row) return false;
  build_variable(*row, kernel, variable);
  return true;
}

}  // namespace items::variables
