// `tolvis list` and `tolvis describe`: finding what the device description
// holds, without a device.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/text_table.h"
#include "tolvis/cli/subcommands.h"
#include "tolvis/cli/universal_view.h"

namespace tolvis::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string use_text(const CommandUse& use) {
  std::string text = std::to_string(use.number) + " " + use.name;
  if (!use.selector.empty()) text += " (" + use.selector + "=" + std::to_string(use.selector_value) + ")";
  return text;
}

Json use_json(const CommandUse& use) {
  Json json{{"number", use.number}, {"name", use.name}};
  if (!use.selector.empty()) json["index"] = {{"variable", use.selector}, {"value", use.selector_value}};
  return json;
}

Json entries_json(const std::vector<EnumEntry>& entries, const char* key) {
  auto list = Json::array();
  for (const auto& entry : entries) list.push_back({{key, entry.value}, {"text", entry.text}});
  return list;
}

std::string unit_text(const VariableSummary& variable) {
  if (!variable.unit.empty()) return variable.unit;
  if (!variable.unit_variable.empty()) return "(" + variable.unit_variable + ")";
  return "";
}

int list(HostContext& host, const std::string& kind, bool json) {
  const auto& model = host.session().model();
  const auto language = host.language();
  auto& out = host.out();
  Json items = Json::array();
  TextTable table;
  if (kind == "variables") {
    table.header({"NAME", "LABEL", "TYPE", "UNIT", "ACCESS"});
    for (const auto& v : list_variables(model, language)) {
      table.row({v.name, v.label, v.type, unit_text(v), v.access});
      Json item{{"name", v.name}, {"label", v.label}, {"type", v.type}, {"unit", v.unit}};
      item["unit_variable"] = v.unit_variable.empty() ? Json() : Json(v.unit_variable);
      item["access"] = v.access;
      items.push_back(std::move(item));
    }
  } else if (kind == "commands") {
    table.header({"NUMBER", "NAME", "OPERATION"});
    for (const auto& c : list_commands(model)) {
      table.row({std::to_string(c.number), c.name, c.operation});
      items.push_back({{"number", c.number}, {"name", c.name}, {"operation", c.operation}});
    }
  } else if (kind == "menus") {
    table.header({"NAME", "LABEL", "ENTRIES"});
    for (const auto& m : list_menus(model, language)) {
      table.row({m.name, m.label, std::to_string(m.entries)});
      items.push_back({{"name", m.name}, {"label", m.label}, {"entries", m.entries}});
    }
  } else {
    table.header({"NAME", "LABEL"});
    for (const auto& m : list_methods(model, language)) {
      table.row({m.name, m.label});
      items.push_back({{"name", m.name}, {"label", m.label}});
    }
  }
  if (json)
    out << Json{{"kind", kind}, {"items", std::move(items)}}.dump(2) << '\n';
  else
    table.print(out);
  return exit_ok;
}

void print_entries(std::ostream& out, const char* title, const std::vector<EnumEntry>& entries, bool bits) {
  if (entries.empty()) return;
  out << title << " (" << entries.size() << "):\n";
  TextTable table;
  for (const auto& entry : entries) {
    char value[16];
    std::snprintf(value, sizeof value, bits ? "0x%02X" : "%d", static_cast<unsigned>(entry.value));
    table.row({std::string("  ") + value, entry.text.empty() ? "(no text)" : entry.text});
  }
  table.print(out);
}

void print_uses(std::ostream& out, const char* title, const std::vector<CommandUse>& uses) {
  out << title;
  if (uses.empty()) out << " none";
  out << '\n';
  for (const auto& use : uses) out << "  " << use_text(use) << '\n';
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const auto& text : texts) all += (all.empty() ? "" : ", ") + text;
  return all.empty() ? "none" : all;
}

Json describe_json(const VariableDescription& d) {
  const auto& s = d.summary;
  Json json{{"kind", "variable"}, {"name", s.name}, {"label", s.label},  {"help", d.help},
            {"type", s.type},     {"size", d.size}, {"access", s.access}};
  json["unit"] = s.unit;
  json["unit_variable"] = s.unit_variable.empty() ? Json() : Json(s.unit_variable);
  json["display_format"] = d.display_format;
  json["edit_format"] = d.edit_format;
  json["minimum"] = d.minimum;
  json["maximum"] = d.maximum;
  json["enumeration"] = entries_json(d.enumeration, "value");
  json["bits"] = entries_json(d.bits, "bit");
  auto uses = [](const std::vector<CommandUse>& list) {
    auto array = Json::array();
    for (const auto& use : list) array.push_back(use_json(use));
    return array;
  };
  json["read_by"] = uses(d.read_by);
  json["written_by"] = uses(d.written_by);
  json["menus"] = d.menus;
  return json;
}

int describe_method_or_menu(HostContext& host, const std::string& name, bool json) {
  const auto& model = host.session().model();
  const auto language = host.language();
  auto& out = host.out();
  if (model.component_model->item_table->find(name, host::kind_method)) {
    const auto& method = method_named(model, name);
    const auto label = shown_text(method.label.value_or(""), language);
    const auto help = shown_text(method.help.value_or(""), language);
    if (json)
      out << Json{{"kind", "method"}, {"name", name}, {"label", label}, {"help", help}}.dump(2) << '\n';
    else
      out << "Method " << name << '\n' << "Label:  " << label << '\n' << "Help:   " << help << '\n';
    return exit_ok;
  }
  const auto& menu = menu_named(model, name);  // UserError names what is unknown
  const auto view = view_of_menu(model, name, language);
  if (json) {
    auto entries = Json::array();
    for (const auto& entry : view.entries) entries.push_back({{"name", entry.name}, {"label", entry.label}});
    out << Json{{"kind", "menu"},
                {"name", name},
                {"label", shown_text(menu.label.value_or(""), language)},
                {"entries", std::move(entries)}}
               .dump(2)
        << '\n';
    return exit_ok;
  }
  out << "Menu " << name << '\n' << "Label:  " << view.label << '\n' << "Entries:\n";
  for (const auto& entry : view.entries) out << "  " << entry.label << "  [" << entry.name << "]\n";
  return exit_ok;
}

int describe_a_command(HostContext& host, const std::string& name, bool json) {
  const auto d = describe_command(host.session(), name);
  auto& out = host.out();
  if (json) {
    auto transactions = Json::array();
    for (const auto& t : d.transactions)
      transactions.push_back({{"number", t.number}, {"request", t.request}, {"reply", t.reply}});
    auto codes = Json::array();
    for (const auto& c : d.response_codes) codes.push_back({{"value", c.value}, {"type", c.type}, {"text", c.text}});
    out << Json{{"kind", "command"},
                {"number", d.summary.number},
                {"name", d.summary.name},
                {"operation", d.summary.operation},
                {"transactions", std::move(transactions)},
                {"response_codes", std::move(codes)}}
               .dump(2)
        << '\n';
    return exit_ok;
  }
  out << "Command " << d.summary.number << ' ' << d.summary.name << " (" << d.summary.operation << ")\n";
  for (const auto& t : d.transactions)
    out << "Transaction " << t.number << "\n  request: " << joined(t.request) << "\n  reply:   " << joined(t.reply)
        << '\n';
  out << "Response codes:\n";
  TextTable codes;
  for (const auto& c : d.response_codes) codes.row({"  " + std::to_string(c.value), c.type, c.text});
  codes.print(out);
  out << "(the byte layouts: tolvis frame " << d.summary.number << ")\n";
  return exit_ok;
}

int describe(HostContext& host, const std::string& name, bool json) {
  auto& session = host.session();
  const auto& model = session.model();
  if (model.component_model->item_table->find(name, host::kind_command) ||
      (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })))
    return describe_a_command(host, name, json);
  if (!model.component_model->item_table->find(name, host::kind_variable)) {
    if (model.component_model->item_table->find(name, host::kind_method) ||
        model.component_model->item_table->find(name, host::kind_menu))
      return describe_method_or_menu(host, name, json);
  }
  const auto d = describe_variable(session, name);
  auto& out = host.out();
  if (json) {
    out << describe_json(d).dump(2) << '\n';
    return exit_ok;
  }
  const auto& s = d.summary;
  out << "Variable " << s.name << '\n'
      << "Label:    " << s.label << '\n'
      << "Help:     " << (d.help.empty() ? "none" : d.help) << '\n'
      << "Type:     " << s.type << " (" << d.size << (s.type == "packed_ascii" ? " characters" : " bytes") << ")\n"
      << "Access:   "
      << (s.access == "r"   ? "read only"
          : s.access == "w" ? "write only"
                            : "read and write")
      << '\n'
      << "Unit:     " << (s.unit.empty() && s.unit_variable.empty() ? "none" : unit_text(s)) << '\n';
  if (!d.display_format.empty()) out << "Display:  " << d.display_format << '\n';
  if (!d.edit_format.empty()) out << "Edit:     " << d.edit_format << '\n';
  out << "Minimum:  " << joined(d.minimum) << '\n' << "Maximum:  " << joined(d.maximum) << '\n';
  print_entries(out, "Values", d.enumeration, false);
  print_entries(out, "Bits", d.bits, true);
  print_uses(out, "Read by:", d.read_by);
  print_uses(out, "Written by:", d.written_by);
  out << "Menus:    " << joined(d.menus) << '\n';
  return exit_ok;
}

}  // namespace

void add_list_subcommands(CLI::App& app, Subcommands& table) {
  struct ListOptions {
    std::string kind;
    std::string name;
    bool json = false;
    bool universal = false;
  };
  auto options = std::make_shared<ListOptions>();
  auto* list_command = app.add_subcommand(
      "list", "what the device description holds: variables, commands, menus or methods; or the universal values");
  auto* kind = list_command->add_option("KIND", options->kind, "variables, commands, menus or methods")
                   ->check(CLI::IsMember({"variables", "commands", "menus", "methods"}));
  auto* universal = list_command->add_flag(
      "--universal", options->universal,
      "the universal values that any HART device tells (read NAME reads them from a device of any maker)");
  kind->excludes(universal);
  list_command->add_flag("--json", options->json, "as JSON (the shape is in the README)");
  table.add(list_command, [options](HostContext& host) {
    if (options->universal) return list_universal(host.out(), options->json);
    if (options->kind.empty()) throw UsageError("list: name a KIND (variables, commands, menus, methods) or --universal");
    return list(host, options->kind, options->json);
  });

  auto* describe_subcommand = app.add_subcommand(
      "describe", "all the description says of one variable (or command, method or menu); needs no device");
  describe_subcommand->add_option("NAME", options->name, "the item's name; a command also by its number")->required();
  describe_subcommand->add_flag("--json", options->json, "as JSON (the shape is in the README)");
  table.add(describe_subcommand, [options](HostContext& host) { return describe(host, options->name, options->json); });
}

}  // namespace tolvis::cli
