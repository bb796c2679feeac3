// The transmitter's 29 HART commands, in registration order.
//
// Universal commands 0 to 19, common-practice commands 34 to 109 and the
// device's own 142, 144 and 145. Fields stand in wire order; in every reply
// the two status bytes come first. Conditional fields carry the position of
// their reference in the DDL source, which names them in the error log.
//
// Field forms:
//   var(v)                   the variable v
//   masked(v, m)             v in the bits m of a byte shared with the next field
//   constant(254)            a constant byte
//   pv(M, at)                dynamic_variables[1].M, the primary variable's member M
//   element(A, X, at)        A[X], the element of array A chosen by the value of X
#pragma once

#include "items/commands/command_row.h"
#include "items/commands/response_texts.h"

namespace items::commands {

namespace catalogue_terms {
// Short names for the host's operation constants, brought into scope below so each row reads like
// a command table. Read rows send an empty request, except 142 and 144, whose request carries the
// index that picks the array elements.
inline constexpr auto read = host::operation_read;
// Every write row here, from 6 to 145, sends the values it sets and gets them echoed in the reply.
inline constexpr auto write = host::operation_write;
// Rows that are neither plain reads nor plain writes: 11, 36, 37, 38, 40, 42 and 43. Most send
// nothing; 11 sends the tag and 40 the fixed current.
inline constexpr auto command = host::operation_command;

// A response type pairs with a value and a text in code(value, type, text). Success appears only
// with value 0, which opens every row's list.
inline constexpr auto success = host::response_success;
// Given to 8 on command 34 (set to nearest) and to 14 on commands 36 and 37.
inline constexpr auto misc_warning = host::response_misc_warning;
// The same value can carry different types per command: 8 is data_entry_warning on 1, 2, 3, 48 and
// 145 but misc_warning on 34. The type therefore belongs to the row, not to the value.
inline constexpr auto data_entry_warning = host::response_data_entry_warning;
// Used for 2, 3 and 4, and for 9 on command 145, whereas 36, 37 and 43 give 9 the type
// process_error.
inline constexpr auto data_entry_error = host::response_data_entry_error;
// Used for 7 (write protected), 11 (multidrop, command 40 only) and 16 (access restricted).
inline constexpr auto mode_error = host::response_mode_error;
// Only 9 and 10, process too high or too low, on commands 36, 37 and 43.
inline constexpr auto process_error = host::response_process_error;
// Used for 5 (too few data bytes) and 6 (device-specific error) in every row that lists them.
inline constexpr auto misc_error = host::response_misc_error;
}  // namespace catalogue_terms

using namespace catalogue_terms;
using namespace texts;

// clang-format off
inline constexpr Command catalogue[] = {
    // Universal commands.
    {"read_unique_identifier", 0, read,
     {{0, {},
       {var("response_code"), var("device_status"), constant(254), var("manufacturer_id"), var("device_type"),
        var("request_preambles"), var("universal_revision"), var("transmitter_revision"), var("software_revision"),
        masked("hardware_revision", 0xF8), masked("physical_signaling_code", 0x07), var("device_flags"),
        var("device_id")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(16, mode_error, access_restricted)}},

    {"read_pv", 1, read,
     {{0, {},
       {var("response_code"), var("device_status"), pv("DIGITAL_UNITS", univ(668, 94)),
        pv("DIGITAL_VALUE", univ(668, 132))}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(8, data_entry_warning, update_fail), code(16, mode_error, access_restricted)}},

    {"read_pv_current_and_percent_range", 2, read,
     {{0, {},
       {var("response_code"), var("device_status"), pv("ANALOG_VALUE", univ(694, 94)),
        pv("PERCENT_RANGE", univ(694, 131))}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(8, data_entry_warning, update_fail), code(16, mode_error, access_restricted)}},

    // The device reports the loop current and the primary variable only.
    {"read_dynamic_variables_and_pv_current", 3, read,
     {{0, {},
       {var("response_code"), var("device_status"), pv("ANALOG_VALUE", device(156, 39)),
        pv("DIGITAL_UNITS", device(157, 39)), pv("DIGITAL_VALUE", device(158, 39))}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(8, data_entry_warning, update_fail), code(16, mode_error, access_restricted)}},

    {"write_polling_address", 6, write,
     {{0, {var("polling_address")}, {var("response_code"), var("device_status"), var("polling_address")}}},
     {code(0, success, no_specific_error), code(2, data_entry_error, invalid_selection),
      code(5, misc_error, too_few_data_bytes), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(16, mode_error, access_restricted)}},

    {"read_unique_identifier_with_tag", 11, command,
     {{0, {var("tag")},
       {var("response_code"), var("device_status"), constant(254), var("manufacturer_id"), var("device_type"),
        var("request_preambles"), var("universal_revision"), var("transmitter_revision"), var("software_revision"),
        masked("hardware_revision", 0xF8), masked("physical_signaling_code", 0x07), var("device_flags"),
        var("device_id")}}},
     {code(0, success, no_specific_error), code(5, misc_error, too_few_data_bytes),
      code(6, misc_error, device_specific_error), code(16, mode_error, access_restricted)}},

    {"read_message", 12, read,
     {{0, {}, {var("response_code"), var("device_status"), var("message")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(16, mode_error, access_restricted)}},

    {"read_tag_descriptor_date", 13, read,
     {{0, {}, {var("response_code"), var("device_status"), var("tag"), var("descriptor"), var("date")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(16, mode_error, access_restricted)}},

    {"read_pv_sensor_info", 14, read,
     {{0, {},
       {var("response_code"), var("device_status"), pv("SENSOR_SERIAL_NUMBER", univ(928, 64)),
        pv("SENSOR_UNITS", univ(928, 109)), pv("UPPER_SENSOR_LIMIT", univ(929, 64)),
        pv("LOWER_SENSOR_LIMIT", univ(929, 107)), pv("MINIMUM_SPAN", univ(930, 64))}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(16, mode_error, access_restricted)}},

    {"read_pv_output_info", 15, read,
     {{0, {},
       {var("response_code"), var("device_status"), pv("ALARM_CODE", univ(997, 64)),
        pv("TRANSFER_FUNCTION", univ(997, 99)), pv("RANGE_UNITS", univ(998, 64)),
        pv("UPPER_RANGE_VALUE", univ(998, 100)), pv("LOWER_RANGE_VALUE", univ(998, 142)),
        pv("DAMPING_VALUE", univ(999, 64)), var("write_protect"), var("private_label_distributor")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(16, mode_error, access_restricted)}},

    {"read_final_assembly_number", 16, read,
     {{0, {}, {var("response_code"), var("device_status"), var("final_assembly_number")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(16, mode_error, access_restricted)}},

    {"write_message", 17, write,
     {{0, {var("message")}, {var("response_code"), var("device_status"), var("message")}}},
     {code(0, success, no_specific_error), code(5, misc_error, too_few_data_bytes),
      code(6, misc_error, device_specific_error), code(7, mode_error, write_protected),
      code(16, mode_error, access_restricted)}},

    {"write_tag_descriptor_date", 18, write,
     {{0, {var("tag"), var("descriptor"), var("date")},
       {var("response_code"), var("device_status"), var("tag"), var("descriptor"), var("date")}}},
     {code(0, success, no_specific_error), code(5, misc_error, too_few_data_bytes),
      code(6, misc_error, device_specific_error), code(7, mode_error, write_protected),
      code(16, mode_error, access_restricted)}},

    {"write_final_assembly_number", 19, write,
     {{0, {var("final_assembly_number")},
       {var("response_code"), var("device_status"), var("final_assembly_number")}}},
     {code(0, success, no_specific_error), code(5, misc_error, too_few_data_bytes),
      code(6, misc_error, device_specific_error), code(7, mode_error, write_protected),
      code(16, mode_error, access_restricted)}},

    // Common-practice commands.
    {"write_pv_damping_value", 34, write,
     {{0, {pv("DAMPING_VALUE", common(130, 48))},
       {var("response_code"), var("device_status"), pv("DAMPING_VALUE", common(135, 78))}}},
     {code(0, success, no_specific_error), code(3, data_entry_error, value_too_high),
      code(4, data_entry_error, value_too_low), code(5, misc_error, too_few_data_bytes),
      code(6, misc_error, device_specific_error), code(7, mode_error, write_protected),
      code(8, misc_warning, set_to_nearest), code(16, mode_error, access_restricted)}},

    {"set_pv_upper_range_value", 36, command,
     {{0, {}, {var("response_code"), var("device_status")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(9, process_error, process_too_high),
      code(10, process_error, process_too_low), code(14, misc_warning, span_too_small),
      code(16, mode_error, access_restricted)}},

    {"set_pv_lower_range_value", 37, command,
     {{0, {}, {var("response_code"), var("device_status")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(9, process_error, process_too_high),
      code(10, process_error, process_too_low), code(14, misc_warning, lower_range_pushed_upper),
      code(16, mode_error, access_restricted)}},

    {"reset_configuration_change_flag", 38, command,
     {{0, {}, {var("response_code"), var("device_status")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(16, mode_error, access_restricted)}},

    {"enter_exit_fixed_pv_current_mode", 40, command,
     {{0, {pv("ANALOG_VALUE", common(331, 48))},
       {var("response_code"), var("device_status"), pv("ANALOG_VALUE", common(335, 78))}}},
     {code(0, success, no_specific_error), code(3, data_entry_error, value_too_high),
      code(4, data_entry_error, value_too_low), code(5, misc_error, too_few_data_bytes),
      code(6, misc_error, device_specific_error), code(7, mode_error, write_protected),
      code(11, mode_error, in_multidrop), code(16, mode_error, access_restricted)}},

    {"perform_master_reset", 42, command,
     {{0, {}, {var("response_code"), var("device_status")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(16, mode_error, access_restricted)}},

    {"set_pv_zero", 43, command,
     {{0, {}, {var("response_code"), var("device_status")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(9, process_error, process_too_high),
      code(10, process_error, process_too_low), code(16, mode_error, access_restricted)}},

    {"write_pv_units", 44, write,
     {{0, {pv("DIGITAL_UNITS", common(440, 48))},
       {var("response_code"), var("device_status"), pv("DIGITAL_UNITS", common(445, 78))}}},
     {code(0, success, no_specific_error), code(2, data_entry_error, invalid_selection),
      code(5, misc_error, too_few_data_bytes), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(16, mode_error, access_restricted)}},

    // Two bytes of device-specific status.
    {"read_additional_transmitter_status", 48, read,
     {{0, {},
       {var("response_code"), var("device_status"), var("xmtr_specific_status_0"), var("xmtr_specific_status_1")}}},
     {code(0, success, no_specific_error), code(6, misc_error, device_specific_error),
      code(8, data_entry_warning, update_in_progress), code(16, mode_error, access_restricted)}},

    {"write_number_of_response_preambles", 59, write,
     {{0, {var("response_preambles")}, {var("response_code"), var("device_status"), var("response_preambles")}}},
     {code(0, success, no_specific_error), code(3, data_entry_error, value_too_high),
      code(4, data_entry_error, value_too_low), code(5, misc_error, too_few_data_bytes),
      code(6, misc_error, device_specific_error), code(7, mode_error, write_protected),
      code(16, mode_error, access_restricted)}},

    {"write_burst_command_number", 108, write,
     {{0, {var("burst_command_number")},
       {var("response_code"), var("device_status"), var("burst_command_number")}}},
     {code(0, success, no_specific_error), code(2, data_entry_error, invalid_selection),
      code(5, misc_error, too_few_data_bytes), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(16, mode_error, access_restricted)}},

    {"burst_mode_control", 109, write,
     {{0, {var("burst_mode_select")}, {var("response_code"), var("device_status"), var("burst_mode_select")}}},
     {code(0, success, no_specific_error), code(2, data_entry_error, invalid_selection),
      code(5, misc_error, too_few_data_bytes), code(6, misc_error, device_specific_error),
      code(7, mode_error, write_protected), code(16, mode_error, access_restricted)}},

    // Device-specific commands: an index variable in the request selects the
    // array elements that travel with it.
    {"read_display_format", 142, read,
     {{0, {var("format_table_index", info | index)},
       {var("response_code"), var("device_status"), var("format_table_index"),
        element("format_table", "format_table_index", device(1669, 22))}}},
     {code(0, success, no_specific_error), code(2, data_entry_error, invalid_selection),
      code(5, misc_error, too_few_data_bytes)}},

    // Transaction 1 carries the selected parameter, transaction 2 the
    // diagnostic lock word in its place.
    {"read_unit_parameter", 144, read,
     {{1, {var("variable_array_index", info | index)},
       {var("response_code"), var("device_status"), var("variable_array_index"),
        element("variable_array_unit", "variable_array_index", device(1696, 29)),
        element("variable_array_val", "variable_array_index", device(1697, 28))}},
      {2, {var("variable_array_index", info | index)},
       {var("response_code"), var("device_status"), var("variable_array_index"),
        element("variable_array_unit", "variable_array_index", device(1712, 29)),
        var("security_locking_DIAGNOSTIC")}}},
     {code(0, success, no_specific_error), code(2, data_entry_error, invalid_selection),
      code(5, misc_error, too_few_data_bytes)}},

    {"write_unit_parameter", 145, write,
     {{1,
       {var("variable_array_index", info | index),
        element("variable_array_unit", "variable_array_index", device(1734, 29), info),
        element("variable_array_val", "variable_array_index", device(1735, 28))},
       {var("response_code"), var("device_status"), var("variable_array_index"),
        element("variable_array_unit", "variable_array_index", device(1742, 29)),
        element("variable_array_val", "variable_array_index", device(1743, 28))}},
      {2,
       {var("variable_array_index", info | index),
        element("variable_array_unit", "variable_array_index", device(1752, 29), info),
        var("security_locking_DIAGNOSTIC")},
       {var("response_code"), var("device_status"), var("variable_array_index"),
        element("variable_array_unit", "variable_array_index", device(1760, 29)),
        var("security_locking_DIAGNOSTIC")}}},
     {code(0, success, no_specific_error), code(2, data_entry_error, invalid_selection),
      code(3, data_entry_error, value_too_high), code(4, data_entry_error, value_too_low),
      code(5, misc_error, too_few_data_bytes), code(7, mode_error, write_protected),
      code(8, data_entry_warning, set_to_nearest_english), code(9, data_entry_error, invalid_value_selection),
      code(16, mode_error, access_restricted)}},
};
// clang-format on

static_assert(std::size(catalogue) == 29);

// What every row must satisfy: replies open with the two status bytes,
// transactions and response codes ascend, every code has a description,
// exactly the conditional fields carry a source position, and masks fit in
// one byte.
constexpr bool well_formed(const Command& c) {
  // A command needs at least one transaction and one response code; every row here has both, with
  // code 0 first.
  if (c.transactions.empty() || c.response_codes.empty()) return false;
  // Transaction numbers must strictly ascend. Command 144 has 1 then 2 and passes, while a
  // repeated or reversed number fails. A single-transaction row skips the loop.
  for (std::size_t i = 1; i < c.transactions.size(); ++i)
    if (c.transactions[i].number <= c.transactions[i - 1].number) return false;
  // Response codes must strictly ascend too, which also rejects duplicates. Command 145's values
  // 0, 2, 3, 4, 5, 7, 8, 9 and 16 pass, but listing 8 before 7 would fail.
  for (std::size_t i = 1; i < c.response_codes.size(); ++i)
    if (c.response_codes[i].value <= c.response_codes[i - 1].value) return false;
  // Each description runs its own well_formed() check, so a malformed text also stops the
  // evaluation.
  for (const ResponseCode& rc : c.response_codes)
    if (!rc.description->well_formed()) return false;  // a missing description fails the evaluation
  // Checks run per transaction, so each of the two transactions of 144 and 145 must meet every
  // rule on its own.
  for (const Transaction& t : c.transactions) {
    // The reply needs at least two fields and must open with response_code then device_status,
    // matched by name; swapping the two fails.
    if (t.reply.size() < 2 || t.reply[0].name != "response_code" || t.reply[1].name != "device_status") return false;
    // Request and reply fields face the same checks; an empty request, as in command 0, adds
    // nothing.
    for (const Fields* list : {&t.request, &t.reply})
      for (const Field& f : *list) {
        // Only pv and element fields count as conditional, because their variable is reached
        // through a collection member or an index variable rather than named directly.
        const bool conditional = f.source == Source::pv_member || f.source == Source::element;
        if (conditional != (f.at.line > 0)) return false;
        // Constants must have an empty name and every other field must have a name: constant(254)
        // passes, but var with an empty name would fail.
        if (f.source == Source::constant ? !f.name.empty() : f.name.empty()) return false;
        // An index variable is present exactly on element fields, as in element("format_table",
        // "format_table_index", ...); every other form leaves it empty.
        if ((f.source == Source::element) == f.index_variable.empty()) return false;
        // A mask must fit in one byte, with 0 meaning the whole field. In commands 0 and 11 the
        // shared byte splits as 0xF8 for hardware_revision and 0x07 for physical_signaling_code,
        // both in range.
        if (f.mask < 0 || f.mask > 0xFF) return false;
      }
  }
  return true;
}
// Applies well_formed to all 29 rows at compile time, so a row that breaks any rule stops the
// build before the builder ever sees it.
static_assert([] {
  // A lambda invoked in place lets this loop run inside the static_assert's constant expression.
  for (const Command& c : catalogue)
    if (!well_formed(c)) return false;
  return true;
}());

// The number of the command named `name`, for code that sends it by name. A
// name that is not in the catalogue fails the compilation.
consteval std::int16_t command_number(std::string_view name) {
  // Scans in registration order and returns the first exact match: command_number("write_message")
  // gives 17 and command_number("read_pv") gives 1.
  for (const Command& c : catalogue)
    if (c.name == name) return static_cast<std::int16_t>(c.number);
  // A throw inside a consteval function makes the call not a constant expression, which is how an
  // unknown name fails the compilation.
  throw std::invalid_argument("no command of this name");
}

}  // namespace items::commands
