#include "tolvis/ui/config_routes.h"

#include <httplib.h>

namespace tolvis::ui {

namespace {

Json body_of(const httplib::Request& request) {
  auto body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw RequestError("the request's body is no JSON object");
  return body;
}

}  // namespace

void add_config_routes(httplib::Server& http, Workbench& workbench, const DeviceAnswer& answer) {
  http.Post("/api/config/upload", [&workbench, answer](const httplib::Request&, httplib::Response& response) {
    answer(response, [&] { return workbench.upload_configuration(); });
  });
  http.Post("/api/config/compare", [&workbench, answer](const httplib::Request& request, httplib::Response& response) {
    answer(response, [&] { return workbench.compare_configuration(body_of(request)); });
  });
  http.Post("/api/config/review", [&workbench, answer](const httplib::Request& request, httplib::Response& response) {
    answer(response, [&] { return workbench.review_download(body_of(request)); });
  });
  http.Post("/api/config/download", [&workbench, answer](const httplib::Request& request, httplib::Response& response) {
    answer(response, [&] {
      const auto body = body_of(request);
      if (!body.contains("review") || !body["review"].is_string()) throw RequestError("the request names no review");
      return workbench.send_download(body["review"].get<std::string>());
    });
  });
}

}  // namespace tolvis::ui
