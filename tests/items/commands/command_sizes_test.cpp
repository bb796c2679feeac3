// The byte layout of every command of the transmitter, as a host lays it out
// from the server's descriptions and the variables' types.
#include <gtest/gtest.h>

#include "platform/hostlib/model.h"
#include "platform/hostlib/relations.h"
#include "server/dd_data_model.h"
#include "tests/items/commands/expected_commands.h"
#include "tests/support/small_device.h"
#include "tolvis/codec/frame_layout.h"

namespace {

using host::Ptr;
using test_support::expected_commands;

class CommandSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::hostlib::init_all(data_model, model);
    // Every case sets the index through this variable: without it the
    // suite would check nothing.
    ASSERT_NE(model.component_model->item_table->find("variable_array_index", host::kind_variable), nullptr)
        << "the variable catalogue registers no variable_array_index";
  }

  void set(const std::string& variable, const host::Value& value) {
    model.kernel->LookupVariable(test_support::ref(variable, host::kind_variable))->SetValue(value);
  }
  // A fresh command object, so that transactions of earlier builds do not add up.
  tolvis::codec::CommandLayout layout(const std::string& name) {
    Ptr<host::IDDHartCommand> command = host::create<host::IDDHartCommand>();
    data_model->ComputeCmdAttrs(model.kernel, model.component_model, name, command);
    return tolvis::codec::layout_of(*command, tolvis::codec::kernel_types(model.kernel));
  }
  const std::vector<std::string>& log() const { return model.component_model->error_log->messages; }

  std::shared_ptr<server::DDDataModel> data_model = std::make_shared<server::DDDataModel>();
  platform::hostlib::Model model = platform::hostlib::make_model(data_model);
};

TEST_F(CommandSizes, EveryCommandAndTransaction) {
  set("format_table_index", host::Value(std::int32_t{0}));
  set("variable_array_index", host::Value(std::int32_t{116}));  // low_sensor_cal, a float
  const std::size_t value_width = 4;
  std::size_t commands = 0, transactions = 0;
  for (const auto& expected : expected_commands) {
    SCOPED_TRACE(expected.name);
    ++commands;
    const auto actual = layout(expected.name);
    EXPECT_EQ(actual.number, expected.number);
    ASSERT_EQ(actual.transactions.size(), expected.transactions.size());
    for (std::size_t t = 0; t < expected.transactions.size(); ++t) {
      ++transactions;
      const auto& want = expected.transactions[t];
      const auto& got = actual.transactions[t];
      EXPECT_EQ(got.number, want.number);
      EXPECT_EQ(got.request.size, want.request.fixed + (want.request.plus_value ? value_width : 0))
          << "request of transaction " << want.number;
      EXPECT_EQ(got.reply.size, want.reply.fixed + (want.reply.plus_value ? value_width : 0))
          << "reply of transaction " << want.number;
    }
  }
  EXPECT_EQ(commands, 29u);
  EXPECT_EQ(transactions, 31u);
  EXPECT_TRUE(log().empty()) << log().front();
}

// Commands 144 and 145 carry whichever of the 22 device parameters the index
// selects, with its unit.
TEST_F(CommandSizes, UnitParameterCommandsFollowEachOfThe22Indices) {
  struct Case {
    std::int32_t index;
    const char* value;
    std::size_t width;
    const char* unit;
  };
  const Case cases[] = {
      {1, "lower_range_value", 4, "pressure_unit"},   {2, "upper_range_value", 4, "pressure_unit"},
      {5, "bias_pressure", 4, "pressure_unit"},       {8, "alarm_selection_code_1", 1, "nul_unit"},
      {9, "pressure_unit_edit", 1, "nul_unit"},       {32, "diagnostic_code", 2, "nul_unit"},
      {33, "last_diagnostic", 2, "nul_unit"},         {34, "instr_and_softw_no", 2, "nul_unit"},
      {39, "sensor_table_index", 1, "nul_unit"},      {40, "sensor_table_value", 2, "nul_unit"},
      {41, "default_values", 2, "nul_unit"},          {113, "switch_sim", 1, "nul_unit"},
      {114, "simulation_current", 4, "current_unit"}, {115, "current_low_limit", 1, "nul_unit"},
      {116, "low_sensor_cal", 4, "pressure_unit"},    {117, "high_sensor_cal", 4, "pressure_unit"},
      {120, "sensor_pressure", 4, "pressure_unit"},   {151, "damped_pressure", 4, "pressure_unit"},
      {153, "security_locking", 2, "nul_unit"},       {162, "user_text", 6, "nul_unit"},
      {163, "serial_number", 3, "nul_unit"},          {164, "sensor_serial_number_matrix", 4, "nul_unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "variable_array_index " << c.index);
    set("variable_array_index", host::Value(c.index));
    const auto read = layout("read_unit_parameter");
    const auto write = layout("write_unit_parameter");
    ASSERT_EQ(read.transactions.size(), 2u);
    ASSERT_EQ(write.transactions.size(), 2u);

    const auto& reply = read.transaction(1)->reply;
    EXPECT_EQ(reply.size, 4 + c.width);
    ASSERT_EQ(reply.fields.size(), 5u);
    EXPECT_EQ(reply.fields[3].variable, c.unit);
    EXPECT_EQ(reply.fields[3].width, 1u);
    EXPECT_EQ(reply.fields[4].variable, c.value);
    EXPECT_EQ(reply.fields[4].offset, 4u);
    EXPECT_EQ(read.transaction(1)->request.size, 1u);
    EXPECT_EQ(read.transaction(2)->request.size, 1u);
    EXPECT_EQ(read.transaction(2)->reply.size, 6u);

    EXPECT_EQ(write.transaction(1)->request.size, 2 + c.width);
    EXPECT_EQ(write.transaction(1)->request.fields[2].variable, c.value);
    EXPECT_EQ(write.transaction(1)->reply.size, 4 + c.width);
    EXPECT_EQ(write.transaction(2)->request.size, 4u);
    EXPECT_EQ(write.transaction(2)->reply.size, 6u);
  }
  // The cases are the indices the server's array of parameters holds.
  auto array = host::create<host::IDDItemArray>();
  data_model->ComputeArrayAttrs(model.kernel, model.component_model, "variable_array_val", array);
  std::vector<std::int32_t> described, covered;
  for (const auto& e : dynamic_cast<platform::hostlib::ArrayElementList&>(*array->Elements()).items)
    described.push_back(e->ElementIndex());
  for (const auto& c : cases) covered.push_back(c.index);
  EXPECT_EQ(covered, described);
  EXPECT_TRUE(log().empty()) << log().front();
}

// Byte by byte: the identity reply (shared byte 9) and the short command 3.
TEST_F(CommandSizes, FieldOffsetsOfTheIdentityAndDynamicVariableReplies) {
  struct Case {
    const char* command;
    std::vector<std::size_t> offsets, widths;
  };
  const Case cases[] = {
      {"read_unique_identifier", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3}},
      {"read_unique_identifier_with_tag",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3}},
      {"read_dynamic_variables_and_pv_current", {0, 1, 2, 6, 7}, {1, 1, 4, 1, 4}},
      {"read_pv_sensor_info", {0, 1, 2, 5, 6, 10, 14}, {1, 1, 3, 1, 4, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto reply = layout(c.command).transactions.at(0).reply;
    std::vector<std::size_t> offsets, widths;
    for (const auto& field : reply.fields) {
      offsets.push_back(field.offset);
      widths.push_back(field.width);
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(widths, c.widths);
  }
  const auto identity = layout("read_unique_identifier").transactions.at(0).reply;
  EXPECT_EQ(identity.fields[2].constant, 254);
  EXPECT_EQ(identity.fields[9].variable, "hardware_revision");
  EXPECT_EQ(identity.fields[9].mask, 0xF8);
  EXPECT_EQ(identity.fields[10].variable, "physical_signaling_code");
  EXPECT_EQ(identity.fields[10].mask, 0x07);
  EXPECT_EQ(identity.fields[11].variable, "device_flags");
  EXPECT_EQ(layout("read_unique_identifier_with_tag").transactions.at(0).request.fields.at(0).width, 6u);
}

}  // namespace
