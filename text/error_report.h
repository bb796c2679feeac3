// Reports of run-time references that do not resolve.
//
// A builder that follows a reference through the kernel (an array element, a
// collection member) and finds nothing logs one message per failure to the
// component model's error log, in the form that a DDL compiler prints:
//
//   00\\02\\0501\\UNIV5.DDL: 668,132: reference evaluates to Nothing
//
// source path, colon, line right-aligned in four characters, comma, column
// right-aligned in three, colon, blank, message. The source paths keep two
// backslashes between their parts, as they were stored.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The three DDL sources of this device description.
inline constexpr std::string_view universal_ddl = "00\\\\02\\\\0501\\\\UNIV5.DDL";
inline constexpr std::string_view common_practice_ddl = "00\\\\03\\\\0701\\\\COMMON7.DDL";
inline constexpr std::string_view device_ddl = "11\\\\0E\\\\0101\\\\OV0E0101.DDL";

// The five messages.
inline constexpr std::string_view evaluates_to_nothing = "reference evaluates to Nothing";
inline constexpr std::string_view must_be_variable = "reference must evaluate to variable";
inline constexpr std::string_view must_be_Variable = "reference must evaluate to Variable";
inline constexpr std::string_view must_be_collections = "reference must evaluate to collections";
inline constexpr std::string_view must_be_menu_target =
    "reference must evaluate to variables, menus, edit displays, or methods ";

// Where a reference stands in the DDL sources.
struct SourcePosition {
  std::string_view source;
  int line;
  int column;
};

// "source:llll,ccc: message"
std::string error_report(const SourcePosition& at, std::string_view message);

}  // namespace text
