#include "tolvis/cli/serve_audit.h"

#include <memory>
#include <stdexcept>

#include "tolvis/cli/model_items.h"
#include "tolvis/codec/codec.h"
#include "tolvis/config/dataset.h"
#include "tolvis/session/command_routes.h"
#include "tolvis/session/server_connection.h"
#include "tolvis/values/json.h"

namespace tolvis::cli {

namespace {

using Json = nlohmann::ordered_json;

// The fields' values by variable, those in `skipped` left out; none when
// the data does not fit the layout.
std::optional<Json> decoded(const codec::FrameLayout& layout, const protocol::Bytes& data,
                            const std::set<std::string>& skipped = {}) {
  try {
    Json values = Json::object();
    for (const auto& field : codec::decode_reply(layout, data))
      if (!skipped.contains(field.variable)) values[field.variable] = values::value_json(field.value);
    return values;
  } catch (const std::exception&) {
    return std::nullopt;  // not this command's layout: told without values
  }
}

// The reply's status bytes (its first two fields), which are no device values.
std::set<std::string> status_fields(const codec::FrameLayout& reply) {
  std::set<std::string> out;
  for (std::size_t i = 0; i < reply.fields.size() && i < 2; ++i) out.insert(reply.fields[i].variable);
  return out;
}

}  // namespace

CommandDecoder description_decoder(const std::string& server_file) {
  // The connection and the model outlive the routes that read them.
  struct Description {
    tolvis::session::ServerConnection server;
    platform::hostlib::Model model;
    tolvis::session::CommandRoutes routes{model};
    explicit Description(const std::string& file)
        : server(tolvis::session::connect_server(file)), model(tolvis::session::registered_model(server)) {}
  };
  auto description = std::make_shared<Description>(server_file);
  return [description](std::uint16_t number) -> std::optional<CommandDecoding> {
    try {
      const auto& entry = description->routes.entry(number);
      const auto laid = description->routes.lay_out(number);
      if (laid.layout.transactions.empty()) return std::nullopt;
      const auto& first = laid.layout.transactions.front();
      return CommandDecoding{entry.name, entry.operation == host::operation_write, first.request, first.reply};
    } catch (const std::exception&) {
      return std::nullopt;  // not in the description, or not to be laid out
    }
  };
}

AuditTrail::AuditTrail(const std::string& file, std::set<std::uint16_t> unaudited, CommandDecoder decoder)
    : file_(file),
      unaudited_(std::move(unaudited)),
      decoder_(std::move(decoder)),
      out_(file, std::ios::app | std::ios::binary) {
  if (!out_) throw UserError("serve: cannot open the audit file " + file + " to append to it");
}

const std::optional<CommandDecoding>& AuditTrail::decoding(std::uint16_t command) {
  const auto found = decodings_.find(command);
  if (found != decodings_.end()) return found->second;
  return decodings_[command] = decoder_ ? decoder_(command) : std::nullopt;
}

void AuditTrail::record(const tolvis::links::PduRecord& pdu) {
  std::lock_guard lock(mutex_);
  // An expanded command's data begins with its number: not decoded.
  const auto& how = pdu.frame_command == pdu.command ? decoding(pdu.command) : std::nullopt;
  std::optional<Json> request, brought;
  if (how) {
    request = decoded(how->request, pdu.request_data);
    if (!pdu.reply_data.empty() && pdu.response_code.value_or(0xFF) < 0x80)
      brought = decoded(how->reply, pdu.reply_data, status_fields(how->reply));
  }
  Json before = Json::object(), after = Json::object();
  if (how && how->write && request) {
    for (const auto& [variable, value] : request->items()) {
      const auto seen = last_seen_.find(variable);
      before[variable] = seen != last_seen_.end() ? seen->second : Json("unknown");
      after[variable] = brought && brought->contains(variable) ? (*brought)[variable] : Json("unknown");
    }
  }
  if (brought)
    for (const auto& [variable, value] : brought->items()) last_seen_[variable] = value;
  if (unaudited_.contains(pdu.command)) return;
  Json line;
  line["time"] = tolvis::config::utc_now();
  line["client"] = pdu.client;
  line["session"] = pdu.session;
  line["command"] = pdu.command;
  if (how) line["name"] = how->name;
  if (request) line["request"] = *request;
  if (how && how->write && request) {
    line["before"] = before;
    line["after"] = after;
  }
  line["response_code"] = pdu.response_code ? Json(*pdu.response_code) : nullptr;
  out_ << line.dump() << '\n' << std::flush;
  if (!out_) throw std::runtime_error("the audit file " + file_ + " cannot be written: serving stopped");
}

}  // namespace tolvis::cli
