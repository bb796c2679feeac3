// The device's commands as the server describes them, and which of them
// carry each variable (its routes): in the request or the reply of which
// transaction, selected by which element index.
//
// Descriptions are built afresh on each request (building appends
// transactions to a command object, and conditional items follow the host's
// current values). A description that cannot be laid out is not skipped
// silently: its message is kept in `layout_problems()` and named where a
// route is missing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/hostlib/model.h"
#include "tolvis/codec/frame_layout.h"

namespace tolvis::session {

struct CommandEntry {
  std::int32_t number = 0;
  std::string name;
  std::int32_t operation = 0;
};

// One way a variable travels: in the request or the reply of a transaction,
// with the element index that selects it when an index variable does.
struct Route {
  std::int32_t command = 0;
  std::int32_t transaction = 0;
  std::int32_t operation = 0;
  std::string selector;  // the index variable; empty when none selects
  std::int32_t selector_value = 0;
  // What the command's first transaction carries in this place: the device
  // answers by the index alone, not by the transaction.
  std::string in_place_of;
  std::size_t order = 0;  // registration order of the command, then index order
};

// A command's description and its layout, built together.
struct Described {
  host::Ptr<host::IDDHartCommand> command;
  tolvis::codec::CommandLayout layout;
};

// An index variable's selection: which element the host has in mind.
struct Selection {
  std::string index_variable;
  std::int32_t value = 0;
};

class CommandRoutes {
 public:
  // `model` must outlive this object.
  explicit CommandRoutes(const platform::hostlib::Model& model);

  const std::vector<CommandEntry>& commands();
  // SessionError for a number the description does not have.
  const CommandEntry& entry(std::int32_t number);
  // "command 1 (read_pv)": how messages name a command.
  std::string where(std::int32_t number);

  // A new command object every time, following the host's values now.
  host::Ptr<host::IDDHartCommand> describe(std::int32_t number);
  // SessionError naming the command when the description cannot be laid out.
  Described lay_out(std::int32_t number);

  // The index variables that select what the command carries (INDEX items of
  // its requests); fixed by the description.
  const std::vector<std::string>& selectors_of(std::int32_t number);
  // The element indexes an index variable may hold.
  std::vector<std::int32_t> index_values(const std::string& index_variable);
  // SessionError when `value` selects no element of the index variable.
  void check_selector(std::int32_t number, const std::string& index_variable, const host::Value& value);
  // The transaction asked for; 0 (or less) stands for the command's first.
  static tolvis::codec::TransactionLayout pick(const tolvis::codec::CommandLayout& layout, std::int32_t transaction,
                                               const std::string& place);

  // The best READ command carrying the variable in its reply (a command
  // that needs no index first, then the place most like the variable's
  // name, then registration order); a route selected by `preferred` wins
  // over every other. Null when no READ command carries it.
  const Route* read_route(const std::string& variable, const Selection* preferred = nullptr);
  // Every READ command (and element) whose reply carries the variable.
  std::vector<Route> read_routes(const std::string& variable);
  // The best command carrying the variable in its request: WRITE commands
  // before those of the COMMAND kind.
  const Route* write_route(const std::string& variable);

  // The descriptions that could not be laid out while the routes were
  // found, one message each ("command 144 (read_unit_parameter) at
  // variable_array_index = 3: ..."); empty for a sound description.
  const std::vector<std::string>& layout_problems();

 private:
  struct Routes {
    std::map<std::string, std::vector<Route>> readers, writers;
  };
  host::Ptr<host::IDDVariable> variable(const std::string& name);
  void add_routes(const tolvis::codec::CommandLayout& layout, const CommandEntry& command,
                  const std::string& index_variable, std::int32_t index_value, std::size_t order);
  const Routes& routes();

  const platform::hostlib::Model& model_;
  std::vector<CommandEntry> commands_;
  std::map<std::int32_t, std::vector<std::string>> selectors_;
  Routes routes_;
  bool routes_known_ = false;
  std::vector<std::string> layout_problems_;
};

}  // namespace tolvis::session
