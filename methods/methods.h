// The methods of the device description: registration, attributes, bodies.
#pragma once

#include <string_view>

#include "host/host.h"

namespace methods {

void register_all(const host::Ptr<host::IDDHartComponentModel>& component_model);

// Sets the attributes of the method named `name` on `method`; false, with
// nothing touched, when no method has that name.
bool build(std::string_view name, const host::Ptr<host::IDDMethod>& method);

// Runs the body of the method named `name` to its end; false, with nothing
// run, when no method has that name.
bool execute(std::string_view name, const host::Ptr<host::IDDKernel>& kernel,
             const host::Ptr<host::IDDHartComponentModel>& component_model, const host::Ptr<host::Unknown>& obj,
             host::Bool16 in_abort);

}  // namespace methods
