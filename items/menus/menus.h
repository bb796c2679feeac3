// The menus of the device description.
#pragma once

#include <string_view>

#include "host/host.h"

namespace items::menus {

void register_all(const host::Ptr<host::IDDHartComponentModel>& component_model);

// Fills `menu` for the menu named `name`; false, with nothing touched, when
// no menu has that name.
bool build(std::string_view name, const host::Ptr<host::IDDKernel>& kernel,
           const host::Ptr<host::IDDHartComponentModel>& component_model, const host::Ptr<host::IDDMenu>& menu);

}  // namespace items::menus
