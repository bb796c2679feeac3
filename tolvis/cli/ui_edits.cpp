// The workbench's edits: reviewed first (what would be sent, each value
// checked by the session, nothing sent), then sent as reviewed, then what
// the device holds afterwards.
#include <algorithm>

#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/report_view.h"
#include "tolvis/cli/subcommand.h"
#include "tolvis/cli/ui_workbench.h"
#include "tolvis/session/value_text.h"

namespace tolvis::cli {

namespace {

using tolvis::ui::Json;
using tolvis::ui::RequestError;

struct Shown {
  std::string text, unit;
};

Shown shown(tolvis::session::DeviceSession& session, const std::string& name, const host::Value& value) {
  const auto type = type_now(session, name);
  if (value.is_empty() || !type) return {};
  const auto text = tolvis::session::format_value(value, *type, session.language());
  return {text, DeviceReportSource::split_unit(session.show(name, value), text).unit};
}

// The edit's checks as the session makes them before it writes: the
// variable, its handling, its type, limits and enumeration, a command that
// writes it. Fills `item` with what would be sent, or says the problem.
void review_one(tolvis::session::DeviceSession& session, const std::string& name, const std::string& text, Json& item) {
  const auto& variable = variable_named(session.model(), name);
  item["label"] = shown_text(variable.label.value_or(name), session.language());
  if (!is_writable(variable)) throw UserError(name + " is read only");
  const auto type = type_now(session, name);
  if (!type) throw UserError(name + ": no type");
  const auto value = tolvis::session::parse_value(name, *type, text, tolvis::session::decimal_mark(session.language()));
  const auto routes = session.routes_of(name, false);
  if (routes.empty()) throw UserError(name + ": no command of the device writes it");
  const bool fresh = session.freshness(name).source == tolvis::session::Freshness::Source::device;
  const auto before = shown(session, name, fresh ? variable.value : host::Value());
  const auto after = shown(session, name, value);
  item["from"] = fresh ? Json(before.text) : Json();
  item["to"] = after.text;
  item["unit"] = after.unit;
  item["command"] = routes.front().command;
}

}  // namespace

Json DeviceWorkbench::review(const Json& body) {
  if (!body.contains("edits") || !body["edits"].is_array() || body["edits"].empty())
    throw RequestError("the request has no edits");
  std::vector<Edit> edits;
  auto items = Json::array();
  bool ok = true;
  for (const auto& edit : body["edits"]) {
    if (!edit.is_object() || !edit.contains("name") || !edit["name"].is_string() || !edit.contains("text") ||
        !edit["text"].is_string())
      throw RequestError("each edit needs a name and a text");
    Edit one{edit["name"].get<std::string>(), edit["text"].get<std::string>()};
    if (std::any_of(edits.begin(), edits.end(), [&](const Edit& e) { return e.name == one.name; }))
      throw RequestError(one.name + " is edited twice");
    Json item{{"name", one.name}, {"text", one.text}};
    try {
      review_one(session_, one.name, one.text, item);
    } catch (const std::exception& e) {
      item["problem"] = failure_text(e);
      ok = false;
    }
    items.push_back(std::move(item));
    edits.push_back(std::move(one));
  }
  // Only the latest review can be sent: an older one may show what is no longer so.
  reviewed_.clear();
  review_id_.clear();
  if (ok) {
    reviewed_ = std::move(edits);
    review_id_ = "review-" + std::to_string(++reviews_);
  }
  return Json{{"review", ok ? Json(review_id_) : Json()}, {"ok", ok}, {"items", std::move(items)}};
}

Json DeviceWorkbench::sent_json(const Edit& edit, const std::vector<tolvis::session::ExchangeResult>& results,
                                const std::string& failure, bool unknown) {
  Json item{{"name", edit.name}, {"text", edit.text}};
  item["label"] = shown_text(variable_named(session_.model(), edit.name).label.value_or(edit.name), session_.language());
  if (!failure.empty()) {
    item["outcome"] = unknown ? "unknown" : "failed";
    item["message"] = failure;
  } else if (!results.empty() && results.front().refused) {
    item["outcome"] = "refused";
    item["message"] = results.front().response_text;
  } else {
    item["outcome"] = "sent";
    if (!results.empty() && results.front().response_code != 0) item["message"] = results.front().response_text;
  }
  const auto& variable = variable_named(session_.model(), edit.name);
  const auto held = shown(session_, edit.name, variable.value);
  item["holds"] = held.text;
  item["unit"] = held.unit;
  if (const auto type = type_now(session_, edit.name); type && item["outcome"] == "sent") {
    const auto wanted = tolvis::session::parse_value(edit.name, *type, edit.text,
                                                     tolvis::session::decimal_mark(session_.language()));
    item["changed_by_device"] = shown(session_, edit.name, wanted).text != held.text;
  }
  // What the write made the session read again, with what each reply brought.
  auto also = Json::array();
  for (std::size_t i = 1; i < results.size(); ++i)
    for (const auto& name : results[i].stored) {
      if (name == edit.name || name == "response_code" || name == "device_status") continue;
      const auto value = shown(session_, name, variable_named(session_.model(), name).value);
      also.push_back({{"name", name}, {"text", value.text}, {"unit", value.unit}});
    }
  item["read_back"] = std::move(also);
  return item;
}

Json DeviceWorkbench::send(const std::string& review_id) {
  if (review_id.empty() || review_id != review_id_)
    throw RequestError("this review is not the latest one: review the edits again");
  const auto edits = std::move(reviewed_);
  reviewed_.clear();
  review_id_.clear();
  auto items = Json::array();
  for (const auto& edit : edits) {
    std::vector<tolvis::session::ExchangeResult> results;
    std::string failure;
    bool unknown = false;
    try {
      results = session_.write(edit.name, edit.text);
    } catch (const tolvis::session::UnknownOutcome& e) {
      // Sent once without a readable answer: a read tells what the device holds.
      unknown = true;
      failure = failure_text(e) + "; the outcome is unknown";
      try {
        session_.read_again(edit.name);
        failure += ", and the device now holds the value shown";
      } catch (const std::exception& again) {
        failure += ", and the read-back failed too: " + failure_text(again);
      }
    } catch (const std::exception& e) {
      failure = failure_text(e);
    }
    items.push_back(sent_json(edit, results, failure, unknown));
  }
  return Json{{"items", std::move(items)}};
}

}  // namespace tolvis::cli
