// The workbench's configuration requests: upload to a dataset file, compare
// with a file, download a file after a review (docs/UI.md "Configuration").
#pragma once

#include <functional>

#include "tolvis/ui/workbench.h"

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace tolvis::ui {

// How the server answers a request that reaches the device: one at a time,
// refused while a method runs, failures as {"error"}.
using DeviceAnswer = std::function<void(httplib::Response&, const std::function<Json()>&)>;

void add_config_routes(httplib::Server& http, Workbench& workbench, const DeviceAnswer& answer);

}  // namespace tolvis::ui
