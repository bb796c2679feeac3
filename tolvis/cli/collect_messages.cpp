// The bodies of the messages of `collect`, as docs/COLLECT.md lays them out:
// numbers by the one value-to-JSON rule (tolvis/values/json.h), unit codes
// with their symbols, status bits by name.
#include <ctime>
#include <nlohmann/json.hpp>

#include "protocol/manufacturers.h"
#include "tolvis/cli/collect_gateway.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/cli/status_view.h"
#include "tolvis/cli/universal_view.h"
#include "tolvis/values/json.h"

namespace tolvis::cli::collect {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::uint8_t milliampere_code = 39;

// The four dynamic variables of command 3, in order.
constexpr const char* dynamic_variables[] = {"pv", "sv", "tv", "qv"};

// A float of the reply as the float it was on the wire.
Json number_json(double number) { return tolvis::values::value_json(host::Value(static_cast<float>(number))); }

// With a description: its label, and its unit text where the common
// table's symbols have none for the code.
Json measured(double number, std::uint32_t unit_code, const TypeDescription::Dynamic* described = nullptr) {
  auto unit = unit_symbol(unit_code);
  if (described && unit == "(unit code " + std::to_string(unit_code) + ")")
    if (const auto text = described->unit_texts.find(unit_code); text != described->unit_texts.end())
      unit = text->second;
  Json json{{"value", number_json(number)}, {"unit_code", unit_code}, {"unit", unit}};
  if (described && !described->label.empty()) json["label"] = described->label;
  return json;
}

const TypeDescription::Dynamic* dynamic_of(const TypeDescription* description, const std::string& name) {
  if (!description) return nullptr;
  const auto found = description->dynamic.find(name);
  return found == description->dynamic.end() ? nullptr : &found->second;
}

Json device_status_json(std::uint8_t status) {
  auto bits = Json::array();
  for (const auto& word : device_status_words(status)) bits.push_back(word);
  return Json{{"byte", status}, {"bits", std::move(bits)}};
}

template <typename T>
void put_optional(Json& json, const char* name, const std::optional<T>& value) {
  if (value) json[name] = *value;
}

}  // namespace

std::string utc_text(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
  const std::time_t t = seconds.count();
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

std::string identity_json(const GatewayPoint& gateway, const SubDevice& device) {
  Json json{{"gateway", gateway.host + ":" + std::to_string(gateway.port)},
            {"unique_id", device.unique_id()},
            {"index", device.index},
            {"card", device.card},
            {"channel", device.channel},
            {"long_tag", device.long_tag}};
  if (const auto& id = device.identity) {
    json["manufacturer"] = id->manufacturer;
    json["manufacturer_name"] = std::string(protocol::manufacturer_name(id->manufacturer));
    json["device_type"] = id->device_type;
    json["expanded_device_type"] = id->expanded_device_type;
    json["device_id"] = id->device_id;
    json["universal_revision"] = id->universal_revision;
    json["device_revision"] = id->device_revision;
    json["software_revision"] = id->software_revision;
    json["hardware_revision"] = id->hardware_revision;
    json["physical_signaling"] = id->physical_signaling;
    json["flags"] = id->flags;
    json["request_preambles"] = id->request_preambles;
    put_optional(json, "response_preambles", id->response_preambles);
    put_optional(json, "max_device_variables", id->max_device_variables);
    put_optional(json, "config_change_counter", id->config_change_counter);
    put_optional(json, "extended_status", id->extended_status);
    put_optional(json, "private_label_distributor", id->private_label_distributor);
    put_optional(json, "device_profile", id->device_profile);
  }
  return json.dump();
}

std::string values_json(const protocol::UniversalReply& reply, std::chrono::system_clock::time_point time,
                        const TypeDescription* description) {
  Json json{{"time", utc_text(time)}};
  if (const auto* current = reply.find("loop_current"))
    json["loop_current"] = measured(current->number, milliampere_code, dynamic_of(description, "loop_current"));
  for (const auto* name : dynamic_variables) {
    const auto* value = reply.find(name);
    const auto* unit = reply.find(std::string(name) + "_unit");
    if (value && unit) json[name] = measured(value->number, unit->code, dynamic_of(description, name));
  }
  json["device_status"] = device_status_json(reply.device_status);
  return json.dump();
}

std::string status_json(std::uint8_t status, const std::optional<std::string>& additional_status,
                        std::chrono::system_clock::time_point time, const std::vector<StatusCondition>* conditions) {
  Json json{{"time", utc_text(time)}, {"device_status", device_status_json(status)}};
  json["additional_status"] = additional_status ? Json(*additional_status) : Json();
  if (conditions) json["conditions"] = conditions_json(*conditions);
  return json.dump();
}

}  // namespace tolvis::cli::collect
