#include "tolvis/cli/session_views.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "tolvis/cli/device_status.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/values/equality.h"

namespace tolvis::cli {

Progress progress_line(std::ostream& terminal) {
  const auto start = std::chrono::steady_clock::now();
  return [&terminal, start](std::size_t done, std::size_t total) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[80];
    std::snprintf(line, sizeof line, "reading values %zu/%zu, %.1f s", done, total, seconds);
    terminal << '\r' << line << "\x1b[K";
    if (done >= total) terminal << '\r' << "\x1b[K";
    terminal << std::flush;
  };
}

std::size_t upload(tolvis::session::DeviceSession& session, const Progress& progress) {
  const auto& model = session.model();
  const auto menu = session.server().kernel_information->StdMenuEntry(upload_menu_entry);
  if (menu.empty() || !model.component_model->item_table->find(menu, host::kind_menu)) return 0;
  std::vector<std::string> names;
  for (const auto& entry : view_of_menu(model, menu, session.language()).entries)
    if (entry.kind == MenuEntryView::Kind::variable && is_readable(variable_named(model, entry.name)) &&
        std::find(names.begin(), names.end(), entry.name) == names.end())
      names.push_back(entry.name);
  session.upload(names, progress);
  // Attributes built before the upload followed the values the host had
  // then; they follow the device's now.
  for (const auto& item : model.component_model->item_table->items)
    if (const auto* object = dynamic_cast<const platform::hostlib::ItemObject*>(item.get());
        object && object->built && object->kind() == host::kind_variable)
      model.kernel->rebuild(item);
  return names.size();
}

namespace {

void collect_shown(const platform::hostlib::Model& model, std::string_view menu, tolvis::session::Language language,
                   std::vector<std::string>& menus, std::vector<std::string>& out) {
  if (std::find(menus.begin(), menus.end(), menu) != menus.end()) return;
  menus.emplace_back(menu);
  for (const auto& entry : view_of_menu(model, menu, language).entries) {
    if (entry.kind == MenuEntryView::Kind::menu) collect_shown(model, entry.name, language, menus, out);
    if (entry.kind == MenuEntryView::Kind::variable && is_readable(variable_named(model, entry.name)) &&
        std::find(out.begin(), out.end(), entry.name) == out.end())
      out.push_back(entry.name);
  }
}

}  // namespace

std::vector<std::string> shown_variables(const platform::hostlib::Model& model, std::string_view menu,
                                         tolvis::session::Language language) {
  std::vector<std::string> menus, out;
  collect_shown(model, menu, language, menus, out);
  return out;
}

std::uint8_t status_of_values(tolvis::session::DeviceSession& session, const std::vector<std::string>& names) {
  std::uint8_t status = 0;
  for (const auto& name : names) status |= session.freshness(name).device_status.value_or(0);
  return status;
}

ValueText live_values(tolvis::session::DeviceSession& session) {
  auto shown = std::make_shared<std::map<std::string, std::string>>();
  return [&session, shown](const std::string& name) {
    if (const auto known = shown->find(name); known != shown->end()) return known->second;
    std::string text;
    const auto& variable = variable_named(session.model(), name);
    if (!is_readable(variable)) {
      text = variable.value.is_empty() ? "(write only)" : session.show(name) + " (as last written)";
    } else {
      try {
        session.read_for_display(name);
        text = session.show(name);
      } catch (const tolvis::session::SessionError& e) {
        text = std::string("(not read: ") + e.what() + ")";
      }
    }
    return shown->emplace(name, text).first->second;
  };
}

void read_back_after_lost_answer(std::ostream& out, tolvis::session::DeviceSession& session, std::int32_t command) {
  using Source = tolvis::session::Freshness::Source;
  struct Before {
    std::string name;
    host::Value value;
    std::string shown;
  };
  std::vector<Before> before;
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
    before.push_back({name, variable_named(session.model(), name).value, session.show(name)});
  };
  // What this run had read, and what the command itself carries.
  for (const auto& item : session.model().component_model->item_table->items)
    if (const auto* object = dynamic_cast<const platform::hostlib::ItemObject*>(item.get());
        object && object->kind() == host::kind_variable && session.freshness(object->name()).source == Source::device)
      add(object->name());
  for (const auto& transaction : session.layout(command).transactions)
    for (const auto* frame : {&transaction.request, &transaction.reply})
      for (const auto& field : frame->fields)
        if (!field.variable.empty() && !field.info && is_readable(variable_named(session.model(), field.variable)))
          add(field.variable);
  out << "the answer to command " << command << " was lost; what the device holds now, read back:\n";
  session.forget_reads();
  const auto not_read = session.upload(names);
  std::size_t changed = 0;
  for (const auto& [name, value, shown] : before) {
    if (const auto why = not_read.find(name); why != not_read.end()) {
      out << "  " << name << ": not read (" << why->second << "); it was " << shown << '\n';
      continue;
    }
    const auto& variable = variable_named(session.model(), name);
    const tolvis::codec::VariableType type{variable.type_spec->TypeCode(), variable.type_spec->Size()};
    if (tolvis::values::same_on_wire(type, value, variable.value)) continue;
    out << "  " << name << " = " << session.show(name) << " (was " << shown << ")\n";
    ++changed;
  }
  if (changed == 0)
    out << "  none of the " << names.size() - not_read.size()
        << " values this run had read changed: the device did not carry it out, or changed nothing read here\n";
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
      if (const auto note = tolvis::session::access_refusal_note(result.response_code); !note.empty())
        out << "  " << note << '\n';
      return false;
    }
    if (result.response_code != 0)
      out << " (warning, response code " << static_cast<int>(result.response_code) << " \"" << result.response_text
          << "\")";
    out << '\n';
    if (i == 0) continue;
    // What this reply brought, not what the host holds after later ones.
    for (std::size_t v = 2; v < result.values.size(); ++v)
      out << "    " << result.values[v].variable << " = "
          << session.show(result.values[v].variable, result.values[v].value) << '\n';
  }
  out << variable << " = " << session.show(variable) << '\n';
  return true;
}

}  // namespace tolvis::cli
