// The device status block as text and as JSON, for `status`, the report and
// the interactive session.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

#include "tolvis/cli/device_status.h"

namespace tolvis::cli {

// Grouped by severity, errors first; then the raw bytes and codes.
void print_status(std::ostream& out, const DeviceStatus& status);
nlohmann::ordered_json status_json(const DeviceStatus& status);
// The conditions alone: [{severity, variable, bit, text}], as `status_json` has them.
nlohmann::ordered_json conditions_json(const std::vector<StatusCondition>& conditions);

}  // namespace tolvis::cli
