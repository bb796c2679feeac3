#include "tolvis/cli/report.h"

#include <algorithm>
#include <set>

#include "tolvis/cli/device_status.h"
#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"

namespace tolvis::cli {

namespace hostlib = platform::hostlib;
using tolvis::session::Language;

namespace {

// Who the device is: the server's own words, then what the device says of
// itself.
constexpr const char* identity_variables[] = {"tag",
                                              "descriptor",
                                              "message",
                                              "manufacturer_id",
                                              "device_type",
                                              "device_id",
                                              "universal_revision",
                                              "transmitter_revision",
                                              "software_revision",
                                              "hardware_revision"};

void add_menu(const hostlib::Model& model, const std::string& name, int depth, std::set<std::string>& added,
              ReportSource& source, Language language, std::vector<ReportSection>& sections) {
  const auto view = view_of_menu(model, name, language);
  const auto at = sections.size();
  sections.push_back({view.name, view.label, depth, {}});
  for (const auto& entry : view.entries) {
    if (entry.kind != MenuEntryView::Kind::variable) continue;
    const auto& variable = variable_named(model, entry.name);
    sections[at].rows.push_back(
        {entry.name, entry.label, shown_text(variable.help.value_or(""), language), source.value(entry.name)});
  }
  for (const auto& entry : view.entries) {
    if (entry.kind != MenuEntryView::Kind::menu) continue;
    if (!added.insert(entry.name).second) continue;
    add_menu(model, entry.name, depth + 1, added, source, language, sections);
  }
}

// The labels of the report itself, in the languages the program speaks.
struct Words {
  const char* report;
  const char* identity;
  const char* status;
  const char* parameter;
  const char* value;
  const char* unit;
  const char* created;
  const char* device;
  const char* description;
};
const Words& words(Language language) {
  static constexpr Words en{"Parameter report", "Identity", "Device status", "Parameter", "Value", "Unit",
                            "Created",          "Device",   "Description"};
  static constexpr Words de{"Parameterbericht", "Identität", "Gerätestatus", "Parameter",   "Wert",
                            "Einheit",          "Erstellt",  "Gerät",        "Beschreibung"};
  static constexpr Words fr{"Rapport de paramètres",
                            "Identité",
                            "État de l'appareil",
                            "Paramètre",
                            "Valeur",
                            "Unité",
                            "Créé",
                            "Appareil",
                            "Description"};
  switch (language) {
    case Language::de: return de;
    case Language::fr: return fr;
    default: return en;
  }
}

using tolvis::session::language_code;

constexpr const char* style = R"(
body { font-family: sans-serif; font-size: 11pt; margin: 2em; color: #111; }
h1 { font-size: 18pt; margin-bottom: 0.2em; }
h2 { font-size: 14pt; border-bottom: 2px solid #345; padding-bottom: 0.1em; margin-top: 1.5em; }
h3 { font-size: 12pt; margin: 1em 0 0.3em 0; color: #345; }
p.meta { color: #555; margin-top: 0; }
table { border-collapse: collapse; width: 100%; margin-bottom: 0.8em; }
th, td { text-align: left; padding: 0.2em 0.6em; border-bottom: 1px solid #ccc; vertical-align: top; }
th { background: #e8edf2; }
td.value { font-family: monospace; white-space: pre-wrap; }
td.label span[title] { border-bottom: 1px dotted #678; cursor: help; }
td.unit { width: 6em; }
p.device-status { color: #a33; font-weight: bold; }
tr.not-read td.value { color: #a33; font-style: italic; font-family: sans-serif; }
.name { color: #56606b; font-size: 9pt; }
li.error { color: #a00; } li.warning { color: #8a4f00; } li.information { color: #345; }
footer { margin-top: 2em; color: #555; font-size: 9pt; }
@media print {
  body { margin: 0; font-size: 10pt; }
  section.top { break-before: page; page-break-before: always; }
  section.top.first { break-before: auto; page-break-before: auto; }
  section.menu, table, tr { break-inside: avoid; page-break-inside: avoid; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
  td.label span[title] { border-bottom: none; }
}
)";

void write_rows(std::ostream& out, const Words& w, const std::vector<ReportRow>& rows) {
  out << "<table>\n<thead><tr><th>" << html_escape(w.parameter) << "</th><th>" << html_escape(w.value) << "</th><th>"
      << html_escape(w.unit) << "</th></tr></thead>\n<tbody>\n";
  for (const auto& row : rows) {
    out << "<tr" << (row.value.read ? "" : " class=\"not-read\"") << "><td class=\"label\">";
    if (row.help.empty())
      out << "<span>" << html_escape(row.label) << "</span>";
    else
      out << "<span title=\"" << html_escape(row.help) << "\">" << html_escape(row.label) << "</span>";
    out << " <span class=\"name\">" << html_escape(row.name) << "</span></td><td class=\"value\">"
        << html_escape(row.value.text) << "</td><td class=\"unit\">" << html_escape(row.value.unit) << "</td></tr>\n";
  }
  out << "</tbody>\n</table>\n";
}

void write_status(std::ostream& out, const Words& w, const DeviceStatus& status, bool first) {
  out << "<section class=\"top status" << (first ? " first" : "") << "\" id=\"device-status\">\n<h2>"
      << html_escape(w.status) << "</h2>\n<p>" << html_escape(status_summary(status)) << "</p>\n";
  if (!status.conditions.empty()) {
    out << "<ul>\n";
    for (const auto& c : status.conditions)
      out << "<li class=\"" << severity_name(c.severity) << "\">" << html_escape(std::string(severity_name(c.severity)))
          << ": " << html_escape(c.text) << " <span class=\"name\">" << html_escape(c.variable) << "</span></li>\n";
    out << "</ul>\n";
  }
  auto code = [](const std::optional<std::uint32_t>& c) { return c ? std::to_string(*c) : std::string("not read"); };
  out << "<table>\n<tbody>\n<tr><td>device_status</td><td class=\"value\">" << static_cast<int>(status.device_status)
      << "</td></tr>\n<tr><td>diagnostic_code</td><td class=\"value\">" << code(status.diagnostic_code)
      << "</td></tr>\n<tr><td>last_diagnostic</td><td class=\"value\">" << code(status.last_diagnostic)
      << "</td></tr>\n</tbody>\n</table>\n";
  for (const auto& why : status.not_read) out << "<p class=\"not-read\">" << html_escape(why) << "</p>\n";
  out << "</section>\n";
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default:
        // Control characters have no place in a page (and none in XML).
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
          escaped += ' ';
        else
          escaped += c;
    }
  }
  return escaped;
}

Report build_report(const hostlib::Model& model, host::IKernelInformation* info, std::string_view menu,
                    ReportSource& source, Language language) {
  Report report;
  report.language = language;
  report.origin = source.origin();
  if (info) {
    report.title = info->ManufacturerName() + " " + info->DeviceName();
    report.identity.emplace_back(words(language).device, info->DeviceName());
    report.identity.emplace_back(words(language).description, info->DeviceDescription());
  }
  for (const char* name : identity_variables) {
    if (!model.component_model->item_table->find(name, host::kind_variable)) continue;
    const auto& variable = variable_named(model, name);
    const auto value = source.value(name);
    std::string label = shown_text(variable.label.value_or(""), language);
    report.identity.emplace_back(label.empty() ? name : label,
                                 value.unit.empty() ? value.text : value.text + " " + value.unit);
    if (std::string_view(name) == "tag" && value.read) report.title += " " + value.text;
  }
  std::set<std::string> added{std::string(menu)};
  const auto root = view_of_menu(model, menu, language);
  for (const auto& entry : root.entries) {
    if (entry.kind != MenuEntryView::Kind::menu || !added.insert(entry.name).second) continue;
    add_menu(model, entry.name, 0, added, source, language, report.sections);
  }
  report.status = source.status();
  return report;
}

std::uint8_t values_status(const Report& report) {
  std::uint8_t status = 0;
  for (const auto& section : report.sections)
    for (const auto& row : section.rows) status |= row.value.device_status;
  return status;
}

void write_html(std::ostream& out, const Report& report) {
  const auto& w = words(report.language);
  const auto title = std::string(w.report) + ": " + report.title;
  out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" << language_code(report.language)
      << "\">\n<head>\n<meta charset=\"utf-8\" />\n<title>" << html_escape(title) << "</title>\n<style>" << style
      << "</style>\n</head>\n<body>\n<header>\n<h1>" << html_escape(title) << "</h1>\n<p class=\"meta\">"
      << html_escape(w.created) << " " << html_escape(report.date) << " · tolvis " << html_escape(report.version)
      << " · " << html_escape(report.origin) << "</p>\n</header>\n<main>\n";

  out << "<section class=\"top first\" id=\"identity\">\n<h2>" << html_escape(w.identity)
      << "</h2>\n<table>\n<tbody>\n";
  for (const auto& [caption, text] : report.identity)
    out << "<tr><th>" << html_escape(caption) << "</th><td class=\"value\">" << html_escape(text) << "</td></tr>\n";
  out << "</tbody>\n</table>\n";
  // What the device said with the values, once above them: on every row it
  // would bury them (PV out of limits comes with every reply).
  if (const auto status = values_status(report); status_questions_values(status))
    out << "<p class=\"device-status\" id=\"values-status\">" << html_escape(device_status_line(status)) << "</p>\n";
  out << "</section>\n";

  bool open_top = false;
  for (const auto& section : report.sections) {
    if (section.depth == 0) {
      if (open_top) out << "</section>\n";
      out << "<section class=\"top menu\" id=\"menu-" << html_escape(section.name) << "\">\n<h2>"
          << html_escape(section.label) << "</h2>\n";
      open_top = true;
    } else {
      out << "<section class=\"menu\" id=\"menu-" << html_escape(section.name) << "\">\n<h3>"
          << html_escape(section.label) << "</h3>\n";
    }
    if (!section.rows.empty()) write_rows(out, w, section.rows);
    if (section.depth != 0) out << "</section>\n";
  }
  if (open_top) out << "</section>\n";

  if (report.status) write_status(out, w, *report.status, false);
  out << "</main>\n<footer>\n<p>" << html_escape(title) << " · " << html_escape(w.created) << " " << html_escape(report.date)
      << " · tolvis " << html_escape(report.version) << "</p>\n</footer>\n</body>\n</html>\n";
}

}  // namespace tolvis::cli
