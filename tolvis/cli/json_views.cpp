#include "tolvis/cli/json_views.h"

#include <algorithm>
#include <vector>

#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/report_view.h"
#include "tolvis/session/value_text.h"

namespace tolvis::cli {

namespace {

using Json = nlohmann::ordered_json;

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
      item["value"] = shown.read ? raw_value_json(variable_named(session.model(), entry.name).value) : Json();
      item["text"] = shown.text;
      item["unit"] = shown.unit;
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

Json raw_value_json(const host::Value& value) {
  if (value.is_empty()) return nullptr;
  if (value.is_integer()) return value.to_integer();
  if (value.is_numeric()) return value.to_number();
  if (value.type() == host::ValueType::text) return value.as_text();
  return value.describe();
}

Json read_value_json(tolvis::session::DeviceSession& session, const std::string& name) {
  const auto& variable = variable_named(session.model(), name);
  const auto text = variable.value.is_empty() || !variable.type_spec
                        ? std::string()
                        : tolvis::session::format_value(variable.value, *variable.type_spec, session.language());
  const auto shown = DeviceReportSource::split_unit(session.show(name), text);
  return Json{{"name", name}, {"value", raw_value_json(variable.value)}, {"text", shown.text}, {"unit", shown.unit}};
}

Json menu_json(tolvis::session::DeviceSession& session, std::string_view menu, const std::set<std::string>& fresh) {
  DeviceReportSource values(session, fresh);
  std::vector<std::string> path{std::string(menu)};
  return menu_tree(session, std::string(menu), values, path);
}

}  // namespace tolvis::cli
