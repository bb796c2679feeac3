// The walker that turns one catalogue row into the host calls that register
// or build that variable.
#pragma once

#include <string>

#include "host/host.h"
#include "items/catalogue.h"
#include "items/variables/variable_row.h"

namespace items::variables {

// Creates the host variable, gives it its reference (name, kind 0) and adds
// it to the component model's item table.
void register_variable(const VariableRow& row, const host::Ptr<host::IDDHartComponentModel>& component_model);

// Fills `variable` with the row's attributes, in the order the host expects:
// texts, class, handling, type, arithmetic attributes, entries, post-edit
// action. `kernel` is read only by rows with a run-time hook.
void build_variable(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                    const host::Ptr<host::IDDVariable>& variable);

// Handling: both flags off, then read (index 1) on before write (index 0).
void set_handling(host::IDDVariable& variable, bool read, bool write);

// The failures of the variable builders name ComputeVarAttrs as their
// source unless they say otherwise.
inline constexpr std::string_view compute_operation = "ComputeVarAttrs";

}  // namespace items::variables
