#include "tolvis/cli/json_views.h"

#include <algorithm>
#include <vector>

#include "tolvis/cli/device_status.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/report_view.h"
#include "tolvis/session/value_text.h"
#include "tolvis/values/json.h"

namespace tolvis::cli {

namespace {

using Json = nlohmann::ordered_json;

// JSON is read by machines: a number's text takes the point whatever the
// language (the session shows it to people with the language's mark).
std::string json_text(tolvis::session::DeviceSession& session, const std::string& name, const std::string& shown) {
  const auto& variable = variable_named(session.model(), name);
  if (variable.value.is_empty() || !variable.type_spec) return shown;
  switch (variable.type_spec->TypeCode()) {
    case host::type_float:
    case host::type_double:
    case host::type_integer:
    case host::type_unsigned:
      return tolvis::session::format_value(variable.value, *variable.type_spec, session.language(),
                                           tolvis::values::DecimalMark::point);
    default: return shown;
  }
}

const char* kind_name(MenuEntryView::Kind kind) {
  switch (kind) {
    case MenuEntryView::Kind::menu: return "menu";
    case MenuEntryView::Kind::variable: return "variable";
    case MenuEntryView::Kind::method: return "method";
    case MenuEntryView::Kind::edit_display: return "edit_display";
    case MenuEntryView::Kind::no_target: return "none";
    case MenuEntryView::Kind::other: break;
  }
  return "other";
}

Json menu_tree(tolvis::session::DeviceSession& session, const std::string& menu, DeviceReportSource& values,
               std::vector<std::string>& path) {
  const auto view = view_of_menu(session.model(), menu, session.language());
  Json json{{"name", view.name}, {"label", view.label}};
  auto entries = Json::array();
  for (const auto& entry : view.entries) {
    Json item{{"kind", kind_name(entry.kind)}, {"name", entry.name}, {"label", entry.label}};
    if (entry.read_only) item["read_only"] = true;
    if (entry.kind == MenuEntryView::Kind::variable) {
      const auto shown = values.value(entry.name);
      item["read"] = shown.read;
      item["value"] = shown.read ? tolvis::values::value_json(variable_named(session.model(), entry.name).value) : Json();
      item["text"] = shown.read ? json_text(session, entry.name, shown.text) : shown.text;
      item["unit"] = shown.unit;
      if (shown.read) item = with_device_status(std::move(item), session.freshness(entry.name).device_status);
    } else if (entry.kind == MenuEntryView::Kind::menu) {
      if (std::find(path.begin(), path.end(), entry.name) != path.end()) {
        item["repeated"] = true;  // contains a menu further up: not entered again
      } else {
        path.push_back(entry.name);
        item["entries"] = menu_tree(session, entry.name, values, path)["entries"];
        path.pop_back();
      }
    }
    entries.push_back(std::move(item));
  }
  json["entries"] = std::move(entries);
  return json;
}

}  // namespace

Json read_value_json(tolvis::session::DeviceSession& session, const std::string& name) {
  const auto& variable = variable_named(session.model(), name);
  const auto text = variable.value.is_empty() || !variable.type_spec
                        ? std::string()
                        : tolvis::session::format_value(variable.value, *variable.type_spec, session.language());
  const auto shown = DeviceReportSource::split_unit(session.show(name), text);
  return Json{{"name", name},
              {"value", tolvis::values::value_json(variable.value)},
              {"text", json_text(session, name, shown.text)},
              {"unit", shown.unit}};
}

Json with_device_status(Json value, std::optional<std::uint8_t> status) {
  value["device_status"] = status ? Json(*status) : Json();
  auto words = Json::array();
  for (const auto& word : device_status_words(status.value_or(0))) words.push_back(word);
  value["device_status_text"] = std::move(words);
  return value;
}

Json menu_json(tolvis::session::DeviceSession& session, std::string_view menu, const std::set<std::string>& fresh) {
  DeviceReportSource values(session, fresh);
  std::vector<std::string> path{std::string(menu)};
  return menu_tree(session, std::string(menu), values, path);
}

}  // namespace tolvis::cli
