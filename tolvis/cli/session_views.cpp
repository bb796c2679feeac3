#include "tolvis/cli/session_views.h"

#include <map>
#include <memory>

#include "tolvis/cli/model_items.h"

namespace tolvis::cli {

std::set<std::string> upload(tolvis::session::DeviceSession& session) {
  std::set<std::string> read;
  const auto& model = session.model();
  const auto menu = session.server().kernel_information->StdMenuEntry(upload_menu_entry);
  if (menu.empty() || !model.component_model->item_table->find(menu, host::kind_menu)) return read;
  for (const auto& entry : view_of_menu(model, menu, session.language()).entries) {
    if (entry.kind != MenuEntryView::Kind::variable || read.count(entry.name) ||
        !is_readable(variable_named(model, entry.name)))
      continue;
    try {
      session.read(entry.name);
      read.insert(entry.name);
    } catch (const tolvis::session::SessionError&) {
      // Shown where the value is asked for.
    }
  }
  // Attributes built before the upload followed the values the host had
  // then; they follow the device's now.
  for (const auto& item : model.component_model->item_table->items)
    if (const auto* object = dynamic_cast<const platform::hostlib::ItemObject*>(item.get());
        object && object->built && object->kind() == host::kind_variable)
      model.kernel->rebuild(item);
  return read;
}

ValueText live_values(tolvis::session::DeviceSession& session, std::set<std::string> fresh) {
  auto shown = std::make_shared<std::map<std::string, std::string>>();
  auto uploaded = std::make_shared<std::set<std::string>>(std::move(fresh));
  return [&session, shown, uploaded](const std::string& name) {
    if (const auto known = shown->find(name); known != shown->end()) return known->second;
    std::string text;
    const auto& variable = variable_named(session.model(), name);
    if (uploaded->count(name)) {
      text = session.show(name);
    } else if (!is_readable(variable)) {
      text = variable.value.is_empty() ? "(write only)" : session.show(name) + " (as last written)";
    } else {
      try {
        session.read(name);
        text = session.show(name);
      } catch (const tolvis::session::SessionError& e) {
        text = std::string("(not read: ") + e.what() + ")";
      }
    }
    return shown->emplace(name, text).first->second;
  };
}

bool write_and_report(std::ostream& out, tolvis::session::DeviceSession& session, const std::string& variable,
                      const std::string& text) {
  const auto results = session.write(variable, text);
  out << variable << " <- " << text;
  // An INDEX variable is the host's own: it is set without an exchange.
  if (results.empty()) out << " (kept by the host)";
  out << '\n';
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& result = results[i];
    out << (i == 0 ? "  written by command " : "  read again by command ") << result.command;
    if (result.refused) {
      out << ": refused, response code " << static_cast<int>(result.response_code) << " \"" << result.response_text
          << "\"\n";
      return false;
    }
    if (result.response_code != 0)
      out << " (warning, response code " << static_cast<int>(result.response_code) << " \"" << result.response_text
          << "\")";
    out << '\n';
    if (i == 0) continue;
    for (const auto& stored : result.stored) out << "    " << stored << " = " << session.show(stored) << '\n';
  }
  out << variable << " = " << session.show(variable) << '\n';
  return true;
}

}  // namespace tolvis::cli
