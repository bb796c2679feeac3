// The tolvis program run in-process, against the server object and the
// simulated transmitter: what each subcommand prints, and how it refuses.
#include "tolvis/cli/tolvis.h"
#include "sim/in_process_transport.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "protocol/frame.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/session_views.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/json.h"
#include "tolvis/session/server_connection.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

class Tolvis : public ::testing::Test {
 protected:
  Outcome tolvis(std::vector<std::string> args, const std::string& input = "", bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    tolvis::cli::Environment environment;
    environment.terminal = terminal;
    environment.device = device;
    environment.progress = progress;
    Outcome run;
    run.code = tolvis::cli::run_tolvis(args, in, out, err, environment);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  // The command numbers of the request frames in a trace, from the line
  // `after` on.
  static std::vector<int> commands_sent(const std::string& trace, const std::string& after = "") {
    std::vector<int> commands;
    std::istringstream lines(trace.substr(trace.find(after)));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("-> ", 0) != 0) continue;
      protocol::Bytes frame;
      std::istringstream bytes(line.substr(3));
      for (std::string byte; bytes >> byte;) frame.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
      commands.push_back(protocol::decode_frame(frame).command);
    }
    return commands;
  }

  // The request frames of a trace, as written.
  static std::vector<std::string> requests_in(const std::string& trace) {
    std::vector<std::string> requests;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("-> ", 0) == 0) requests.push_back(line);
    return requests;
  }

  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  bool progress = false;  // standard error is a terminal
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using tolvis::session::Json;

// The element of an array of objects whose "name" is `name`, or null.
const Json* named(const Json& array, const std::string& name) {
  for (const auto& element : array)
    if (element.value("name", Json()) == name) return &element;
  return nullptr;
}

// A packed text as the device keeps it, without the blanks that fill its field.
std::string unpadded(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

}  // namespace

TEST_F(Tolvis, RefusesABadCommandLineOrAnUnknownItemWithAClearMessageAndNothingSent) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"bogus"}, tolvis::cli::exit_usage, "bogus; the subcommands are: info, dump, menu, read"},
      {{"menuu"}, tolvis::cli::exit_usage, "no subcommand is named 'menuu' (did you mean 'menu'?)"},
      {{"raed", "tag"}, tolvis::cli::exit_usage, "(did you mean 'read'?)"},
      {{"describe", "pressure_dampng"}, tolvis::cli::exit_failure, "(did you mean 'pressure_damping'?)"},
      {{"run", "sim_curent"}, tolvis::cli::exit_failure, "unknown method 'sim_curent' (did you mean 'sim_current'?)"},
      {{"frame", "read_pvv"}, tolvis::cli::exit_failure, "unknown command 'read_pvv' (did you mean 'read_pv'?)"},
      {{"menu", "calibraton"}, tolvis::cli::exit_failure, "(did you mean 'CALIBRATION'?)"},
      {{"--bogus", "info"}, tolvis::cli::exit_usage, "--bogus"},
      {{"read"}, tolvis::cli::exit_usage, "VARIABLE is required"},
      {{"--lang", "it", "info"}, tolvis::cli::exit_usage, "unknown language 'it' (use en, de, fr or ja)"},
      {{"--device", "hart-ip:10.0.0.7", "menu"},
       tolvis::cli::exit_usage,
       "is not known; give 'sim', 'hart-ip://HOST[:PORT]'"},
      {{"frame", "1", "--trans", "one"}, tolvis::cli::exit_usage, "--trans"},
      {{"run", "automatic_4mA", "--answers", "0,,abort"}, tolvis::cli::exit_usage, "answer 2 of the script is empty"},
      {{"--server", "/no/such/server.so", "info"}, tolvis::cli::exit_failure, "no server object at /no/such/server.so"},
      {{"read", "tag", "no_such_variable"}, tolvis::cli::exit_failure, "unknown variable 'no_such_variable'"},
      {{"write", "tag=PT-202", "Descriptor=X"},
       tolvis::cli::exit_failure,
       "unknown variable 'Descriptor' (did you mean 'descriptor'?"},
      {{"write", "tag"}, tolvis::cli::exit_usage, "'tag' is not of the form VARIABLE=VALUE"},
      {{"write", "=3"}, tolvis::cli::exit_usage, "'=3' is not of the form VARIABLE=VALUE"},
      {{"dump", "--set", "variable_array_index"}, tolvis::cli::exit_usage, "is not of the form VARIABLE=VALUE"},
      {{"--sim", "write_protect=maybe", "info"}, tolvis::cli::exit_usage, "write_protect=maybe: expected on or off"},
      {{"--sim", "pressure=2", "menu"}, tolvis::cli::exit_usage, "the pressure needs its unit"},
      {{"--device", "sim:", "menu"}, tolvis::cli::exit_usage, "sim:FILE needs the file"},
      {{"read", "tag", "polling_address"}, tolvis::cli::exit_failure, "polling_address is write only"},
      {{"run", "no_such_method"}, tolvis::cli::exit_failure, "unknown method 'no_such_method'"},
      {{"menu", "no_such_menu"}, tolvis::cli::exit_failure, "unknown menu 'no_such_menu'"},
      // Named by the standard menu entries, but not a menu of the description.
      {{"menu", "__NDQ__status_display"}, tolvis::cli::exit_failure, "unknown menu '__NDQ__status_display'"},
      {{"frame", "99"}, tolvis::cli::exit_failure, "no command 99"},
      {{"frame", "144", "--set", "variable_array_index=1", "--trans", "7"},
       tolvis::cli::exit_failure,
       "command 144 has no transaction 7 (it has 1, 2)"},
      {{"frame", "144"}, tolvis::cli::exit_failure, "give one with --set variable_array_index=N"},
      {{"dump", "--set", "no_such_variable=1"}, tolvis::cli::exit_failure, "unknown variable 'no_such_variable'"},
      {{"dump", "--set", "variable_array_index=abc"}, tolvis::cli::exit_failure, "variable_array_index"},
      {{"write", "date=2025-01-31 junk"}, tolvis::cli::exit_failure, "dates are written yyyy-mm-dd"},
      {{"write", "tag=\xC3\xA4"}, tolvis::cli::exit_failure, "character '\xC3\xA4' cannot be sent"},
      {{"write", "tag=\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
       tolvis::cli::exit_failure,
       "character '\xC3\xA4' cannot"},
      {{"write", "tag=ABCDEFGHI"}, tolvis::cli::exit_failure, "text of 9 characters exceeds 8"},
      {{"write", "pressure_damping=2,5"}, tolvis::cli::exit_failure, "a decimal comma with --lang de or fr"},
      {{"run", "__NDQ__post_download"}, tolvis::cli::exit_failure, "is a download hook"},
      {{"run", "__NDQ__pre_download"}, tolvis::cli::exit_failure, "nothing was sent"},
      {{"run", "__NDQ__init_download"}, tolvis::cli::exit_failure, "runs only inside one"},
      {{"write", "sensor_serial_number_matrix=1"},
       tolvis::cli::exit_failure,
       "sensor_serial_number_matrix is read only"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back("--trace");
    const auto run = tolvis(args);
    const auto line = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.code, c.code) << line;
    EXPECT_TRUE(contains(run.err, c.message)) << line << "\n" << run.err;
    EXPECT_FALSE(contains(run.err, "-> ")) << line << ": nothing is sent\n" << run.err;
  }
  EXPECT_EQ(device->state().tag, "PT-101");
}

TEST_F(Tolvis, HelpListsTheSubcommandsAndEachSubcommandHasItsOwn) {
  const auto top = tolvis({"--help"});
  EXPECT_EQ(top.code, 0);
  for (const char* word : {"info", "dump", "menu", "read", "write", "run", "frame", "upload", "download", "compare",
                           "--server", "--device", "--trace", "--lang", "--offline"})
    EXPECT_TRUE(contains(top.out, word)) << word;
  const auto run = tolvis({"run", "--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(contains(run.out, "--answers")) << run.out;
}

TEST_F(Tolvis, InfoTellsWhatTheServerSaysAboutItself) {
  const auto run = tolvis({"info"});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* line : {
           "Device:            Tensivo M / KRx 4x / V1.0 ... 1.2\n",
           "Description:       Pressure (Absolute/Relative)\n",
           "Manufacturer:      Orvatek\n",
           "Server:            TOLVIS_R110e0101.dll\n",
           "Local version:     \" 1.4.188.39\"\n",
           "Device icon:       48 x 48 pixels, 24 bits per pixel\n",
           "Manufacturer icon: 32 x 32 pixels, 24 bits per pixel\n",
           "Help file:         none\n",
           "   1  UPLOAD_MENU_DTM\n",
           "   4  menuObserveTrend\n",
           "   6  __NDQ__status_display  (no menu of this name)\n",
           "  12  __NDQ__connection_menu\n",
       })
    EXPECT_TRUE(contains(run.out, line)) << line << run.out;
  EXPECT_FALSE(contains(run.out, "   7  ")) << "ids without a menu are left out";
}

TEST_F(Tolvis, DumpGivesTheWholeModelAsJsonAndSetsHostValuesFirst) {
  const auto plain = tolvis({"dump"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const auto model = Json::parse(plain.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : model.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kernel_information", "item_table", "command_list", "relation_list",
                                            "variables", "commands", "menus", "refresh_relations", "unit_relations",
                                            "arrays", "collections", "methods", "error_log"}));
  EXPECT_EQ(model["item_table"].size(), 88u + 29 + 28 + 15 + 7 + 5 + 2);

  const auto* measured = named(model["variables"], "measured_parameter");
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->at("type_code"), 0);  // FLOAT

  const auto* read_pv = named(model["commands"], "read_pv");
  ASSERT_TRUE(read_pv);
  EXPECT_EQ(read_pv->at("number"), 1);

  // The data items of command 144's first transaction follow the host's
  // variable_array_index when the command is built.
  auto value_item_of_144 = [](const Json& dumped) {
    const auto* command = named(dumped["commands"], "read_unit_parameter");
    std::vector<std::string> refs;
    for (const auto& item : command->at("transactions").at(0).at("reply"))
      refs.push_back(item.value("ref", Json()).dump());
    return refs;
  };
  const auto plain_refs = value_item_of_144(model);
  EXPECT_EQ(std::find(plain_refs.begin(), plain_refs.end(), "\"low_sensor_cal\""), plain_refs.end());
  const auto set = tolvis({"dump", "--set", "variable_array_index=116"});
  ASSERT_EQ(set.code, 0) << set.err;
  const auto refs = value_item_of_144(Json::parse(set.out));
  EXPECT_NE(std::find(refs.begin(), refs.end(), "\"low_sensor_cal\""), refs.end()) << ::testing::PrintToString(refs);
}

TEST_F(Tolvis, MenuShowsTheTreeWithLiveValuesAndIsWhatNoArgumentsShowOffATerminal) {
  device->state().applied_pa = 2.5e5;  // 2.5 bar
  const auto menu = tolvis({"menu"});
  // A device's first replies after power-up say so, once: the tree's last line.
  EXPECT_TRUE(menu.out.ends_with("  [measured_parameter]\ndevice status 0x20: cold start\n")) << menu.out;
  ASSERT_EQ(menu.code, 0) << menu.err;
  for (const char* line :
       {"Online  [root_menu]\n", "  MATRIX PARAMETERS >  [matrix_parameters]\n", "    CALIBRATION >  [CALIBRATION]\n",
        "       4 mA VALUE AUTOM. (method)  [automatic_4mA]\n", "  DEVICE DATA >  [device_data]\n",
        "    SET TAG NUMBER: PT-101  [tag]\n", "  HART OUTPUT >  [hart_specific]\n",
        "  MEASURED VALUE: 2.5000 bar (read only)  [measured_parameter]\n"})
    EXPECT_TRUE(contains(menu.out, line)) << line << menu.out;
  EXPECT_FALSE(contains(menu.out, "not read")) << menu.out;

  const auto no_arguments = tolvis({});
  EXPECT_EQ(no_arguments.code, 0) << no_arguments.err;
  EXPECT_EQ(no_arguments.out, menu.out.substr(0, menu.out.find("device status 0x20")));

  const auto german = tolvis({"--lang", "de", "menu", "CALIBRATION"});
  ASSERT_EQ(german.code, 0) << german.err;
  EXPECT_TRUE(contains(german.out, "GRUNDABGLEICH  [CALIBRATION]\n")) << german.out;
}

TEST_F(Tolvis, ReadAndWriteGoThroughTheDeviceAndAnOutOfLimitValueIsRefusedWithNothingWritten) {
  device->state().applied_pa = 2.5e5;
  const auto read = tolvis({"read", "measured_parameter", "tag", "alarm_selection_code_1"});
  ASSERT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, "measured_parameter = 2.5000 bar\ntag = PT-101\nalarm_selection_code_1 = MAX\n");

  const auto write = tolvis({"write", "pressure_damping=2.5", "tag=PT-202"});
  ASSERT_EQ(write.code, 0) << write.err;
  EXPECT_DOUBLE_EQ(device->state().damping_s, 2.5);
  EXPECT_EQ(unpadded(device->state().tag), "PT-202");
  EXPECT_TRUE(contains(write.out, "pressure_damping = 2.5 s\n")) << write.out;
  EXPECT_TRUE(contains(write.out, "tag = PT-202\n")) << write.out;

  // Refused before anything is sent, the valid assignment before it included.
  const auto refused = tolvis({"write", "tag=PT-303", "sensor_table_index=12"});
  EXPECT_EQ(refused.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(refused.err, "sensor_table_index")) << refused.err;
  EXPECT_EQ(unpadded(device->state().tag), "PT-202");
  EXPECT_EQ(device->state().sensor_table_index, 1);
}

TEST_F(Tolvis, RunAnswersTheTrimsDialogsFromTheScriptAndTracesItsFrames) {
  device->state().applied_pa = 0.5e5;
  const auto run = tolvis({"run", "automatic_4mA", "--answers", "0,abort", "--trace"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Command 0 identifies the device; then the trim: read, (the `format` that
  // the prompt's display format follows, once), set the lower range value,
  // read both range values back, read again, and the user aborts.
  EXPECT_EQ(commands_sent(run.err), (std::vector<int>{0, 1, 142, 37, 144, 144, 1})) << run.err;
  EXPECT_TRUE(contains(run.err, "<- FF FF")) << "replies are traced too\n" << run.err;
  // The prompt shows the value in the display format that the device's
  // `format` chooses.
  EXPECT_TRUE(contains(run.out, "value:       > 0.5000 bar\n  [0] Set as 4 mA value\n  [1] Read new value\n> 0\n"))
      << run.out;
  EXPECT_TRUE(contains(run.out, "method automatic_4mA aborted by the user\n")) << run.out;
  EXPECT_DOUBLE_EQ(device->state().lower_range_pa, 0.5e5);

  // An answer that does not fit aborts the method and fails the run.
  const auto mismatched = tolvis({"run", "automatic_4mA", "--answers", "ok"});
  EXPECT_EQ(mismatched.code, tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(mismatched.err, "'ok' is no option of the selection (0 to 1)")) << mismatched.err;
}

TEST_F(Tolvis, FramePrintsTheLayoutsAndTheRequestBytes) {
  const auto run = tolvis({"frame", "read_pv"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "Command 1 read_pv (read)\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "  request: 0 bytes\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "measured_parameter FLOAT")) << run.out;
  // Five preambles, a long-address request to manufacturer 17, type 14, id
  // 0x01E240, command 1, no data, check byte.
  EXPECT_TRUE(contains(run.out, "  request frame: FF FF FF FF FF 82 91 0E 01 E2 40 01 00 BF\n")) << run.out;
  EXPECT_EQ(tolvis({"frame", "1"}).out, run.out);
}

TEST_F(Tolvis, ADeviceThatDoesNotAnswerIsAnErrorForEveryoneWhoNeedsIt) {
  device->faults().no_answer = true;
  for (const auto& args : std::vector<std::vector<std::string>>{{"menu"},
                                                                {"read", "tag"},
                                                                {"write", "tag=PT-404"},
                                                                {"run", "automatic_4mA", "--answers", "0"},
                                                                {"frame", "1"},
                                                                {}}) {
    const auto run = tolvis(args);
    EXPECT_EQ(run.code, tolvis::cli::exit_failure) << ::testing::PrintToString(args);
    EXPECT_TRUE(contains(run.err, "does not answer")) << ::testing::PrintToString(args) << run.err;
  }
  // What needs no device still works.
  EXPECT_EQ(tolvis({"info"}).code, 0);
}

// The device's status of the replies that brought the values stands with
// them in every view; where it calls them into question (PV beyond the
// sensor's limits), the exit code says so as well.
TEST_F(Tolvis, TheDeviceStatusStandsBesideTheValuesInEveryView) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
    bool terminal = false;
  };
  const std::string note = "[device status 0x";
  // clang-format off
  const Case cases[] = {
      {{"read", "measured_parameter"}, "measured_parameter = 50.0000 bar  " + note},
      // Once under a menu: PV out of limits comes with every reply.
      {{"menu", "root_menu"}, "  [measured_parameter]\ndevice status 0x"},
      {{"menu", "root_menu", "--json"}, "\"PV out of limits\""},
      {{"report"}, "<p class=\"device-status\" id=\"values-status\">device status 0x"},
      {{}, "  [measured_parameter]\n     device status 0x", true},  // the interactive session
  };
  // clang-format on
  for (const auto& c : cases) {
    device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    device->state().applied_pa = 50e5;  // beyond the sensor's upper limit
    const auto run = tolvis(c.args, c.terminal ? "q\n" : "", c.terminal);
    const auto line = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.code, c.terminal ? 0 : tolvis::cli::exit_device_status) << line << run.err;
    EXPECT_TRUE(contains(run.out, c.shown)) << line << "\n" << run.out;
    EXPECT_TRUE(contains(run.out, "PV out of limits")) << line;
    // Within the limits, nothing to say and nothing in question (a fresh
    // device: the damped value would follow the step only as time passes).
    device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    device->state().applied_pa = 1e5;
    const auto normal = tolvis(c.args, c.terminal ? "q\n" : "", c.terminal);
    EXPECT_EQ(normal.code, 0) << line << normal.err;
    EXPECT_FALSE(contains(normal.out, "PV out of limits")) << line << normal.out;
  }
}

TEST_F(Tolvis, OnATerminalTheSessionNavigatesEditsAndRunsMethods) {
  const std::string typed =
      "2\n"  // DEVICE DATA
      "3\n"  // Message
      "HELLO FROM TOLVIS\n"
      "..\n"
      "1\n1\n"      // MATRIX PARAMETERS, CALIBRATION
      "4\n"         // automatic_4mA
      "1\nabort\n"  // read new value, then abort
      "99\n"
      "q\n";
  const auto run = tolvis({}, typed, /*terminal=*/true);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(unpadded(device->state().message), "HELLO FROM TOLVIS");
  EXPECT_TRUE(contains(run.out, "message = HELLO FROM TOLVIS\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "root_menu > matrix_parameters > CALIBRATION\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "method automatic_4mA aborted by the user\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "no entry '99'")) << run.out;
}

// A method run ends in one of a few documented ways: 0 when it completed or
// the user ended it as the method means (some end only by an abort), 1 when
// the device refused, the answers ran out or were left over; stderr says
// which.
TEST_F(Tolvis, AMethodRunEndsWithAnExitCodeThatSaysHowItEnded) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
    const char* err;
  };
  // clang-format off
  const Case cases[] = {
      {{"run", "__NDQ__ResetCCFMethod"}, 0, "method __NDQ__ResetCCFMethod completed\n", ""},
      {{"run", "automatic_4mA", "--answers", "0,abort"}, 0, "method automatic_4mA aborted by the user\n", ""},
      {{"run", "last_diag_meth", "--answers", "ok,ok,abort,1"}, 0, "method last_diag_meth aborted by the user\n", ""},
      {{"run", "last_diag_meth", "--answers", "abort"}, 1, "> abort (the answers have run out)",
       "the answers ran out at \"Reset value?\""},
      {{"run", "automatic_4mA", "--answers", "0,abort,ok"}, 1, "", "1 answer(s) left over"},
      {{"--sim", "write_protect=on", "run", "automatic_4mA", "--answers", "0,ok"}, 1, "In write protect mode",
       "method automatic_4mA did not complete: command 37 answered 7 \"In write protect mode\""},
      {{"--sim", "response.37=33", "run", "automatic_4mA", "--answers", "0,ok"}, 1, "",
       "did not complete: command 37 answered 33"},
      // Silence is no refusal, the command is named once, and a write is not
      // sent again when its outcome is unknown.
      {{"--sim", "silent.145=on", "run", "automatic_low_sensor_cal", "--answers", "ok,0.1"}, 1,
       "the answer to command 145 was lost; what the device holds now, read back:\n",
       "method automatic_low_sensor_cal did not complete: command 145 (write_unit_parameter): no answer; whether "
       "the device carried the request out is unknown, so it was not sent again\n"},
      // Its answer damaged, the write is not sent again nor called refused.
      // The read-back tells what the device holds: it carried the command
      // out (its configuration changed).
      {{"--sim", "checksum.37=bad", "run", "automatic_4mA", "--answers", "0"}, 1,
       "the answer to command 37 was lost; what the device holds now, read back:\n  device_status = 0x40",
       "method automatic_4mA did not complete: command 37 (set_pv_lower_range_value): a damaged answer"},
  };
  // clang-format on
  for (const auto& c : cases) {
    device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    const auto run = tolvis(c.args);
    const auto line = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.code, c.code) << line << "\n" << run.out << run.err;
    EXPECT_TRUE(contains(run.out, c.out)) << line << "\n" << run.out;
    EXPECT_TRUE(contains(run.err, c.err)) << line << "\n" << run.err;
  }
}

// With --lang de a value takes a decimal comma, in `write` and in the
// answers of a method alike (answers then separated by ';').
TEST_F(Tolvis, ADecimalCommaIsTakenInGermanForWritesAndAnswers) {
  const auto write = tolvis({"--lang", "de", "write", "pressure_damping=2,5"});
  ASSERT_EQ(write.code, 0) << write.err;
  EXPECT_DOUBLE_EQ(device->state().damping_s, 2.5);
  const auto run = tolvis({"--lang", "de", "run", "sim_current", "--answers", "12,5;abort"});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_FLOAT_EQ(device->state().simulation_current_ma, 12.5f);
  EXPECT_EQ(device->state().simulation_on, 0) << "the abort method switched it off";
}

// The simulated device's settings come from the command line, and with
// sim:FILE its state lasts from one run to the next.
TEST_F(Tolvis, TheSimulatedDeviceIsSetFromTheCommandLineAndKeptInItsFile) {
  const auto folder = std::filesystem::temp_directory_path() / ("tolvis-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = (folder / "device.json").string();
  auto fresh = [&](std::vector<std::string> args) {
    device = nullptr;  // the program makes its own device, as it does when run by a user
    return tolvis(std::move(args));
  };
  EXPECT_EQ(fresh({"--device", "sim:" + file, "write", "tag=PT-9"}).code, 0);
  // The written tag set "configuration changed": shown, the exit code as it is.
  const auto read = fresh({"--device", "sim:" + file, "--sim", "pressure=2 bar", "read", "tag", "measured_parameter"});
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_TRUE(contains(read.out, "tag = PT-9  [device status 0x40: configuration changed]\n")) << read.out;
  EXPECT_TRUE(contains(read.out, "measured_parameter = 2.0000 bar  [device status 0x40: configuration changed]\n"))
      << read.out;
  // Above the upper range value (2.5 bar) the loop current saturates: the
  // values are shown with it, and the exit code says so.
  const auto saturated = fresh({"--device", "sim:" + file, "--sim", "pressure=3 bar", "read", "measured_parameter"});
  EXPECT_EQ(saturated.code, tolvis::cli::exit_device_status) << saturated.err;
  EXPECT_TRUE(contains(saturated.out,
                       "measured_parameter = 3.0000 bar  [device status 0x44: loop current saturated, configuration "
                       "changed]\n"))
      << saturated.out;
  const auto locked = fresh({"--device", "sim:" + file, "--sim", "write_protect=on", "write", "tag=X"});
  EXPECT_EQ(locked.code, 1);
  EXPECT_TRUE(contains(locked.out, "In write protect mode")) << locked.out;
  EXPECT_TRUE(contains(fresh({"--device", "sim:" + file, "read", "tag"}).out, "tag = PT-9  [device status"));
  EXPECT_EQ(fresh({"--device", "sim:" + file, "--sim", "silent.0=on", "read", "tag"}).code, 1);
  EXPECT_EQ(fresh({"--device", "sim:" + file, "--sim", "silent.0=off", "--sim", "pressure=2 bar", "read", "tag"}).code,
            0);
  EXPECT_TRUE(contains(fresh({"--sim", "checksum.0=bad", "read", "tag"}).err, "wrong check byte"));

  std::ofstream(file, std::ios::trunc) << "{\"format\": ";
  const auto damaged = fresh({"--device", "sim:" + file, "read", "tag"});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_TRUE(contains(damaged.err, "state file " + file + ": not valid JSON")) << damaged.err;
  EXPECT_TRUE(contains(tolvis({"--help"}).out, "response.N=CODE|off")) << "--help lists the settings";
  std::filesystem::remove_all(folder);
}

// Output that cannot be written fails the run (a full disk, a closed pipe).
TEST_F(Tolvis, OutputThatCannotBeWrittenIsAFailure) {
  struct Full : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } full;
  std::ostream out(&full);
  std::istringstream in;
  std::ostringstream err;
  tolvis::cli::Environment environment;
  environment.device = device;
  EXPECT_EQ(tolvis::cli::run_tolvis({"dump"}, in, out, err, environment), tolvis::cli::exit_failure);
  EXPECT_TRUE(contains(err.str(), "the output could not be written")) << err.str();
}

// A server object that cannot be loaded whole is refused before the loader
// maps it: a truncated copy (which would die of SIGBUS), a named pipe.
// An ELF object cut short, and a pipe in the place of the file.
#if !defined(_WIN32)
TEST_F(Tolvis, AServerObjectThatIsTruncatedOrNoFileIsRefused) {
  const auto folder = std::filesystem::temp_directory_path() / ("tolvis-server-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto truncated = folder / "truncated.so";
  {
    std::ifstream whole(TOLVIS_SERVER_OBJECT, std::ios::binary);
    std::vector<char> head(500000);
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(truncated, std::ios::binary).write(head.data(), whole.gcount());
  }
  const auto pipe = folder / "pipe.so";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::filesystem::path server;
    const char* message;
  };
  const Case cases[] = {
      {truncated, "(truncated or damaged)"}, {pipe, "not a regular file"}, {folder, "not a regular file"}};
  for (const auto& c : cases) {
    const auto run = tolvis({"--server", c.server.string(), "info"});
    EXPECT_EQ(run.code, tolvis::cli::exit_failure) << c.server;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  std::filesystem::remove_all(folder);
}
#endif

// A frame whose request needs a value that the host does not have prints
// nothing of its layout: it says what to give instead.
TEST_F(Tolvis, AFrameThatCannotBeMadePrintsNothingButWhatToSet) {
  const auto run = tolvis({"frame", "write_polling_address"});
  EXPECT_EQ(run.code, tolvis::cli::exit_failure);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(contains(run.err, "--set polling_address=VALUE")) << run.err;
  const auto set = tolvis({"frame", "write_polling_address", "--set", "polling_address=3"});
  EXPECT_EQ(set.code, 0) << set.err;
  EXPECT_TRUE(contains(set.out, "  request frame: FF FF FF FF FF 82 91 0E 01 E2 40 06 01 03 ")) << set.out;
}

// Every variable that the user cannot change is marked in the menus, whether
// the menu says so or only the variable's own handling does.
TEST_F(Tolvis, MenusMarkEveryReadOnlyVariable) {
  const auto run = tolvis({"menu"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto server = tolvis::session::connect_server(TOLVIS_SERVER_OBJECT);
  auto model = platform::hostlib::make_model(server.data_model);
  platform::hostlib::init_all(server.data_model, model);
  std::istringstream lines(run.out);
  int read_only = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.rfind("  [");
    if (open == std::string::npos || line.back() != ']') continue;
    const auto name = line.substr(open + 3, line.size() - open - 4);
    if (!model.component_model->item_table->find(name, host::kind_variable)) continue;
    const bool writable = tolvis::cli::is_writable(tolvis::cli::variable_named(model, name));
    EXPECT_EQ(contains(line, "(read only)"), !writable) << line;
    read_only += writable ? 0 : 1;
  }
  EXPECT_GT(read_only, 5);
}
namespace {

// Each action sends what it needs, each request once: the identification,
// then the commands carrying the values (and what their display follows).
TEST_F(Tolvis, EachRunSendsEachRequestOnceAndOnlyWhatTheActionNeeds) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> commands;  // empty: not fixed here, only no repeats
  };
  const Case cases[] = {
      {{"read", "measured_parameter"}, {0, 1, 142}},
      {{"read", "measured_parameter", "pressure_unit", "lower_range_value", "upper_range_value"}, {0, 1, 142, 15}},
      {{"write", "pressure_unit_edit=mbar"}, {0, 144, 145, 1, 142}},
      {{"write", "pressure_damping=2.5", "tag=PT-202"}, {0, 34, 13, 18}},
      {{"menu", "CALIBRATION"}, {}},
      {{"menu"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto args = c.args;
    args.push_back("--trace");
    const auto run = tolvis(args);
    ASSERT_EQ(run.code, 0) << run.err;
    const auto requests = requests_in(run.err);
    std::set<std::string> distinct(requests.begin(), requests.end());
    EXPECT_EQ(distinct.size(), requests.size()) << run.err;
    if (!c.commands.empty()) {
      EXPECT_EQ(commands_sent(run.err), c.commands) << run.err;
    }
  }
}

TEST_F(Tolvis, AnUploadShowsItsProgressOnATerminalOnly) {
  progress = true;
  const auto shown = tolvis({"menu"});
  ASSERT_EQ(shown.code, 0) << shown.err;
  EXPECT_TRUE(contains(shown.err, "\rreading values ")) << shown.err;
  EXPECT_TRUE(contains(shown.err, "\r\x1b[K")) << "the line is cleared at the end";
  EXPECT_FALSE(contains(shown.out, "reading values"));
  EXPECT_EQ(tolvis({"--quiet", "menu"}).err, "");
  progress = false;
  EXPECT_EQ(tolvis({"menu"}).err, "");
}

// A reply without a value is no value: `read` says what the device said and
// fails.
TEST_F(Tolvis, ReadFailsWithTheDevicesWarningWhenNoValueCame) {
  device->faults().response_codes[1] = 8;
  const auto run = tolvis({"read", "measured_parameter"});
  EXPECT_EQ(run.code, tolvis::cli::exit_failure);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(contains(run.err, "Update fail (response code 8): the device sent no value of measured_parameter"))
      << run.err;
}

// The report after a write shows what each read-back brought, not what the
// host holds after the last one.
TEST_F(Tolvis, TheWriteReportShowsWhatEachExchangeReturned) {
  auto session = tolvis::session::DeviceSession(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                                sim::in_process_transport(device));
  for (const char* name : {"damped_pressure", "bias_pressure", "sensor_pressure"}) session.read(name);
  std::ostringstream report;
  ASSERT_TRUE(tolvis::cli::write_and_report(report, session, "pressure_unit_edit", "psi"));
  std::vector<std::string> indexes;
  std::istringstream lines(report.str());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("    variable_array_index = ", 0) == 0) indexes.push_back(line.substr(27));
  EXPECT_EQ(indexes, (std::vector<std::string>{"151", "5", "120"})) << report.str();
  EXPECT_TRUE(contains(report.str(), "    bias_pressure = 0.0000 psi\n")) << report.str();
}

}  // namespace
