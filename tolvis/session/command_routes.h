// The device's commands as the server describes them, and which of them
// carry each variable (its routes): in the request or the reply of which
// transaction, selected by which element index. The one route finder of the
// program: the session plans its exchanges by it, and `describe` shows it.
//
// Descriptions are built through the kernel when a command is first needed
// (building appends transactions to a command object, so each build is on a
// new object). Each is kept with the values of the variables the server read
// while building it (the index variable of an indexed command): it serves
// again while they hold those values, and a command is built again when one
// of them holds another. Routes are found as questions need them: the
// commands without an index first; each element of an indexed command only
// where a question needs it. A description that cannot be laid out is not
// skipped silently: its message is kept in `layout_problems()` and named
// where a route is missing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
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
  // The description as the host's values now select it, built or kept;
  // SessionError naming the command when it cannot be laid out.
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
  // Every command (and element), of any kind, whose replies (`in_reply`) or
  // requests carry the variable, by any transaction (also one whose frames
  // have other sizes than the first's); an INDEX or INFO item carries
  // nothing.
  std::vector<Route> all_routes(const std::string& variable, bool in_reply);

  // The descriptions that could not be laid out, one message each ("command
  // 144 (read_unit_parameter): ... (at variable_array_index = 3)"); empty
  // for a sound description. Lays out every command at every element.
  std::vector<std::string> layout_problems();

 private:
  // One build of a command, kept with what it followed.
  struct Built {
    std::vector<std::pair<std::string, host::Value>> followed;  // the variables read, with their values then
    std::vector<std::string> arrays;                            // the arrays whose elements it may carry
    std::vector<std::string> logged;                            // what the server logged while building it
    host::Ptr<host::IDDHartCommand> command;
    bool laid_out = false;
    tolvis::codec::CommandLayout layout;
    std::string problem;  // why it cannot be laid out; empty when it can
  };
  // The variables that replies and requests carry, each with its routes.
  struct Carried {
    std::map<std::string, std::vector<Route>> readers, writers;
  };
  // A command at one element (or the command, when no index selects): the
  // routes it gives, found once.
  struct Element {
    std::size_t command = 0;  // in commands_
    std::string selector;
    std::int32_t selector_value = 0;
    bool scanned = false;
    std::string problem;
    Carried fitting;  // by transactions whose frames have the first one's sizes: the routes
    Carried other;    // by the other transactions, which the device does not answer by the index
  };

  host::Ptr<host::IDDVariable> variable(const std::string& name);
  // The variable's value now; empty for a name that is no variable.
  host::Value value_now(const std::string& name);
  std::shared_ptr<Built> built(const std::string& command_name);
  Built& laid_out(Built& built);
  std::vector<Element>& elements();
  // Runs `act` with the element's index variable set to select it, and
  // puts the variable's value back however `act` ends.
  template <class Act>
  void at(const Element& element, Act act);
  // Whether the element's description may name the variable, told without
  // building it at that element where a build of the command is kept.
  bool may_carry(const Element& element, const std::string& variable);
  // The variable that element `index` of the array stands for; empty when none.
  std::string element_of(const std::string& array, std::int32_t index);
  Element& scanned(Element& element);
  // The routes of the elements that `take` admits, in registration and
  // index order; with `every_transaction`, by the other transactions too.
  template <class Take>
  std::vector<const Route*> candidates(const std::string& variable, bool in_reply, Take take,
                                       bool every_transaction = false);

  const platform::hostlib::Model& model_;
  std::vector<CommandEntry> commands_;
  std::map<std::string, std::vector<std::shared_ptr<Built>>> builds_;  // by command name
  std::map<std::int32_t, std::vector<std::string>> selectors_;
  std::vector<Element> elements_;  // registration order of the commands, then index order; made once
  bool elements_known_ = false;
};

}  // namespace tolvis::session
