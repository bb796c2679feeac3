// Reading, writing and showing variables through the device session, with
// the simulated transmitter on the other side.
#include <gtest/gtest.h>

#include <functional>

#include "sim/in_process_transport.h"
#include "tests/session/fixture.h"

namespace {

using host_engine_test::OnSimulatedDevice;

std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const tolvis::session::SessionError& e) {
    return e.what();
  }
  return "no SessionError";
}

std::vector<int> commands_of(const std::vector<tolvis::session::ExchangeResult>& results) {
  std::vector<int> out;
  for (const auto& r : results) out.push_back(r.command);
  return out;
}

class Session : public OnSimulatedDevice {};

TEST_F(Session, ConnectLearnsTheUniqueAddressByCommandZero) {
  session.connect();
  ASSERT_TRUE(session.device_address());
  EXPECT_EQ(session.device_address()->device_id, state().device_id);
  EXPECT_EQ(line->commands(), std::vector<int>{0});
  EXPECT_EQ(value("device_id"), host::Value(std::int32_t{0x01E240}));
}

TEST_F(Session, ReadsByTheCommandThatCarriesTheVariable) {
  struct Case {
    const char* variable;
    int command;  // after the identification
    host::Value value;
  };
  state().lock_value = 367;
  const Case cases[] = {
      {"measured_parameter", 1, host::Value(1.0f)},
      {"upper_range_value", 15, host::Value(2.5f)},  // a READ command that needs no index comes first
      {"format", 142, host::Value(std::int32_t{4})},
      {"low_sensor_cal", 144, host::Value(0.0f)},
      {"user_text", 144, host::Value("ORVATEK")},
      // Transaction 2 answers in the place of the lock: the index that selects it.
      {"security_locking_DIAGNOSTIC", 144, host::Value(std::int32_t{367})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    line->clear();
    EXPECT_EQ(session.read(c.variable), c.value);
    EXPECT_EQ(line->commands().back(), c.command);
  }
  EXPECT_EQ(value("variable_array_index"), host::Value(std::int32_t{153}));
  EXPECT_TRUE(session.model().component_model->error_log->messages.empty())
      << "finding the commands leaves no unresolved elements in the log";
}

TEST_F(Session, WritesDampingAndTakesTheDevicesNearestValue) {
  auto results = session.write("pressure_damping", "2.5");
  EXPECT_EQ(commands_of(results), std::vector<int>{34});
  EXPECT_EQ(state().damping_s, 2.5);
  EXPECT_EQ(session.show("pressure_damping"), "2.5 s");

  results = session.write("pressure_damping", "0.46");  // the device damps in tenths
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].response_code, 8);
  EXPECT_EQ(results[0].response_text, "Set to nearest possible value");
  EXPECT_FALSE(results[0].refused);
  EXPECT_EQ(value("pressure_damping"), host::Value(0.5f));
}

TEST_F(Session, WritingTheTagKeepsDescriptorAndDate) {
  const auto results = session.write("tag", "TT-7");
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 13, 18})) << "command 18 carries descriptor and date too";
  EXPECT_EQ(commands_of(results), std::vector<int>{18});
  EXPECT_EQ(state().tag, "TT-7    ");
  EXPECT_EQ(state().descriptor, "LINE 4 INLET    ");
  EXPECT_EQ(state().date, (protocol::Date{15, 6, 2024}));
  EXPECT_EQ(session.show("tag"), "TT-7");
}

TEST_F(Session, WritingTheLowerRangeValueReadsTheUpperBack) {
  state().upper_range_pa = 3.0e5;  // moved on the device since the host last looked
  const auto results = session.write("lower_range_value", "0.5");
  // Command 145 carries the unit beside the value: read first by command 144
  // at the same element.
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 144, 145, 15}));
  EXPECT_EQ(commands_of(results), (std::vector<int>{145, 15}));
  EXPECT_EQ(state().lower_range_pa, 5.0e4);
  EXPECT_EQ(value("upper_range_value"), host::Value(3.0f));
  EXPECT_EQ(session.show("upper_range_value"), "3.0000 bar");
}

TEST_F(Session, WritingTheBiasGoesByTheUnitParameterCommand) {
  const auto results = session.write("bias_pressure", "0.125");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].command, 145);
  EXPECT_EQ(results[0].transaction, 1);
  EXPECT_EQ(state().bias_pa, 12500.0);
  EXPECT_EQ(value("variable_array_index"), host::Value(std::int32_t{5}));
  EXPECT_EQ(session.show("bias_pressure"), "0.1250 bar");
}

TEST_F(Session, AChangedUnitShowsEveryValueInIt) {
  session.read("upper_range_value");
  session.read("measured_parameter");
  line->clear();
  session.write("pressure_unit_edit", "mbar");
  EXPECT_EQ(state().unit, 8);
  EXPECT_EQ(session.show("upper_range_value"), "2500.0000 mbar");
  EXPECT_EQ(session.show("measured_parameter"), "1000.0 mbar") << "and the display format that follows the range";
  // 144 first: command 145 carries the element's unit variable (nul_unit)
  // too, which the host had not read yet. After the write, the refresh
  // dependents and the values measured in the unit.
  EXPECT_EQ(line->commands(), (std::vector<int>{144, 145, 1, 142, 15}));

  // The unit changed on the device: command 1 reports it as pressure_unit,
  // which the host heard of last.
  state().unit = 12;
  session.read_again("measured_parameter");
  EXPECT_EQ(session.show("measured_parameter"), "100.0 kPa");
}

TEST_F(Session, ShowsValuesByTheirTypeInTheSessionsLanguage) {
  tolvis::session::SessionOptions german = options();
  german.language = tolvis::session::Language::de;
  tolvis::session::DeviceSession de(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                    sim::in_process_transport(device), german);
  state().alarm_selection = 2;
  state().config_changed = true;
  struct Case {
    const char* variable;
    const char* en;
    const char* de;
  };
  const Case cases[] = {
      {"alarm_selection_code_1", "CONTINUE", "WEITERMESSEN"},
      {"pressure_unit", "bar", "bar"},
      {"pressure_damping", "0.4 s", "0,4 s"},  // the decimal comma in German
      {"percent_range", "40.0 %", "40,0 %"},
      {"sensor_serial_number_matrix", "3141592653", "3141592653"},
      {"date", "2024-06-15", "2024-06-15"},
      {"device_status", "0x40 (A modification has been made to the configuration of the field device)",
       "0x40 (Feldgerät Konfiguration wurde verändert)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    session.read(c.variable);
    de.read(c.variable);
    EXPECT_EQ(session.show(c.variable), c.en);
    EXPECT_EQ(de.show(c.variable), c.de);
  }
  EXPECT_EQ(session.show("final_assembly_number"), "(no value)");
}

TEST_F(Session, EnumerationsAreWrittenByValueOrByADescriptionInAnyLanguage) {
  const std::pair<const char*, std::uint8_t> entries[] = {{"weitermessen", 2}, {" min ", 1}, {"0", 0}, {"Continue", 2}};
  for (const auto& [text, selection] : entries) {
    SCOPED_TRACE(text);
    session.write("alarm_selection_code_1", text);
    EXPECT_EQ(state().alarm_selection, selection);
  }
}

// Refused input: a clear message, nothing sent, nothing changed.
TEST_F(Session, BadInputIsRefusedBeforeAnythingIsSent) {
  session.read("date");
  session.read("pressure_damping");
  line->clear();
  const auto before = state();
  struct Case {
    const char* variable;
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"no_such_variable", "1", "unknown variable 'no_such_variable'"},
      {"pressure_damping", "fast", "pressure_damping: \"fast\" is not a number"},
      {"simulation_current", "30", "simulation_current: 30 is above the maximum 22"},
      {"simulation_current", "3.5", "simulation_current: 3.5 is below the minimum 3.6"},
      {"sensor_table_index", "0", "is below the minimum 1"},
      {"final_assembly_number", "16777216", "16777216 is beyond the 3-byte unsigned field (0 to 16777215)"},
      {"final_assembly_number", "-1", "-1 is beyond the 3-byte unsigned field"},
      {"pressure_damping", "1e40", "pressure_damping: 1e40 is beyond the largest 4-byte float, 3.4028235e+38"},
      {"alarm_selection_code_1", "7", "7 is not in its enumeration: MAX (0), MIN (1), CONTINUE (2)"},
      {"alarm_selection_code_1", "SOMETIMES", "\"SOMETIMES\" is not in its enumeration"},
      {"tag", "PT-101-XYZ", "exceeds 8"},
      {"tag", "PT~1", "cannot be sent as packed ASCII"},
      {"date", "2024-02-30", "no day of the calendar"},
      {"date", "tomorrow", "not a date"},
      {"variable_array_index", "3", "3 selects no element"},
      {"measured_parameter", "1", "no command of the device writes it"},
      {"output_current", "12", "output_current is read only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " <- " + c.text);
    const auto message = message_of([&] { session.write(c.variable, c.text); });
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
  EXPECT_TRUE(line->sent.empty());
  EXPECT_EQ(value("date"), host::Value("2024-06-15"));
  EXPECT_EQ(value("pressure_damping"), host::Value(0.4f));
  EXPECT_EQ(state().tag, before.tag);
  EXPECT_EQ(message_of([&] { session.read("no_such_variable"); }), "unknown variable 'no_such_variable'");
  EXPECT_EQ(message_of([&] { session.show("no_such_variable"); }), "unknown variable 'no_such_variable'");
  EXPECT_EQ(message_of([&] { session.read("polling_address"); }), "polling_address: no command of the device reads it");
}

TEST_F(Session, ARefusedWriteIsReportedAndChangesNothing) {
  session.read("pressure_damping");
  state().lock_value = sim::lock::write_protected;
  const auto results = session.write("pressure_damping", "3");
  ASSERT_EQ(results.size(), 1u) << "no read-back after a refusal";
  EXPECT_TRUE(results[0].refused);
  EXPECT_EQ(results[0].response_code, 7);
  EXPECT_EQ(results[0].response_text, "In write protect mode");
  EXPECT_EQ(value("pressure_damping"), host::Value(0.4f));
  EXPECT_EQ(state().damping_s, 0.4);
}

// Building appends transactions to what a command object holds: each
// description is a new object, and follows the index variable's value now.
TEST_F(Session, EachDescriptionIsBuiltAfresh) {
  session.write("variable_array_index", "162");
  const auto first = session.describe_command(144);
  const auto second = session.describe_command(144);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->Transactions()->Count(), 2);
  EXPECT_EQ(session.layout(144).transaction(1)->reply.fields.back().variable, "user_text");
  session.write("variable_array_index", "116");
  EXPECT_EQ(session.layout(144).transaction(1)->reply.fields.back().variable, "low_sensor_cal");
}

TEST_F(Session, AnIndexVariableIsTheHostsOwn) {
  EXPECT_TRUE(session.write("variable_array_index", "116").empty());
  EXPECT_EQ(value("variable_array_index"), host::Value(std::int32_t{116}));
  EXPECT_TRUE(line->sent.empty());
}

}  // namespace

namespace {

// The host lays out every command at every element index when it looks for
// the commands that carry a variable: a description that cannot be laid out
// is kept as a problem, not skipped in silence; the server's has none.
TEST_F(OnSimulatedDevice, EveryCommandLaysOutAtEveryIndexAndTheIdentityComesFromTheModel) {
  EXPECT_EQ(session.layout_problems(), std::vector<std::string>{});
  EXPECT_EQ(session.expected_identity().manufacturer, 17);
  EXPECT_EQ(session.expected_identity().device_type, 14);
  EXPECT_EQ(session.expected_identity().name, "Orvatek TENSIVO M");
  EXPECT_TRUE(line->sent.empty());
}

}  // namespace
