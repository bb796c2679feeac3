#include "tolvis/cli/frame_view.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "platform/hostlib/commands.h"
#include "protocol/wire.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/tolvis.h"
#include "tolvis/codec/type_names.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

namespace {

std::string type_word(const tolvis::codec::VariableType& type) {
  return tolvis::codec::layout_type_word(type.code, type.size);
}

std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

}  // namespace

void print_frame_layout(std::ostream& out, std::string_view title, const tolvis::codec::FrameLayout& layout) {
  out << "  " << title << ": " << layout.size << (layout.size == 1 ? " byte" : " bytes") << '\n';
  if (layout.fields.empty()) return;
  char line[160];
  std::snprintf(line, sizeof line, "    %6s %5s %5s  %s\n", "offset", "width", "mask", "item");
  out << line;
  for (const auto& field : layout.fields) {
    std::string item;
    if (field.is_constant())
      item =
          "constant " + hex_byte(static_cast<unsigned>(*field.constant)) + " (" + std::to_string(*field.constant) + ")";
    else
      item = field.variable + " " + type_word(field.type);
    if (field.info) item += " INFO";
    if (field.index) item += " INDEX";
    const std::string mask = field.mask ? hex_byte(field.mask) : "-";
    std::snprintf(line, sizeof line, "    %6zu %5zu %5s  ", field.offset, field.width, mask.c_str());
    out << line << item << '\n';
  }
}

namespace {

namespace hostlib = platform::hostlib;
using tolvis::session::DeviceSession;

// The index variables of the command's requests that the host holds no
// value of: the layout of the items they select cannot be made.
std::vector<std::string> unset_index_variables(DeviceSession& session, std::int32_t number) {
  std::vector<std::string> unset;
  // A new object each time: held for the walk.
  const auto description = session.describe_command(number);
  const auto* command = dynamic_cast<const hostlib::Command*>(description.get());
  if (!command) return unset;
  for (const auto& t : command->transactions->items) {
    const auto* transaction = dynamic_cast<const hostlib::Transaction*>(t.get());
    const auto* request =
        transaction ? dynamic_cast<const hostlib::DataItemList*>(transaction->request.get()) : nullptr;
    if (!request) continue;
    for (const auto& i : request->items) {
      const auto* item = dynamic_cast<const hostlib::DataItem*>(i.get());
      const auto* ref = item && item->index ? dynamic_cast<const hostlib::ItemRef*>(item->ref.get()) : nullptr;
      if (ref && variable_named(session.model(), ref->name).value.is_empty() &&
          std::find(unset.begin(), unset.end(), ref->name) == unset.end())
        unset.push_back(ref->name);
    }
  }
  return unset;
}

// The layout of the command as the server builds it with the host's values
// now; when it cannot be made for want of an index value, the error says so.
tolvis::codec::CommandLayout layout_now(DeviceSession& session, std::int32_t number) {
  try {
    return session.layout(number);
  } catch (const tolvis::session::SessionError& e) {
    const auto unset = unset_index_variables(session, number);
    if (unset.empty()) throw;
    throw UserError(std::string(e.what()) + "\n(the command's items follow " + unset.front() +
                    ", which has no value yet: give one with --set " + unset.front() + "=N)");
  }
}

int frame(HostContext& host, const std::string& command_name, std::optional<std::int32_t> transaction,
          const std::vector<std::string>& assignments) {
  auto& session = host.session();
  auto& out = host.out();
  const auto& command = command_named(session.model(), command_name);
  const auto number = command.number.value_or(-1);
  set_host_values(session.model(), assignments);
  auto layout = layout_now(session, number);
  if (transaction && !layout.transaction(*transaction)) {
    std::string known;
    for (const auto& t : layout.transactions) known += (known.empty() ? "" : ", ") + std::to_string(t.number);
    throw UserError("command " + std::to_string(number) + " has no transaction " + std::to_string(*transaction) +
                    " (it has " + (known.empty() ? "none" : known) + ")");
  }
  host.connect();
  // The request's values that the host does not hold yet come from the
  // device; what was asked for stays as given.
  for (const auto& t : layout.transactions)
    for (const auto& field : t.request.fields)
      if (!field.is_constant() && variable_named(session.model(), field.variable).value.is_empty()) try {
          session.read(field.variable);
        } catch (const tolvis::session::SessionError&) {
          // request_frame names what is missing.
        }
  set_host_values(session.model(), assignments);
  layout = layout_now(session, number);
  const char* operation = layout.operation == host::operation_read    ? "read"
                          : layout.operation == host::operation_write ? "write"
                                                                      : "command";
  // Every request frame is built before anything is printed: a frame that
  // cannot be made fails the run whole, saying what to give.
  std::vector<protocol::Bytes> frames;
  for (const auto& t : layout.transactions) {
    if (transaction && t.number != *transaction) continue;
    try {
      frames.push_back(session.request_frame(number, t.number));
    } catch (const tolvis::session::SessionError& e) {
      std::string unset;
      for (const auto& field : t.request.fields)
        if (!field.variable.empty() && variable_named(session.model(), field.variable).value.is_empty() &&
            unset.find(" --set " + field.variable + "=") == std::string::npos)
          unset += " --set " + field.variable + "=VALUE";
      if (unset.empty()) throw;
      throw UserError(std::string(e.what()) + "\n(the request carries values the device did not give: add" + unset +
                      ")");
    }
  }
  out << "Command " << number << " " << command.name() << " (" << operation << ")\n";
  std::size_t next = 0;
  for (const auto& t : layout.transactions) {
    if (transaction && t.number != *transaction) continue;
    out << "Transaction " << t.number << '\n';
    print_frame_layout(out, "request", t.request);
    print_frame_layout(out, "reply", t.reply);
    out << "  request frame: " << protocol::to_hex(frames[next++]) << '\n';
  }
  return exit_ok;
}

}  // namespace

void add_frame_subcommand(CLI::App& app, Subcommands& table) {
  struct FrameOptions {
    std::string command;
    std::optional<std::int32_t> transaction;
    std::vector<std::string> sets;
  };
  auto options = std::make_shared<FrameOptions>();
  auto* command = app.add_subcommand("frame", "a command's request and reply layouts and the request frame in hex");
  command->add_option("COMMAND", options->command, "the command, by number or name")->required();
  command->add_option("--trans", options->transaction, "only this transaction");
  command->add_option("--set", options->sets, "set a host value first, e.g. variable_array_index=1")
      ->type_name("VARIABLE=VALUE");
  table.add(command, [options](HostContext& host) {
    return frame(host, options->command, options->transaction, options->sets);
  });
}

}  // namespace tolvis::cli
