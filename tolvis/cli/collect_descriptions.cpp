/*
 * Works out, per device type, what a registered description gives the collector, and decodes
 * status bits with it. covering answers from a per-type cache. On a miss it walks the servers in
 * order, building each one's model at most once, and takes the first whose described device covers
 * the identity. build lays out the replies of commands 48 and 3 from the model.
 * described_conditions decodes a command 48 reply through that layout before the conditions are
 * decoded.
 */
#include "tolvis/cli/collect_descriptions.h"

#include "tolvis/cli/item_catalogue.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/codec/codec.h"
#include "tolvis/session/command_routes.h"

namespace tolvis::cli::collect {

namespace {

constexpr std::int32_t read_variables = 3;
constexpr std::int32_t read_additional_status = 48;
// The names command 3's reply gives its variables after the loop current,
// each as a unit then a value.
constexpr const char* dynamic_names[] = {"pv", "sv", "tv", "qv"};

// The reply layout of the command's first transaction; none when the
// description cannot lay it out.
std::optional<tolvis::codec::FrameLayout> reply_layout(tolvis::session::CommandRoutes& routes, std::int32_t number) {
  // Transaction 0 of the command, as routed by where. A SessionError gives nullopt, so the rest of
  // the description still builds; other exceptions reach build's catch.
  try {
    const auto described = routes.lay_out(number);
    return tolvis::session::CommandRoutes::pick(described.layout, 0, routes.where(number)).reply;
  } catch (const tolvis::session::SessionError&) {
    return std::nullopt;
  }
}

TypeDescription::Dynamic dynamic_of(const TypeDescription& description, const std::string& variable,
                                    const std::string& unit_variable) {
  TypeDescription::Dynamic dynamic;
  dynamic.variable = variable;
  // A variable without a label gets an empty label text.
  dynamic.label = shown_text(variable_named(description.model, variable).label.value_or(""), description.language);
  if (unit_variable.empty()) return dynamic;
  if (auto& unit = variable_named(description.model, unit_variable); unit.type_spec)
    for (const auto& entry : enum_entries(*unit.type_spec, description.language))
      if (!entry.text.empty()) dynamic.unit_texts[static_cast<std::uint32_t>(entry.value)] = entry.text;
  return dynamic;
}

// Command 3's reply by the description: the status bytes, the loop current,
// then each dynamic variable's unit and value.
void read_dynamic_variables(TypeDescription& description, const tolvis::codec::FrameLayout& reply) {
  const auto& fields = reply.fields;
  // Fields 0 and 1 are the status bytes and field 2 is the loop current; a shorter layout gives no
  // dynamic variables.
  if (fields.size() < 3) return;
  description.dynamic["loop_current"] = dynamic_of(description, fields[2].variable, "");
  // Pairs are read from field 3 on, unit then value. With eight fields, pv takes 3 and 4, sv takes
  // 5 and 6, and the lone field 7 is skipped. At most four pairs are read.
  for (std::size_t at = 3, i = 0; at + 1 < fields.size() && i < std::size(dynamic_names); at += 2, ++i)
    description.dynamic[dynamic_names[i]] = dynamic_of(description, fields[at + 1].variable, fields[at].variable);
}

}  // namespace

DeviceType type_of(const protocol::DeviceIdentity& identity) {
  return {identity.manufacturer, identity.expanded_device_type, identity.device_revision};
}

Descriptions::Descriptions(std::vector<tolvis::session::ServerConnection> servers, tolvis::session::Language language)
    : language_(language) {
  for (auto& connection : servers) servers_.push_back(Server{std::move(connection), nullptr, false});
}

std::shared_ptr<const TypeDescription> Descriptions::covering(const protocol::DeviceIdentity& identity) {
  const auto type = type_of(identity);
  // Each type is cached with its result, null included, so an uncovered type does not walk the
  // servers again.
  if (const auto known = by_type_.find(type); known != by_type_.end()) return known->second;
  std::shared_ptr<const TypeDescription> found;
  for (auto& server : servers_) {
    // A server is built at most once; a failed build stays null and is not retried.
    const auto description = server.tried ? server.built : build(server);
    if (description && description->served.covers(identity)) {
      found = description;
      break;
    }
  }
  by_type_.emplace(type, found);
  return found;
}

// One model per server: a description serves one device type.
std::shared_ptr<const TypeDescription> Descriptions::build(Server& server) {
  // Set before trying, so a server whose build throws is not tried again.
  server.tried = true;
  try {
    if (!server.connection.data_model) throw tolvis::session::SessionError("the server object holds no data model");
    ++models_built_;
    auto description = std::make_shared<TypeDescription>();
    description->model = tolvis::session::registered_model(server.connection);
    description->language = language_;
    description->served = tolvis::session::described_device(description->model, language_,
                                                            tolvis::session::server_name(server.connection));
    tolvis::session::CommandRoutes routes(description->model);
    description->status_reply = reply_layout(routes, read_additional_status);
    if (const auto values = reply_layout(routes, read_variables)) read_dynamic_variables(*description, *values);
    server.built = std::move(description);
  } catch (const std::exception& e) {
    // Any failure is recorded with the server's name and leaves built null, so that server covers
    // no device.
    problems_.push_back(tolvis::session::server_name(server.connection) + ": " + e.what());
  }
  return server.built;
}

std::vector<StatusCondition> described_conditions(const TypeDescription& description, std::uint8_t device_status,
                                                  const std::optional<protocol::Bytes>& status_reply_data) {
  DeviceStatus status;
  status.device_status = device_status;
  // Both the reply data and a layout are needed; otherwise only the bits of the device status byte
  // are decoded.
  if (status_reply_data && description.status_reply) try {
      for (const auto& field : tolvis::codec::decode_reply(*description.status_reply, *status_reply_data)) {
        if (!field.value.is_numeric()) continue;
        // Numeric values are cut to a byte; only the two transmitter-specific status variables are
        // taken.
        const auto byte = static_cast<std::uint8_t>(field.value.to_number());
        if (field.variable == "xmtr_specific_status_0") status.specific_0 = byte;
        if (field.variable == "xmtr_specific_status_1") status.specific_1 = byte;
      }
    } catch (const tolvis::codec::CodecError&) {
      // A reply of another size than the description's: its bytes stay
      // in `additional_status`, without texts.
    }
  decode_conditions(description.model, description.language, status);
  return status.conditions;
}

}  // namespace tolvis::cli::collect
