// The HART commands of the device description.
#pragma once

#include <string_view>

#include "host/host.h"

namespace items::commands {

// Registers every command: its reference goes to `command_list`, the command
// to the component model's item table.
void register_all(const host::Ptr<host::IDDHartComponentModel>& component_model,
                  const host::Ptr<host::IDDReferenceList>& command_list);

// Fills `command` for the command named `name`; false, with nothing touched,
// when no command has that name.
bool build(std::string_view name, const host::Ptr<host::IDDKernel>& kernel,
           const host::Ptr<host::IDDHartComponentModel>& component_model,
           const host::Ptr<host::IDDHartCommand>& command);

}  // namespace items::commands
