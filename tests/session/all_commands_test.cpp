// Every command of the description, exchanged with the simulated
// transmitter: the request built from the host's values, the reply decoded
// and stored, and for the commands that change the device, the change.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "sim/in_process_transport.h"
#include "tests/session/fixture.h"

namespace {

using Values = std::vector<std::pair<std::string, host::Value>>;

host::Value i32(std::int32_t v) { return host::Value(v); }
host::Value f32(float v) { return host::Value(v); }
host::Value text(const char* v) { return host::Value(v); }

struct Row {
  const char* what;
  int command;
  int transaction;
  Values set;                                                        // the host's values before the exchange
  Values stored;                                                     // what the reply leaves in the host's variables
  std::function<void(sim::DeviceState&)> prepare = {};               // the device's state before
  std::function<bool(const sim::DeviceState&)> device_took_it = {};  // the change a write makes
  std::uint8_t response_code = 0;
};

// clang-format off
const Row rows[] = {
    {"0 identity",
     0,
     0,
     {},
     {{"manufacturer_id", i32(17)}, {"device_type", i32(14)}, {"request_preambles", i32(5)},
      {"universal_revision", i32(5)}, {"transmitter_revision", i32(1)}, {"software_revision", i32(2)},
      {"hardware_revision", i32(21)}, {"physical_signaling_code", i32(2)}, {"device_flags", i32(0)},
      {"device_id", i32(0x01E240)}},
     [](sim::DeviceState& s) {
       s.hardware_revision = 21;
       s.physical_signaling = 2;
     }},
    {"1 primary variable", 1, 0, {}, {{"pressure_unit", i32(7)}, {"measured_parameter", f32(1.0f)}}},
    {"2 current and percent of range", 2, 0, {}, {{"output_current", f32(10.4f)}, {"percent_range", f32(40.0f)}}},
    {"3 current and primary variable",
     3,
     0,
     {},
     {{"output_current", f32(10.4f)}, {"pressure_unit", i32(7)}, {"measured_parameter", f32(1.0f)}}},
    {"6 polling address", 6, 0, {{"polling_address", i32(3)}}, {{"polling_address", i32(3)}}, {},
     [](const sim::DeviceState& s) { return s.polling_address == 3; }},
    {"11 identity by tag",
     11,
     0,
     {{"tag", text("PT-101")}},
     {{"manufacturer_id", i32(17)}, {"device_id", i32(0x01E240)}}},
    {"12 message", 12, 0, {}, {{"message", text("TENSIVO M PRESSURE TRANSMITTER")}}},
    {"13 tag, descriptor, date",
     13,
     0,
     {},
     {{"tag", text("PT-101")}, {"descriptor", text("LINE 4 INLET")}, {"date", text("2024-06-15")}}},
    {"14 sensor",
     14,
     0,
     {},
     {{"sensor_serial_number", i32(778899)}, {"pressure_unit", i32(7)}, {"sensor_upper_limit", f32(10.0f)},
      {"sensor_lower_limit", f32(-1.0f)}, {"sensor_minimum_span", f32(0.2f)}}},
    {"15 output",
     15,
     0,
     {},
     {{"alarm_selection_code_1", i32(0)}, {"output_transfer_function", i32(0)}, {"pressure_unit", i32(7)},
      {"upper_range_value", f32(2.5f)}, {"lower_range_value", f32(0.0f)}, {"pressure_damping", f32(0.4f)},
      {"write_protect", i32(0)}, {"private_label_distributor", i32(17)}}},
    {"16 final assembly number", 16, 0, {}, {{"final_assembly_number", i32(104512)}}},
    {"17 message", 17, 0, {{"message", text("NEW MESSAGE")}}, {{"message", text("NEW MESSAGE")}}, {},
     [](const sim::DeviceState& s) { return s.message.rfind("NEW MESSAGE ", 0) == 0; }},
    {"18 tag, descriptor, date",
     18,
     0,
     {{"tag", text("TT-2")}, {"descriptor", text("OUTLET")}, {"date", text("2025-01-31")}},
     {{"tag", text("TT-2")}, {"descriptor", text("OUTLET")}, {"date", text("2025-01-31")}},
     {},
     [](const sim::DeviceState& s) {
       return s.tag.rfind("TT-2 ", 0) == 0 && s.descriptor.rfind("OUTLET ", 0) == 0 &&
              s.date == protocol::Date{31, 1, 2025};
     }},
    {"19 final assembly number", 19, 0, {{"final_assembly_number", i32(4242)}}, {{"final_assembly_number", i32(4242)}},
     {}, [](const sim::DeviceState& s) { return s.final_assembly == 4242; }},
    {"34 damping", 34, 0, {{"pressure_damping", f32(1.5f)}}, {{"pressure_damping", f32(1.5f)}}, {},
     [](const sim::DeviceState& s) { return s.damping_s == 1.5; }},
    {"36 upper range value from the process", 36, 0, {}, {}, {},
     [](const sim::DeviceState& s) { return s.upper_range_pa == 1.0e5; }},
    {"37 lower range value from the process", 37, 0, {}, {}, {},
     [](const sim::DeviceState& s) { return s.lower_range_pa == 1.0e5 && s.upper_range_pa == 3.5e5; }},
    {"38 configuration changed flag", 38, 0, {}, {}, [](sim::DeviceState& s) { s.config_changed = true; },
     [](const sim::DeviceState& s) { return !s.config_changed; }},
    {"40 fixed current", 40, 0, {{"output_current", f32(12.0f)}}, {{"output_current", f32(12.0f)}}, {},
     [](const sim::DeviceState& s) { return s.fixed_current_ma == 12.0f; }},
    {"42 master reset: the reply reports the cold start", 42, 0, {}, {{"device_status", i32(protocol::device_status::cold_start)}},
     [](sim::DeviceState& s) { s.fixed_current_ma = 5.0f; },
     [](const sim::DeviceState& s) { return !s.fixed_current_ma; }},
    {"43 zero", 43, 0, {}, {}, {}, [](const sim::DeviceState& s) { return s.bias_pa == -1.0e5; }},
    {"44 unit", 44, 0, {{"pressure_unit", i32(12)}}, {{"pressure_unit", i32(12)}}, {},
     [](const sim::DeviceState& s) { return s.unit == 12; }},
    {"48 additional status", 48, 0, {}, {{"xmtr_specific_status_0", i32(0x02)}, {"xmtr_specific_status_1", i32(0)}},
     [](sim::DeviceState& s) { s.applied_pa = 2.0e6; }},
    {"59 response preambles", 59, 0, {{"response_preambles", i32(7)}}, {{"response_preambles", i32(7)}}, {},
     [](const sim::DeviceState& s) { return s.response_preambles == 7; }},
    {"108 burst command", 108, 0, {{"burst_command_number", i32(2)}}, {{"burst_command_number", i32(2)}}, {},
     [](const sim::DeviceState& s) { return s.burst_command == 2; }},
    {"109 burst mode", 109, 0, {{"burst_mode_select", i32(1)}}, {{"burst_mode_select", i32(1)}}, {},
     [](const sim::DeviceState& s) { return s.burst_mode == 1; }},
    {"142 display format", 142, 0, {{"format_table_index", i32(0)}},
     {{"format_table_index", i32(0)}, {"format", i32(4)}}},
    {"144 float: lower range value",
     144,
     1,
     {{"variable_array_index", i32(1)}},
     {{"variable_array_index", i32(1)}, {"pressure_unit", i32(7)}, {"lower_range_value", f32(0.5f)}},
     [](sim::DeviceState& s) { s.lower_range_pa = 5.0e4; }},
    {"144 enumeration: alarm selection",
     144,
     1,
     {{"variable_array_index", i32(8)}},
     {{"nul_unit", i32(250)}, {"alarm_selection_code_1", i32(2)}},
     [](sim::DeviceState& s) { s.alarm_selection = 2; }},
    {"144 packed ASCII: user text", 144, 1, {{"variable_array_index", i32(162)}}, {{"user_text", text("ORVATEK")}}},
    {"144 4-byte unsigned: sensor serial number", 144, 1, {{"variable_array_index", i32(164)}},
     {{"sensor_serial_number_matrix", host::Value(3141592653.0)}}},
    {"144 3-byte unsigned: serial number", 144, 1, {{"variable_array_index", i32(163)}},
     {{"serial_number", i32(4711)}}},
    {"144 float in mA", 144, 1, {{"variable_array_index", i32(114)}},
     {{"current_unit", i32(39)}, {"simulation_current", f32(12.0f)}}},
    {"144 transaction 2: the lock as diagnostic value",
     144,
     2,
     {{"variable_array_index", i32(153)}},
     {{"nul_unit", i32(250)}, {"security_locking_DIAGNOSTIC", i32(367)}},
     [](sim::DeviceState& s) { s.lock_value = 367; }},
    {"145 float: bias",
     145,
     1,
     {{"variable_array_index", i32(5)}, {"pressure_unit", i32(7)}, {"bias_pressure", f32(0.25f)}},
     {{"variable_array_index", i32(5)}, {"pressure_unit", i32(7)}, {"bias_pressure", f32(0.25f)}},
     {},
     [](const sim::DeviceState& s) { return s.bias_pa == 2.5e4; }},
    {"145 enumeration: alarm selection",
     145,
     1,
     {{"variable_array_index", i32(8)}, {"nul_unit", i32(250)}, {"alarm_selection_code_1", i32(1)}},
     {{"alarm_selection_code_1", i32(1)}},
     {},
     [](const sim::DeviceState& s) { return s.alarm_selection == 1; }},
    {"145 packed ASCII: user text",
     145,
     1,
     {{"variable_array_index", i32(162)}, {"nul_unit", i32(250)}, {"user_text", text("NEWTEXT")}},
     {{"user_text", text("NEWTEXT")}},
     {},
     [](const sim::DeviceState& s) { return s.user_text == "NEWTEXT "; }},
    {"145 transaction 2: the lock",
     145,
     2,
     {{"variable_array_index", i32(153)}, {"nul_unit", i32(250)}, {"security_locking_DIAGNOSTIC", i32(593)}},
     {{"security_locking_DIAGNOSTIC", i32(593)}},
     {},
     [](const sim::DeviceState& s) { return s.lock_value == 593; }},
    {"145 4-byte unsigned that the device keeps read only: refused, nothing stored",
     145,
     1,
     {{"variable_array_index", i32(164)}, {"nul_unit", i32(250)}, {"sensor_serial_number_matrix", i32(7)}},
     {{"response_code", i32(2)}, {"sensor_serial_number_matrix", i32(7)}},
     {},
     [](const sim::DeviceState& s) { return s.sensor_serial_matrix == 3141592653u; },
     2},
};
// clang-format on

void expect_value(const host::Value& held, const host::Value& expected) {
  if (expected.type() == host::ValueType::float32) {
    ASSERT_EQ(held.type(), host::ValueType::float32) << held.describe();
    EXPECT_FLOAT_EQ(held.as_float(), expected.as_float());
  } else {
    EXPECT_EQ(held, expected);
  }
}

TEST(AllCommands, EachExchangedWithTheSimulatedTransmitter) {
  std::set<int> exchanged;
  std::set<std::pair<int, int>> exchanged_transactions;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto device = std::make_shared<sim::Transmitter>([] { return 0.0; });
    auto line = std::make_shared<host_engine_test::Line>();
    tolvis::session::SessionOptions options;
    options.trace = [line](bool sent, const protocol::Bytes& frame) {
      (sent ? line->sent : line->received).push_back(frame);
    };
    tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                           sim::in_process_transport(device), options);
    session.connect();
    if (row.prepare) row.prepare(device->state());
    const auto& items = *session.model().component_model->item_table;
    auto variable = [&](const std::string& name) { return items.find(name, host::kind_variable)->AsVariable(); };
    for (const auto& [name, value] : row.set) variable(name)->SetValue(value);

    const auto result = session.exchange(row.command, row.transaction);
    exchanged.insert(row.command);
    exchanged_transactions.emplace(row.command, row.transaction);

    EXPECT_EQ(line->commands(), (std::vector<int>{0, row.command})) << "the request needed nothing read first";
    EXPECT_EQ(result.command, row.command);
    EXPECT_EQ(result.response_code, row.response_code) << result.response_text;
    EXPECT_EQ(result.refused, row.response_code != 0);
    EXPECT_EQ(variable("response_code")->Value(), i32(row.response_code));
    for (const auto& [name, value] : row.stored) {
      SCOPED_TRACE(name);
      expect_value(variable(name)->Value(), value);
      if (!result.refused && name != "response_code" && name != "device_status") {
        EXPECT_NE(std::find(result.stored.begin(), result.stored.end(), name), result.stored.end());
      }
    }
    if (result.refused) {
      EXPECT_TRUE(result.stored.empty());
    }
    if (row.device_took_it) {
      EXPECT_TRUE(row.device_took_it(device->state()));
    }
  }
  // Every command and transaction that the description has, and no other.
  auto device = std::make_shared<sim::Transmitter>();
  tolvis::session::DeviceSession session(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                         sim::in_process_transport(device));
  const auto& model = session.model();
  std::set<int> described;
  std::set<std::pair<int, int>> described_transactions;
  for (std::int32_t i = 0; i < model.command_list->Count(); ++i) {
    host::Ptr<host::IDDHartCommand> command = host::create<host::IDDHartCommand>();
    const auto name = model.command_list->Item(i)->Name();
    session.server().data_model->ComputeCmdAttrs(model.kernel, model.component_model, name, command);
    described.insert(command->Number());
    const auto transactions = command->Transactions();
    for (std::int32_t t = 0; t < transactions->Count(); ++t)
      described_transactions.emplace(command->Number(), transactions->Item(t)->Number());
  }
  EXPECT_EQ(described.size(), 29u);
  EXPECT_EQ(exchanged, described);
  EXPECT_EQ(exchanged_transactions, described_transactions);
}

}  // namespace
