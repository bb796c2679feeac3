// The views: the device status decoded with the device's texts, the
// description listed and described, the parameter report and the trend plot,
// checked as documents (parsed, not searched as text).
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/in_process_transport.h"
#include "tests/cli/xml_check.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/cli/trend.h"
#include "tolvis/session/device_session.h"

namespace {

using tolvis::cli::Severity;
using tolvis_test::XmlElement;

struct Outcome {
  int code = -1;
  std::string out, err;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class Views : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& path : files) std::filesystem::remove(path);
  }

  Outcome tolvis(std::vector<std::string> args, const std::string& input = "", bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    tolvis::cli::Environment environment;
    environment.terminal = terminal;
    environment.device = device;
    environment.clock = [this] { return now; };
    environment.sleep = [this](double seconds) {
      now += seconds;
      if (as_time_passes) as_time_passes(now);
    };
    Outcome run;
    run.code = tolvis::cli::run_tolvis(args, in, out, err, environment);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  std::string temp_file(const std::string& name) {
    auto path = std::filesystem::temp_directory_path() / ("tolvis_views_" + std::to_string(getpid()) + "_" + name);
    files.push_back(path);
    return path.string();
  }

  static std::unique_ptr<XmlElement> parsed(const std::string& text) {
    try {
      return tolvis_test::XmlReader(text).document();
    } catch (const tolvis_test::XmlError& e) {
      ADD_FAILURE() << "not well-formed: " << e.what();
      return std::make_unique<XmlElement>();
    }
  }

  double now = 0;  // the device's and the program's clock: time stands still unless the program waits
  std::function<void(double)> as_time_passes;
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([this] { return now; });
  std::vector<std::filesystem::path> files;
};

// --- the device status

class StatusDecoding : public Views {
 protected:
  tolvis::session::DeviceSession session{tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                         sim::in_process_transport(device)};
};

TEST_F(StatusDecoding, EachSetBitIsToldWithTheDevicesTextAndItsSeverity) {
  struct Expected {
    Severity severity;
    std::string text;  // the whole text, or a part of a long standard text
  };
  struct Case {
    const char* variable;
    std::uint8_t byte;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"device_status", 0x00, {}},
      {"device_status", 0x20, {{Severity::info, "A reset or self test of the field device has occurred"}}},
      {"device_status", 0x40, {{Severity::info, "modification has been made to the configuration"}}},
      {"device_status", 0x80, {{Severity::error, "malfunctioned due to a hardware error"}}},
      {"device_status",
       0x11,
       {{Severity::warning, "applied to the primary variable is outside"}, {Severity::info, "more status available"}}},
      {"device_status", 0x0C, {{Severity::warning, "outside the operating range"}, {Severity::warning, "fixed mode"}}},
      {"xmtr_specific_status_0", 0x00, {}},
      {"xmtr_specific_status_0", 0x02, {{Severity::error, "SENSOR OVERPRESSURE / REFER TO MANUAL / ERROR NO. 115"}}},
      {"xmtr_specific_status_0",
       0x81,
       {{Severity::warning, "INITIALIZATION / PLEASE WAIT / WARNING NO. 103"},
        {Severity::error, "VACUUM AT SENSOR / REFER TO MANUAL / ERROR NO. 120"}}},
      {"xmtr_specific_status_0",
       0x20,
       {{Severity::error, "CHECK SENSOR AND / SENSOR WIRING / REFER TO MANUAL / ERROR NO. 111"}}},
      {"xmtr_specific_status_1",
       0x01,
       {{Severity::warning, "CURRENT OUT OF RANGE / REFER TO MANUAL / WARNING NO. 620"}}},
      {"xmtr_specific_status_1",
       0x02,
       {{Severity::warning, "SLOPE CALIBRATION / SENSOR / REFER TO MANUAL / WARNING NO. 104"}}},
      // Registered without a text: still told, as a warning.
      {"xmtr_specific_status_1", 0x80, {{Severity::warning, "gives this bit no text"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + std::to_string(c.byte));
    const auto& variable = tolvis::cli::variable_named(session.model(), c.variable);
    const auto decoded =
        tolvis::cli::decode_status_byte(c.variable, *variable.type_spec, c.byte, tolvis::session::Language::en);
    ASSERT_EQ(decoded.size(), c.expected.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(decoded[i].severity, c.expected[i].severity) << decoded[i].text;
      EXPECT_TRUE(contains(decoded[i].text, c.expected[i].text)) << decoded[i].text;
      EXPECT_EQ(decoded[i].variable, c.variable);
    }
  }
}

TEST_F(StatusDecoding, InformationAloneIsHealthyAWarningErrorDiagnosisOrMissingReadIsNot) {
  tolvis::cli::DeviceStatus status;
  status.device_status = 0x60;  // cold start, configuration changed
  status.specific_0 = 0;
  status.specific_1 = 0;
  status.diagnostic_code = 0;
  status.last_diagnostic = 120;  // history only
  tolvis::cli::decode_conditions(session.model(), tolvis::session::Language::de, status);
  EXPECT_TRUE(status.healthy());
  ASSERT_EQ(status.conditions.size(), 3u);
  EXPECT_TRUE(contains(status.conditions[0].text, "Kaltstart")) << status.conditions[0].text;

  status.diagnostic_code = 121;
  tolvis::cli::decode_conditions(session.model(), tolvis::session::Language::en, status);
  EXPECT_FALSE(status.healthy());
  EXPECT_EQ(status.conditions.front().severity, Severity::error);
  EXPECT_EQ(status.conditions.front().variable, "diagnostic_code");

  status.diagnostic_code = 0;
  status.specific_1 = 0x01;
  tolvis::cli::decode_conditions(session.model(), tolvis::session::Language::en, status);
  EXPECT_FALSE(status.healthy());

  status.specific_1 = 0;
  status.not_read.push_back("diagnostic_code: no answer");
  tolvis::cli::decode_conditions(session.model(), tolvis::session::Language::en, status);
  EXPECT_FALSE(status.healthy());
}

TEST_F(Views, StatusExitsZeroForAHealthyDeviceAndOneWithTheDeviceTextsOtherwise) {
  const auto healthy = tolvis({"status"});
  EXPECT_EQ(healthy.code, tolvis::cli::exit_ok) << healthy.out << healthy.err;
  EXPECT_TRUE(contains(healthy.out, "no errors or warnings")) << healthy.out;
  EXPECT_FALSE(contains(healthy.out, "Errors:"));

  device->state().applied_pa = 2.0e6;  // twice the upper sensor limit
  const auto overload = tolvis({"status"});
  EXPECT_EQ(overload.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(overload.out, "Errors:\n  SENSOR OVERPRESSURE / REFER TO MANUAL / ERROR NO. 115"))
      << overload.out;
  EXPECT_TRUE(contains(overload.out, "Diagnostic code 115")) << overload.out;

  const auto json = nlohmann::json::parse(tolvis({"status", "--json"}).out);
  EXPECT_FALSE(json["healthy"].get<bool>());
  EXPECT_EQ(json["diagnostic_code"], 115);
  ASSERT_FALSE(json["conditions"].empty());
  EXPECT_EQ(json["conditions"][0]["severity"], "error");

  device->state().applied_pa = 1.0e5;
  device->state().lock_value = sim::lock::write_protected;
  // Write protection is no fault: the device names no status bit for it.
  const auto locked = tolvis({"status"});
  EXPECT_EQ(locked.code, tolvis::cli::exit_ok) << locked.out;
  EXPECT_TRUE(contains(locked.out, "no errors or warnings")) << locked.out;

  // A lock left released (a download that did not finish) is a warning
  // that says how to put it back.
  device->state().lock_value = sim::lock::released;
  const auto released = tolvis({"status"});
  EXPECT_EQ(released.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(released.out, "Warnings:\n  the device's write protection is released (security_locking = 367)"))
      << released.out;
  EXPECT_TRUE(contains(released.out, "`tolvis write security_locking=VALUE` (command 145)")) << released.out;
  EXPECT_EQ(nlohmann::json::parse(tolvis({"status", "--json"}).out)["security_locking"], 367);

  device->faults().no_answer = true;
  const auto silent = tolvis({"status"});
  EXPECT_EQ(silent.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(silent.err, "tolvis: ")) << silent.err;
}

TEST_F(Views, ReadAndMenuAsJson) {
  const auto read = nlohmann::json::parse(tolvis({"read", "--json", "measured_parameter", "pressure_unit_edit"}).out);
  ASSERT_EQ(read["values"].size(), 2u);
  EXPECT_EQ(read["values"][0]["name"], "measured_parameter");
  EXPECT_DOUBLE_EQ(read["values"][0]["value"].get<double>(), 1.0);
  EXPECT_EQ(read["values"][0]["unit"], "bar");
  EXPECT_EQ(read["values"][1]["value"], 7);
  EXPECT_EQ(read["values"][1]["text"], "bar");

  device->faults().response_codes[144] = protocol::response_code::access_restricted;
  const auto menu = nlohmann::json::parse(tolvis({"menu", "ADDITIONAL_FUNCTION", "--json"}).out);
  EXPECT_EQ(menu["name"], "ADDITIONAL_FUNCTION");
  std::map<std::string, nlohmann::json> entries;
  for (const auto& entry : menu["entries"]) entries[entry["name"].get<std::string>()] = entry;
  EXPECT_EQ(entries["output_current"]["read"], true);
  EXPECT_EQ(entries["output_current"]["unit"], "mA");
  EXPECT_EQ(entries["sim_current"]["kind"], "method");
  EXPECT_EQ(entries["sensor_pressure"]["read"], false);  // by command 144, refused
  EXPECT_TRUE(entries["sensor_pressure"]["value"].is_null());
  EXPECT_TRUE(contains(entries["sensor_pressure"]["text"].get<std::string>(), "not read")) << menu.dump();
}

// --- finding things

TEST_F(Views, ListAndDescribeNeedNoDevice) {
  device->faults().no_answer = true;  // nothing may be asked of it

  const auto methods = tolvis({"list", "methods"});
  ASSERT_EQ(methods.code, tolvis::cli::exit_ok) << methods.err;
  EXPECT_EQ(std::count(methods.out.begin(), methods.out.end(), '\n'), 1 + 15) << methods.out;
  EXPECT_TRUE(contains(methods.out, "automatic_4mA")) << methods.out;
  EXPECT_EQ(nlohmann::json::parse(tolvis({"list", "methods", "--json"}).out)["items"].size(), 15u);

  const auto variables = nlohmann::json::parse(tolvis({"list", "variables", "--json"}).out);
  bool found_pressure = false;
  for (const auto& v : variables["items"])
    if (v["name"] == "lower_range_value") {
      found_pressure = true;
      EXPECT_EQ(v["type"], "float");
      EXPECT_EQ(v["access"], "rw");
      EXPECT_FALSE(v["unit_variable"].is_null());
    }
  EXPECT_TRUE(found_pressure);
  const auto commands = nlohmann::json::parse(tolvis({"list", "commands", "--json"}).out);
  ASSERT_FALSE(commands["items"].empty());
  EXPECT_EQ(commands["items"][0]["number"], 0);

  const auto units = tolvis({"describe", "pressure_unit_edit"});
  ASSERT_EQ(units.code, tolvis::cli::exit_ok) << units.err;
  EXPECT_TRUE(contains(units.out, "Values (19):")) << units.out;
  EXPECT_TRUE(contains(units.out, "  7    bar")) << units.out;
  const auto described = nlohmann::json::parse(tolvis({"describe", "pressure_unit_edit", "--json"}).out);
  ASSERT_EQ(described["enumeration"].size(), 19u);
  for (const auto& entry : described["enumeration"]) EXPECT_FALSE(entry["text"].get<std::string>().empty());
  EXPECT_FALSE(described["read_by"].empty());
  EXPECT_FALSE(described["written_by"].empty());
  EXPECT_NE(std::find(described["menus"].begin(), described["menus"].end(), "CALIBRATION"), described["menus"].end());
  // A float's size is the 4 bytes it travels as; limits as exactly as held.
  for (const auto& [name, line] : {std::pair{"pressure_damping", "Type:     float (4 bytes)\n"},
                                   std::pair{"simulation_current", "Minimum:  3.6\nMaximum:  22\n"},
                                   std::pair{"tag", "Type:     packed_ascii (8 characters)\n"}}) {
    const auto shown = tolvis({"describe", name});
    EXPECT_TRUE(contains(shown.out, line)) << shown.out;
  }

  const auto german = nlohmann::json::parse(tolvis({"--lang", "de", "describe", "device_status", "--json"}).out);
  EXPECT_EQ(german["label"], "Gerätestatus");
  EXPECT_EQ(german["bits"].size(), 8u);

  const auto command = tolvis({"describe", "144"});
  ASSERT_EQ(command.code, tolvis::cli::exit_ok) << command.err;
  EXPECT_TRUE(contains(command.out, "Command 144 read_unit_parameter (read)\n")) << command.out;
  EXPECT_TRUE(contains(command.out, "  2  error    Invalid selection\n")) << command.out;
  const auto read_pv = nlohmann::json::parse(tolvis({"describe", "read_pv", "--json"}).out);
  EXPECT_EQ(read_pv["transactions"][0]["reply"].back(), "measured_parameter");

  const auto unknown = tolvis({"describe", "Pressure_Unit_Edit"});
  EXPECT_EQ(unknown.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(unknown.err, "did you mean 'pressure_unit_edit'")) << unknown.err;
  EXPECT_EQ(tolvis({"list", "gadgets"}).code, tolvis::cli::exit_usage);
}

TEST_F(Views, TheInteractiveSessionOffersEnumerationsAsAPickListAndShowsHelp) {
  const std::string typed =
      "1\n1\n"  // MATRIX PARAMETERS, CALIBRATION
      "?2\n"    // the help of the lower range value
      "?\n"
      "10\n"  // the pressure unit
      "1\n"   // the first unit of the list: mbar
      "s\n"
      "q\n";
  const auto run = tolvis({}, typed, /*terminal=*/true);
  ASSERT_EQ(run.code, tolvis::cli::exit_ok) << run.err;
  EXPECT_TRUE(contains(run.out, "Device status: no errors or warnings\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "[lower_range_value]\n  float\n  ")) << run.out;
  EXPECT_TRUE(contains(run.out, "'?' and an entry's number (1 to 10) shows its help")) << run.out;
  EXPECT_TRUE(contains(run.out, "  1  mbar\n  2  bar  (now)\n")) << run.out;
  EXPECT_TRUE(contains(run.out, " 19  ")) << run.out;
  EXPECT_TRUE(contains(run.out, "pick 1 to 19 or type a value")) << "each unit once\n" << run.out;
  EXPECT_FALSE(contains(run.out, " 20  ")) << run.out;
  EXPECT_EQ(device->state().unit, 8);  // mbar
  EXPECT_TRUE(contains(run.out, "Device status (command 48): ")) << run.out;
}

// Under German a value is typed with the decimal comma and shown with it.
TEST_F(Views, TheInteractiveSessionTakesTheLanguagesDecimalMark) {
  const auto run = tolvis({"--lang", "de"}, "1\n1\n8\n2,5\nq\n", /*terminal=*/true);
  ASSERT_EQ(run.code, tolvis::cli::exit_ok) << run.err;
  EXPECT_DOUBLE_EQ(device->state().damping_s, 2.5) << run.out;
  EXPECT_TRUE(contains(run.out, "2,5 s")) << run.out;
}

// What a method changed on the device is what the menu shows afterwards:
// the loop current read before the method (10.40 mA at 1 bar of 0 to 2.5
// bar) is not shown once the method has made 1 bar the 4 mA value.
TEST_F(Views, AfterAMethodTheInteractiveMenuShowsWhatTheDeviceHoldsNow) {
  const std::string typed =
      "1\n2\n"         // MATRIX PARAMETERS, ADDITIONAL FUNCT.: the current is read
      "..\n1\n"        // CALIBRATION
      "4\n0\nabort\n"  // 4 mA VALUE AUTOM., "Set as 4 mA value"; it ends only by abort
      "..\n2\n"        // ADDITIONAL FUNCT. again
      "q\n";
  const auto run = tolvis({}, typed, /*terminal=*/true);
  ASSERT_EQ(run.code, tolvis::cli::exit_ok) << run.err;
  const auto method_end = run.out.find("method automatic_4mA aborted by the user");
  ASSERT_NE(method_end, std::string::npos) << run.out;
  EXPECT_TRUE(contains(run.out.substr(0, method_end), "CURRENT: 10.40 mA")) << run.out;
  EXPECT_TRUE(contains(run.out.substr(method_end), "CURRENT: 4.00 mA")) << run.out;
  EXPECT_FALSE(contains(run.out.substr(method_end), "10.40 mA")) << run.out;
}

// --- the report

TEST_F(Views, ReportIsAWellFormedSelfContainedPageWithTheValuesRead) {
  device->state().descriptor = "<B&C> \"Q'";  // markup in a device text stays text
  device->state().lower_range_pa = 2.0e4;
  const auto path = temp_file("report.html");
  const auto run = tolvis({"report", "-o", path});
  ASSERT_EQ(run.code, tolvis::cli::exit_ok) << run.err;
  EXPECT_TRUE(contains(run.out, "report written to " + path)) << run.out;
  const auto page = read_file(path);
  const auto html = parsed(page);
  ASSERT_EQ(html->name, "html");
  EXPECT_EQ(html->attribute("xmlns"), "http://www.w3.org/1999/xhtml");

  // Nothing from outside the page.
  for (const char* element : {"script", "link", "img", "iframe", "object"})
    EXPECT_TRUE(html->all(element).empty()) << element;
  EXPECT_EQ(html->all("style").size(), 1u);
  EXPECT_TRUE(contains(html->all("style").front()->text, "@media print"));

  // Rows: label (with the help as its tooltip), value, unit.
  std::map<std::string, const XmlElement*> rows;
  for (const auto* row : html->all("tr")) {
    const auto names = row->all("span");
    for (const auto* span : names)
      if (span->attribute("class") == "name") rows.emplace(span->text, row);
  }
  auto cells = [&](const std::string& name) {
    std::vector<std::string> texts;
    if (const auto it = rows.find(name); it != rows.end())
      for (const auto* cell : it->second->all("td")) texts.push_back(cell->all_text());
    return texts;
  };
  const auto lower = cells("lower_range_value");
  ASSERT_EQ(lower.size(), 3u);
  EXPECT_DOUBLE_EQ(std::stod(lower[1]), 0.2);
  EXPECT_EQ(lower[2], "bar");
  const auto descriptor = cells("descriptor");
  ASSERT_EQ(descriptor.size(), 3u);
  EXPECT_EQ(descriptor[1].substr(0, 9), "<B&C> \"Q'");
  EXPECT_TRUE(contains(cells("pressure_unit_edit").at(1), "bar"));
  bool tooltip = false;
  for (const auto* span : html->all("span")) tooltip = tooltip || !span->attribute("title").empty();
  EXPECT_TRUE(tooltip);

  // A section per menu of the print menu and its sub-menus, then the status.
  std::vector<std::string> sections;
  for (const auto* section : html->all("section")) sections.push_back(section->attribute("id"));
  for (const char* id : {"identity", "menu-matrix_parameters", "menu-CALIBRATION", "menu-USER_INFORMATION",
                         "menu-device_data", "device-status"})
    EXPECT_NE(std::find(sections.begin(), sections.end(), id), sections.end()) << id;
  const auto title = html->all("h1").front()->all_text();
  EXPECT_TRUE(contains(title, "PT-101")) << title;
  EXPECT_TRUE(contains(html->all("footer").front()->all_text(), "tolvis ")) << "version";
}

TEST_F(Views, AValueThatCannotBeReadIsMarkedInTheReportAndInTheExitCode) {
  device->faults().response_codes[144] = protocol::response_code::access_restricted;  // the unit parameters
  const auto path = temp_file("partial.html");
  const auto run = tolvis({"report", "-o", path});
  EXPECT_EQ(run.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(run.err, "values could not be read; the report marks them")) << run.err;
  const auto html = parsed(read_file(path));
  std::size_t marked = 0, fine = 0;
  for (const auto* row : html->all("tr")) {
    if (row->attribute("class") != "not-read") {
      fine += !row->all("td").empty();
      continue;
    }
    ++marked;
    EXPECT_TRUE(contains(row->all("td").at(1)->all_text(), "(not read: ")) << row->all_text();
  }
  EXPECT_GT(marked, 0u);
  EXPECT_GT(fine, marked);  // the rest is there
}

TEST_F(Views, ReportInGermanAndOnStandardOutput) {
  const auto run = tolvis({"--lang", "de", "report"});
  ASSERT_EQ(run.code, tolvis::cli::exit_ok) << run.err;
  const auto html = parsed(run.out);
  EXPECT_EQ(html->attribute("lang"), "de");
  EXPECT_TRUE(contains(html->all_text(), "GRUNDABGLEICH"));
  EXPECT_TRUE(contains(html->all_text(), "Parameterbericht"));

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"report", "-o", "/no/such/folder/r.html"}, {"trend", "--seconds", "1", "-o", "/no/such/folder/t.svg"}}) {
    const auto unwritable = tolvis(args);
    EXPECT_EQ(unwritable.code, tolvis::cli::exit_failure);
    EXPECT_TRUE(contains(unwritable.err, "cannot write /no/such/folder/")) << unwritable.err;
  }

  const auto offline = tolvis({"report", "--offline", "saved.json"});
  EXPECT_EQ(offline.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(offline.err, "--offline")) << offline.err;
}

// Every -o (upload, report, trend) writes where it points: '-' is the
// standard output, a symlink is followed (the link stays), a full device is
// a failure with the reason; nothing else is made.
TEST_F(Views, EachOutputOptionWritesWhereItPointsAndReportsAFailure) {
  namespace fs = std::filesystem;
  const auto folder = fs::temp_directory_path() / ("tolvis_views_output_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto previous = fs::current_path();
  fs::current_path(folder);
  struct Command {
    std::vector<std::string> args;
    std::string starts;  // how what is written begins
  };
  const Command commands[] = {
      {{"upload"}, "{"}, {{"report"}, "<!DOCTYPE html>"}, {{"trend", "--seconds", "1", "--csv"}, "time"}};
  int visited = 0;
  for (const auto& command : commands) {
    ++visited;
    const auto line = command.args.front();
    auto with = [&](const std::string& output) {
      auto args = command.args;
      args.insert(args.end(), {"-o", output});
      return tolvis(args);
    };
    const auto dash = with("-");
    EXPECT_EQ(dash.code, tolvis::cli::exit_ok) << line << dash.err;
    EXPECT_EQ(dash.out.rfind(command.starts, 0), 0u) << line << ": " << dash.out.substr(0, 80);
    EXPECT_FALSE(fs::exists(folder / "-")) << line << ": a file named '-' was made";

#ifndef _WIN32  // symbolic links need privileges on Windows (and Wine has none)
    std::ofstream(folder / "target") << "old\n";
    fs::create_symlink("target", folder / "link");
    const auto linked = with("link");
    EXPECT_EQ(linked.code, tolvis::cli::exit_ok) << line << linked.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link"))) << line << ": the link was replaced";
    EXPECT_EQ(read_file(folder / "target").rfind(command.starts, 0), 0u) << line;
    fs::remove(folder / "link");
    fs::remove(folder / "target");
#endif

    if (fs::exists("/dev/full")) {
      const auto full = with("/dev/full");
      EXPECT_EQ(full.code, tolvis::cli::exit_failure) << line << ": a full device taken for a success";
      EXPECT_TRUE(contains(full.err, "cannot write /dev/full: No space left on device")) << line << full.err;
      EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    EXPECT_TRUE(fs::is_empty(folder)) << line << ": something was left behind";
  }
  EXPECT_EQ(visited, 3);
  fs::current_path(previous);
  fs::remove_all(folder);
}

// --- the trend

TEST_F(Views, TrendSamplesOverInjectedTimeIntoAWellFormedPlot) {
  // The pressure rises by 0.1 bar a second.
  as_time_passes = [this](double t) { device->state().applied_pa = 1.0e5 + 1.0e4 * t; };
  const auto path = temp_file("trend.svg");
  const auto run = tolvis({"--trace", "trend", "--seconds", "5", "--interval", "1", "-o", path});
  ASSERT_EQ(run.code, tolvis::cli::exit_ok) << run.err;
  EXPECT_EQ(now, 5.0);
  // Identification and the range values (command 15) once, then each sample
  // reads each variable once.
  std::size_t requests = 0;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) requests += line.rfind("-> ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(requests, 2u + 6u * 3u) << run.err;
  const auto svg = parsed(read_file(path));
  ASSERT_EQ(svg->name, "svg");

  std::map<std::string, const XmlElement*> series;
  for (const auto* g : svg->all("g"))
    if (g->attribute("class") == "series") series.emplace(g->attribute("data-variable"), g);
  ASSERT_EQ(series.size(), 3u);
  for (const char* name : {"measured_parameter", "sensor_pressure", "output_current"}) {
    ASSERT_TRUE(series.count(name)) << name;
    EXPECT_EQ(series[name]->all("circle").size(), 6u) << name;
    EXPECT_EQ(series[name]->all("polyline").size(), 1u) << name;
  }
  const auto points = series["sensor_pressure"]->all("circle");
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_DOUBLE_EQ(std::stod(points[i]->attribute("data-time")), static_cast<double>(i));
    EXPECT_NEAR(std::stod(points[i]->attribute("data-value")), 1.0 + 0.1 * static_cast<double>(i), 1e-5);
  }
  // Higher pressure is drawn higher up.
  EXPECT_LT(std::stod(points.back()->attribute("cy")), std::stod(points.front()->attribute("cy")));

  // One scale per unit, the range values as reference lines, a legend.
  std::vector<std::string> units;
  for (const auto* g : svg->all("g"))
    if (g->attribute("class") == "value-axis") units.push_back(g->attribute("data-unit"));
  EXPECT_EQ(units, (std::vector<std::string>{"bar", "mA"}));
  std::size_t references = 0;
  for (const auto* g : svg->all("g")) references += g->attribute("class") == "reference";
  EXPECT_EQ(references, 2u);
  std::string legend;
  for (const auto* g : svg->all("g"))
    if (g->attribute("class") == "legend") legend = g->all_text();
  EXPECT_TRUE(contains(legend, "[measured_parameter]")) << legend;
  EXPECT_TRUE(contains(legend, "(mA)")) << legend;
}

TEST_F(Views, TrendShowsAGapWhereReadsFailedAndSaysSo) {
  as_time_passes = [this](double t) {
    if (t >= 2 && t <= 3)
      device->faults().response_codes[144] = protocol::response_code::access_restricted;  // the sensor pressure
    else
      device->faults().response_codes.erase(144);
  };
  const auto path = temp_file("gap.svg");
  const auto run = tolvis({"trend", "--seconds", "5", "-o", path});
  EXPECT_EQ(run.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(run.err, "tolvis: not read: ")) << run.err;
  const auto svg = parsed(read_file(path));
  for (const auto* g : svg->all("g")) {
    if (g->attribute("data-variable") != "sensor_pressure") continue;
    EXPECT_EQ(g->all("circle").size(), 4u);
    EXPECT_EQ(g->all("polyline").size(), 2u);
  }
}

TEST_F(Views, TrendAsCsv) {
  as_time_passes = [this](double t) { device->state().applied_pa = 1.0e5 + 1.0e4 * t; };
  const auto run = tolvis({"trend", "--seconds", "1", "--interval", "0.5", "--csv"});
  ASSERT_EQ(run.code, tolvis::cli::exit_ok) << run.err;
  std::istringstream lines(run.out);
  std::string header, line;
  std::getline(lines, header);
  EXPECT_EQ(header, "time_s,measured_parameter [bar],sensor_pressure [bar],output_current [mA]");
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].substr(0, rows[2].find(',')), "1.000");
  EXPECT_EQ(tolvis({"trend", "--seconds", "0"}).code, tolvis::cli::exit_usage);

  // On a terminal the last sample stays on one line while sampling.
  const auto live = tolvis({"trend", "--seconds", "1", "--csv"}, "", /*terminal=*/true);
  EXPECT_TRUE(contains(live.err, "\r    1.0 s  MEASURED VALUE ")) << live.err;
  EXPECT_TRUE(contains(live.err, " bar  SENSOR PRESSURE 1.2 bar  CURRENT ")) << live.err;
}

// Under German the numbers people read have the decimal comma; what
// programs read (CSV, the SVG's coordinates and data) keeps the point.
TEST_F(Views, TrendWritesTheDecimalCommaOnlyWherePeopleReadIt) {
  as_time_passes = [this](double t) { device->state().applied_pa = 1.25e5 + 1.0e4 * t; };
  const auto path = temp_file("trend_de.svg");
  const auto svg_run = tolvis({"--lang", "de", "trend", "--seconds", "1", "--interval", "0.5", "-o", path});
  ASSERT_EQ(svg_run.code, tolvis::cli::exit_ok) << svg_run.err;
  const auto svg = read_file(path);
  EXPECT_TRUE(contains(svg, ": 1,3 bar at 0,5 s</title>")) << svg;
  EXPECT_TRUE(contains(svg, "data-time=\"0.5\" data-value=\"")) << svg;
  EXPECT_FALSE(contains(svg, "points=\"80,")) << "coordinates keep the point";
  parsed(svg);  // still well-formed
  const auto csv = tolvis({"--lang", "de", "trend", "--seconds", "1", "--interval", "0.5", "--csv"});
  EXPECT_TRUE(contains(csv.out, "\n0.500,1.3")) << csv.out;
  const auto live = tolvis({"--lang", "de", "trend", "--seconds", "1", "--csv"}, "", /*terminal=*/true);
  EXPECT_TRUE(contains(live.err, "\r    1,0 s  ")) << live.err;
}

TEST_F(Views, TrendStopsWhenAskedAndKeepsWhatItSampled) {
  tolvis::session::DeviceSession session{tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                         sim::in_process_transport(device)};
  std::atomic<bool> stop{false};
  tolvis::cli::SamplingOptions options;
  options.seconds = 60;
  options.clock = [this] { return now; };
  options.sleep = [this](double seconds) { now += seconds; };
  options.stop = &stop;
  options.on_sample = [&stop](const tolvis::cli::Trend& sampled) {
    if (sampled.times.size() == 3) stop = true;  // as Ctrl-C does
  };
  const auto trend = tolvis::cli::sample_trend(session, {"sensor_pressure"}, options);
  EXPECT_EQ(trend.times.size(), 3u);
  ASSERT_EQ(trend.series.size(), 1u);
  EXPECT_EQ(trend.series[0].values.size(), 3u);
  EXPECT_EQ(trend.series[0].unit, "bar");
}

}  // namespace
