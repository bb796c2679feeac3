// The host's view of a device model as JSON: what every Init operation
// registered and what one Compute per item filled in.
#pragma once

#include "host/server.h"
#include "platform/hostlib/model.h"
#include "tolvis/session/json.h"

namespace tolvis::session {

// Builds every registered item once, in item-table order (items that a
// builder looks up are built on demand, and then not again).
void build_every_item(const platform::hostlib::Model& model);

// The whole model. `kernel_information` may be null when the server offers
// none; the key is then absent.
Json dump_model(const platform::hostlib::Model& model, host::IKernelInformation* kernel_information);

// The parts, for tests and for the other views of the host.
Json dump_kernel_information(host::IKernelInformation& info);
Json dump_item(const host::Ptr<host::IDDItem>& item);
Json value_json(const host::Value& value);

}  // namespace tolvis::session
