// The workbench's configuration: what `tolvis upload`, `compare` and
// `download` do, for the page. A file the page sends is parsed and checked
// against the model before anything reaches the device; a download sends
// only the values of the review the user saw, inside the download hooks.
#include <cctype>
#include <map>

#include "platform/system/interrupts.h"
#include "tolvis/cli/ui_workbench.h"
#include "tolvis/config/compare.h"
#include "tolvis/config/download.h"
#include "tolvis/config/model_check.h"
#include "tolvis/config/upload.h"
#include "tolvis/session/value_text.h"

namespace tolvis::cli {

namespace {

namespace config = tolvis::config;
namespace hostlib = platform::hostlib;
using tolvis::ui::Json;
using tolvis::ui::RequestError;

struct ChosenFile {
  std::string name;
  config::Dataset dataset;
};

// The file of a request ({"name", "text"}), parsed and checked against the
// model: every problem in one message, naming the file.
ChosenFile chosen_file(const Json& body, const hostlib::Model& model) {
  if (!body.contains("text") || !body["text"].is_string()) throw RequestError("the request has no file text");
  std::string name = "the file";
  if (body.contains("name") && body["name"].is_string() && !body["name"].get<std::string>().empty())
    name = body["name"].get<std::string>();
  try {
    auto dataset = config::parse_dataset(body["text"].get<std::string>());
    config::check_dataset(dataset, model);
    return {name, std::move(dataset)};
  } catch (const config::DatasetError& e) {
    throw RequestError(name + ": " + e.what());
  } catch (const tolvis::session::SessionError& e) {
    throw RequestError(name + ": " + e.what());
  }
}

std::optional<std::int64_t> number_in(const hostlib::Model& model, const std::string& name) {
  const auto variable = config::model_variable(model, name);
  const auto value = variable ? variable->Value() : host::Value();
  if (!value.is_numeric()) return std::nullopt;
  return static_cast<std::int64_t>(value.to_number());
}

Json file_json(const ChosenFile& file, const hostlib::Model& model) {
  const auto& device = file.dataset.device;
  const auto this_device = number_in(model, "device_id");
  return Json{{"name", file.name},
              {"tag", device.tag},
              {"device_id", device.device_id},
              {"time", file.dataset.time},
              {"values", file.dataset.variables.size()},
              {"other_device", this_device && *this_device != device.device_id}};
}

// What the device holds of the variable as the session has it, with its
// unit, in the language's number format.
std::string held_text(const hostlib::Model& model, const std::string& name, tolvis::session::Language language) {
  const auto unit = config::unit_variable(model, name);
  return config::shown_value(model, name, config::model_variable(model, name)->Value(),
                             unit.empty() ? std::nullopt : number_in(model, unit), language,
                             tolvis::session::decimal_mark(language));
}

// The file's name for a dataset: the tag and device id, in characters
// every file system takes.
std::string file_name_for(const config::Identity& device) {
  std::string tag;
  for (const char c : device.tag)
    tag += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
  return (tag.empty() ? std::string("device") : tag) + "-" + std::to_string(device.device_id) + ".json";
}

const char* outcome_name(config::WriteOutcome::Kind kind) {
  using Kind = config::WriteOutcome::Kind;
  switch (kind) {
    case Kind::written: return "written";
    case Kind::refused: return "refused";
    case Kind::failed: return "failed";
    case Kind::differs: return "differs";
    case Kind::not_written: return "not_written";
    case Kind::unknown: return "unknown";
  }
  return "unknown";
}

// The device's configuration read now (every value asked for again, by the
// fewest commands), as `tolvis upload` reads it.
config::Dataset read_configuration(tolvis::session::DeviceSession& session) {
  session.forget_reads();
  return config::upload(session, config::utc_now());
}

}  // namespace

Json DeviceWorkbench::upload_configuration() {
  const auto dataset = read_configuration(session_);
  return Json{{"file_name", file_name_for(dataset.device)},
              {"text", config::dataset_text(dataset)},
              {"values", dataset.variables.size()},
              {"tag", dataset.device.tag},
              {"device_id", dataset.device.device_id}};
}

Json DeviceWorkbench::compare_configuration(const Json& body) {
  const auto file = chosen_file(body, session_.model());
  const auto device = read_configuration(session_);
  auto differences = Json::array();
  for (const auto& d : config::compare(session_.model(), file.dataset, device, session_.language()))
    differences.push_back({{"name", d.name},
                           {"label", d.label},
                           {"device", device.find(d.name) ? Json(d.other_text) : Json()},
                           {"file", file.dataset.find(d.name) ? Json(d.file_text) : Json()}});
  return Json{{"file", file_json(file, session_.model())}, {"differences", std::move(differences)}};
}

Json DeviceWorkbench::review_download(const Json& body) {
  // Only the latest review can be sent, and none after a file that failed.
  download_.reset();
  download_id_.clear();
  const auto file = chosen_file(body, session_.model());
  const auto& model = session_.model();
  const auto device = read_configuration(session_);
  // What differs by the rule of `tolvis compare`, in the order it is written.
  std::map<std::string, config::Difference> differing;
  std::vector<std::string> names;
  for (auto& d : config::compare(model, file.dataset, device, session_.language()))
    if (file.dataset.find(d.name)) {
      names.push_back(d.name);
      differing.emplace(d.name, std::move(d));
    }
  config::Dataset chosen = file.dataset;
  chosen.variables.clear();
  auto items = Json::array();
  for (const auto& name : config::dependency_order(model, names)) {
    const auto& d = differing.at(name);
    chosen.variables.push_back(*file.dataset.find(name));
    items.push_back({{"name", name}, {"label", d.label}, {"from", d.other_text}, {"to", d.file_text}});
  }
  if (!items.empty()) {
    download_ = std::move(chosen);
    download_id_ = "download-" + std::to_string(++reviews_);
  }
  return Json{{"review", items.empty() ? Json() : Json(download_id_)},
              {"file", file_json(file, model)},
              {"items", std::move(items)}};
}

Json DeviceWorkbench::send_download(const std::string& review_id) {
  if (review_id.empty() || review_id != download_id_ || !download_)
    throw RequestError("this download is not the latest one reviewed: choose the file and review it again");
  const auto dataset = std::move(*download_);
  download_.reset();
  download_id_.clear();
  config::DownloadOptions options;
  // Ctrl-C or SIGTERM during a download stop the writes; the lock is put back all the same.
  options.interrupted = [] { return platform::system::InterruptCatcher::requested(); };
  const auto report = config::download(session_, dataset, options);
  const auto& model = session_.model();
  auto items = Json::array();
  for (const auto& write : report.writes) {
    using Kind = config::WriteOutcome::Kind;
    // A failed write or read-back leaves what the device holds unknown.
    const bool known = write.kind != Kind::failed && write.kind != Kind::unknown;
    items.push_back({{"name", write.name},
                     {"label", config::label_of(model, write.name, session_.language())},
                     {"outcome", outcome_name(write.kind)},
                     {"message", write.detail},
                     {"holds", known ? Json(held_text(model, write.name, session_.language())) : Json()}});
  }
  return Json{{"aborted", report.aborted ? Json(*report.aborted) : Json()},
              {"items", std::move(items)},
              {"unchanged", report.unchanged},
              {"interrupted", report.interrupted},
              {"failures", report.failures},
              {"lock_put_back", report.post_download_ran},
              {"ok", report.ok()}};
}

}  // namespace tolvis::cli
