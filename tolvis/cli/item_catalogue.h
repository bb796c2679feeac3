// What the device description holds, as a user looks it up: the variables,
// commands, menus and methods with their labels, and everything known of one
// variable (type, unit, limits, enumeration, the commands that carry it, the
// menus that show it). Needs no device: all of it comes from the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "platform/hostlib/model.h"
#include "tolvis/session/device_session.h"
#include "tolvis/session/language.h"

namespace tolvis::cli {

// "float", "unsigned", "enumerated", "packed_ascii", ...
std::string type_name(std::int32_t type_code);
// "r", "w" or "rw", by the variable's handling.
std::string access_of(const host::IDDVariable& variable);
// A label in `language`, blanks trimmed; empty when there is none.
std::string shown_text(const std::string& tagged, tolvis::session::Language language);

struct EnumEntry {
  std::int32_t value = 0;  // the value, or the bit of a bit enumeration
  std::string text;        // in the chosen language; empty when the device gives none
};

// The entries of an enumeration or bit enumeration in the order the device
// description gives them; empty for other types.
std::vector<EnumEntry> enum_entries(host::IDDTypeSpec& type_desc, tolvis::session::Language language);

struct VariableSummary {
  std::string name, label, type, access;
  std::string unit;           // the constant unit; empty when none
  std::string unit_variable;  // the variable whose value is the unit; empty when none
};
struct CommandSummary {
  std::int32_t number = 0;
  std::string name;
  std::string operation;  // "read", "write" or "command"
};
struct MenuSummary {
  std::string name, label;
  std::size_t entries = 0;
};
struct MethodSummary {
  std::string name, label;
};

// Every item of the kind, in the order the server registered them (commands
// by number).
std::vector<VariableSummary> list_variables(const platform::hostlib::Model& model, tolvis::session::Language language);
std::vector<CommandSummary> list_commands(const platform::hostlib::Model& model);
std::vector<MenuSummary> list_menus(const platform::hostlib::Model& model, tolvis::session::Language language);
std::vector<MethodSummary> list_methods(const platform::hostlib::Model& model, tolvis::session::Language language);

// A command that carries a variable, with the index value that selects it
// where an index variable does.
struct CommandUse {
  std::int32_t number = 0;
  std::string name;
  std::string selector;  // the index variable; empty when none
  std::int32_t selector_value = 0;
  friend bool operator==(const CommandUse&, const CommandUse&) = default;
};

struct VariableDescription {
  VariableSummary summary;
  std::string help;
  std::int32_t size = 0;
  std::string display_format, edit_format;
  std::vector<std::string> minimum, maximum;  // as the device description gives them
  std::vector<EnumEntry> enumeration;         // values of an enumeration
  std::vector<EnumEntry> bits;                // bits of a bit enumeration
  std::vector<CommandUse> read_by, written_by;
  std::vector<std::string> menus;  // the menus with an entry for it
};

struct ResponseCodeDescription {
  std::int32_t value = 0;
  std::string type;  // "success", "warning" or "error"
  std::string text;
};
struct TransactionDescription {
  std::int32_t number = 0;
  // The data items: a variable's name, or "constant N"; INDEX and INFO
  // items are marked "(index)" and "(info)".
  std::vector<std::string> request, reply;
};
struct CommandDescription {
  CommandSummary summary;
  std::vector<TransactionDescription> transactions;
  std::vector<ResponseCodeDescription> response_codes;
};

// A command by number or name as the server describes it now; UserError for
// an unknown one.
CommandDescription describe_command(tolvis::session::DeviceSession& session, std::string_view number_or_name);

// Everything about one variable; UserError for an unknown name. The session
// lays the commands out (nothing is sent); index variables are restored.
VariableDescription describe_variable(tolvis::session::DeviceSession& session, std::string_view name);

}  // namespace tolvis::cli
