#include "tolvis/cli/ui_workbench.h"

#include <cmath>
#include <sstream>

#include "tolvis/cli/device_status.h"
#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/json_views.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/report_view.h"
#include "tolvis/cli/subcommand.h"
#include "tolvis/config/download.h"
#include "tolvis/session/value_text.h"
#include "tolvis/values/json.h"

namespace tolvis::cli {

namespace {

using tolvis::ui::Json;
using tolvis::ui::RequestError;
using Source = tolvis::session::Freshness::Source;

// Who the device is, as the header shows it: the page's word for each, the variable.
constexpr std::pair<const char*, const char*> identity_variables[] = {
    {"tag", "tag"},
    {"maker", "manufacturer_id"},
    {"model", "device_type"},
    {"revision", "transmitter_revision"},
    {"device_id", "device_id"},
};

const char* kind_name(MenuEntryView::Kind kind) {
  switch (kind) {
    case MenuEntryView::Kind::menu: return "menu";
    case MenuEntryView::Kind::variable: return "variable";
    case MenuEntryView::Kind::method: return "method";
    default: return "other";
  }
}

Json limit_json(const host::Ptr<host::IDDValueList>& list, host::IDDTypeSpec& type, tolvis::session::Language language) {
  if (!list || list->Count() < 1) return Json();
  const auto limit = list->ValueAt(0);
  return Json{{"value", tolvis::values::value_json(limit)},
              {"text", tolvis::session::format_value(limit, type, language)}};
}

}  // namespace

host::Ptr<host::IDDTypeSpec> type_now(tolvis::session::DeviceSession& session, const std::string& name) {
  return session.model().kernel->build_afresh(name, host::kind_variable).item->AsVariable()->TypeSpec();
}

DeviceWorkbench::DeviceWorkbench(tolvis::session::DeviceSession& session, std::string link,
                                 std::function<double()> clock)
    : session_(session), link_(std::move(link)), clock_(std::move(clock)) {}

double DeviceWorkbench::age_of(const std::string& name) {
  const auto exchange = session_.freshness(name).exchange;
  const auto now = clock_();
  auto& seen = seen_[name];
  if (seen.first != exchange) seen = {exchange, now};
  return std::round((now - seen.second) * 10) / 10;
}

Json DeviceWorkbench::edit_json(const std::string& name) {
  const auto type_desc = type_now(session_, name);
  if (!type_desc) return Json();
  auto& type = *type_desc;
  const auto language = session_.language();
  switch (type.TypeCode()) {
    case host::type_enumerated: {
      auto options = Json::array();
      for (const auto& entry : enum_entries(type, language))
        options.push_back({{"value", entry.value}, {"text", entry.text.empty() ? std::to_string(entry.value) : entry.text}});
      return Json{{"kind", "select"}, {"options", std::move(options)}};
    }
    case host::type_float:
    case host::type_double:
    case host::type_integer:
    case host::type_unsigned:
      return Json{{"kind", "number"},
                  {"min", limit_json(type.MinValues(), type, language)},
                  {"max", limit_json(type.MaxValues(), type, language)}};
    case host::type_packed_ascii:
    case host::type_ascii: return Json{{"kind", "text"}, {"max_length", type.Size()}};
    default: return Json{{"kind", "text"}};
  }
}

Json DeviceWorkbench::value_json(const std::string& name, bool read_only) {
  Json item{{"kind", "variable"}, {"name", name}};
  std::string problem;
  {
    const auto& variable = variable_named(session_.model(), name);
    item["label"] = shown_text(variable.label.value_or(name), session_.language());
    item["read_only"] = read_only || !is_writable(variable);
    if (!is_readable(variable)) problem = "write only: the device does not tell its value";
  }
  if (problem.empty()) {
    try {
      session_.read_for_display(name);
    } catch (const std::exception& e) {
      problem = failure_text(e);
    }
  }
  const auto freshness = session_.freshness(name);
  const auto& variable = variable_named(session_.model(), name);
  const auto type = type_now(session_, name);
  const bool read = freshness.source == Source::device && !variable.value.is_empty() && type;
  item["read"] = read;
  if (read) {
    const auto text = tolvis::session::format_value(variable.value, *type, session_.language());
    item["value"] = tolvis::values::value_json(variable.value);
    item["text"] = text;
    item["unit"] = DeviceReportSource::split_unit(session_.show(name), text).unit;
    item["age_s"] = age_of(name);
    item = with_device_status(std::move(item), freshness.device_status);
  } else {
    item["problem"] = problem.empty() ? std::string("not read") : problem;
  }
  if (!item["read_only"].get<bool>()) item["edit"] = edit_json(name);
  return item;
}

Json DeviceWorkbench::status_json() {
  Json json;
  try {
    const auto status = read_device_status(session_);
    const char* severity = status.count(Severity::error)     ? "error"
                           : status.count(Severity::warning) ? "warning"
                           : !status.not_read.empty()        ? "unknown"
                                                             : "ok";
    json["severity"] = severity;
    json["summary"] = status_summary(status);
    auto conditions = Json::array();
    for (const auto& c : status.conditions)
      conditions.push_back({{"severity", std::string(severity_name(c.severity))}, {"text", c.text}});
    json["conditions"] = std::move(conditions);
    json["device_status"] = status.device_status;
    json["device_status_text"] = device_status_words(status.device_status);
    json["not_read"] = status.not_read;
    json["lock"] = status.security_locking ? Json(*status.security_locking) : Json();
    json["lock_released"] = status.security_locking == tolvis::config::lock_released;
  } catch (const std::exception& e) {
    json = Json{{"severity", "unknown"}, {"summary", failure_text(e)}, {"conditions", Json::array()}};
  }
  return json;
}

Json DeviceWorkbench::device() {
  Json identity{{"link", link_}};
  for (const auto& [word, variable] : identity_variables) {
    const auto value = value_json(variable, true);
    identity[word] = value["read"].get<bool>() ? value["text"] : Json();
  }
  auto* info = session_.server().kernel_information.get();
  const std::string root = info ? info->StdMenuEntry(0) : std::string();
  return Json{{"identity", std::move(identity)},
              {"status", status_json()},
              {"root_menu", root.empty() ? std::string("root_menu") : root},
              {"live_variable", live_variable},
              {"language", std::string(tolvis::session::language_code(session_.language()))}};
}

Json DeviceWorkbench::live() {
  session_.read_again(live_variable);
  return Json{{"value", value_json(live_variable, true)}, {"status", status_json()}};
}

Json DeviceWorkbench::menu(const std::string& name) {
  MenuView view;
  try {
    view = view_of_menu(session_.model(), name, session_.language());
  } catch (const UserError& e) {
    throw RequestError(e.what());
  }
  auto entries = Json::array();
  for (const auto& entry : view.entries) {
    if (entry.kind == MenuEntryView::Kind::variable) {
      auto item = value_json(entry.name, entry.read_only);
      item["label"] = entry.label;
      entries.push_back(std::move(item));
    } else {
      entries.push_back({{"kind", kind_name(entry.kind)}, {"name", entry.name}, {"label", entry.label}});
    }
  }
  return Json{{"name", view.name}, {"label", view.label}, {"entries", std::move(entries)}};
}

std::string DeviceWorkbench::report() {
  auto* info = session_.server().kernel_information.get();
  const std::string menu = info ? info->StdMenuEntry(print_online_entry) : std::string();
  if (menu.empty()) throw RequestError("the device description names no print menu");
  DeviceReportSource source(session_, {});
  auto content = build_report(session_.model(), info, menu, source, session_.language());
  content.date = report_date();
  content.version = TOLVIS_VERSION;
  std::ostringstream page;
  write_html(page, content);
  return page.str();
}

std::vector<std::string> DeviceWorkbench::variables_of_menu(const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : view_of_menu(session_.model(), name, session_.language()).entries)
    if (entry.kind == MenuEntryView::Kind::variable) names.push_back(entry.name);
  return names;
}

Json DeviceWorkbench::refresh(const std::string& name) {
  if (has_variable(session_.model(), name)) {
    try {
      session_.read_again(name);
    } catch (const tolvis::session::SessionError&) {
      // value_json says why, beside the value
    }
    return value_json(name, false);
  }
  std::vector<std::string> names;
  try {
    names = variables_of_menu(name);
  } catch (const UserError& e) {
    throw RequestError(e.what());
  }
  // Each value once: one that an earlier reply of this refresh brought is fresh.
  const auto start = session_.exchanges();
  for (const auto& variable : names) {
    if (session_.freshness(variable).exchange > start || !is_readable(variable_named(session_.model(), variable)))
      continue;
    try {
      session_.read_again(variable);
    } catch (const tolvis::session::SessionError&) {
    }
  }
  return menu(name);
}

}  // namespace tolvis::cli
