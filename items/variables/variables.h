// The variables of the device description.
#pragma once

#include <string_view>

#include "host/host.h"

namespace items::variables {

// Registers every variable with the component model's item table.
void register_all(const host::Ptr<host::IDDHartComponentModel>& component_model);

// Fills `variable` with the attributes of the variable named `name`; false,
// with nothing touched, when no variable has that name.
bool build(std::string_view name, const host::Ptr<host::IDDKernel>& kernel,
           const host::Ptr<host::IDDHartComponentModel>& component_model, const host::Ptr<host::IDDVariable>& variable);

}  // namespace items::variables
