// The universal commands a host reads from a HART device it has no
// description for (what a handheld communicator shows of any device): one row
// per command, its values named as `tolvis list --universal` shows them, and
// one walker that turns a reply's data into those values.
//
// Layouts (data after the two status bytes), checked against the universal
// command tables of Allen-Bradley's 1794-IE8H manual (commands 0-3), ProSoft's
// ProLinx-HART driver manual (13, 15), Siemens' SITRANS F US and Biffi's
// ICON3000 HART manuals (12, 13, 15, 20, 48) and Wireshark's HART-IP
// dissector (packet-hartip.c: dissect_cmd2, 3, 13, 15, 48):
//
//   1   pv unit code, pv (float)
//   2   loop current mA (float), percent of range (float)
//   3   loop current mA, then up to four of: unit code, value (pv, sv, tv, qv)
//   12  message, 24 bytes packed ASCII (32 characters)
//   13  tag 6 bytes packed (8 characters), descriptor 12 (16), date 3
//   15  alarm selection, transfer function, range unit, upper range value,
//       lower range value, damping (floats), write protect, private label
//       distributor (revision 7 reserves this byte: 250), analog channel flags
//   20  long tag, 32 bytes ISO Latin-1 (from universal revision 6)
//   48  additional device status, 1 to 25 bytes whose meaning the revision
//       and the device give: kept whole
//
// Command 0 is read by decode_identity (protocol/identity.h), the one
// decoder of the identity; its row here names the values it yields.
// Unit codes are returned as codes: naming them is the caller's.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The universal commands that only read (identity, variables, tag, message,
// device information, additional status): what a read-only gateway puts
// through to any device.
inline constexpr std::uint8_t universal_read_commands[] = {0, 1, 2, 3, 7, 8, 9, 11, 12, 13, 14, 15, 16, 20, 21, 48};

// A reply that does not hold what its command's layout says; or a command
// that is not in the table.
class UniversalReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ValueKind : std::uint8_t {
  number,     // IEEE float, as double
  integer,    // unsigned big-endian
  unit_code,  // a code of the units table
  code,       // an enumeration or bit code of a common table
  text,       // packed ASCII or ISO Latin-1, trailing blanks (and NULs) cut
  date,       // "yyyy-mm-dd"
  bytes,      // kept whole, as hex "00 1F ..."
};

// How a row lays out one value. An optional value is present when the reply
// reaches `present_with` bytes (a unit and its value come together); a
// `width` of 0 takes the rest of the reply (at least one byte).
struct UniversalField {
  std::string_view name;   // "pv", "pv_unit", "loop_current", ...
  std::string_view label;  // "primary variable"
  ValueKind kind = ValueKind::code;
  std::uint8_t offset = 0;
  std::uint8_t width = 1;
  std::uint8_t present_with = 0;  // 0: required
};

struct UniversalValue {
  std::string_view name;
  ValueKind kind = ValueKind::code;
  double number = 0;       // number
  std::uint32_t code = 0;  // integer, unit_code, code
  std::string text;        // text, date, bytes
  friend bool operator==(const UniversalValue&, const UniversalValue&) = default;
};

struct UniversalCommand {
  std::uint8_t number = 0;
  std::string_view name;  // "read primary variable"
  std::uint8_t since_revision = 5;
  std::span<const UniversalField> fields;
};

// The rows, by command number: 0, 1, 2, 3, 12, 13, 15, 20, 48.
std::span<const UniversalCommand> universal_commands();
// nullptr when the number has no row.
const UniversalCommand* universal_command(std::uint8_t number);
// The first command (in table order) that yields the value; nullptr when none.
const UniversalCommand* universal_command_yielding(std::string_view value_name);

struct UniversalReply {
  bool communication_error = false;
  std::uint8_t response_code = 0;  // or the error bits when communication_error
  std::uint8_t device_status = 0;
  std::vector<UniversalValue> values;  // empty when the device refused the command

  // Response code 64: the device does not implement the command (command 20
  // before universal revision 6, for example).
  bool not_implemented() const;
  // The value by name; nullptr when the reply did not bring it.
  const UniversalValue* find(std::string_view name) const;
};

// Decodes a reply's data field (the two status bytes first) by the command's
// row. A reply with a communication error or with a response code that means
// the same for every command (1-7, 16, 32-127: errors such as 64, not
// implemented) has no values, whatever bytes follow; success and a command's
// own codes (8-15, 17-31, which may be warnings) are decoded whole. Throws
// UniversalReplyError for a command without a row, a reply without its
// status, or data shorter than the required values (naming the count).
UniversalReply decode_universal(std::uint8_t command, std::span<const std::uint8_t> reply_data);

}  // namespace protocol
