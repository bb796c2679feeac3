#include "tolvis/cli/fleet.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "tolvis/cli/model_items.h"

namespace tolvis::cli {

namespace {

// A whole decimal number of 1 to `most`; nullopt otherwise.
std::optional<std::size_t> count(std::string_view text, std::size_t most) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > most)
    return std::nullopt;
  return value;
}

}  // namespace

FleetShape parse_fleet(const std::string& text) {
  constexpr std::size_t most_devices = sim::Gateway::max_sub_devices;
  constexpr std::size_t most_in_all = sim::Gateway::max_number;
  const auto x = text.find_first_of("xX");
  const std::string_view whole(text);
  const auto gateways = x == std::string::npos ? std::optional<std::size_t>(1) : count(whole.substr(0, x), most_in_all);
  const auto devices = count(x == std::string::npos ? whole : whole.substr(x + 1), most_devices);
  if (!gateways || !devices)
    throw UserError("--fleet '" + text + "' is not N or GxN (e.g. 5 or 4x2500): 1 to " + std::to_string(most_devices) +
                    " devices a gateway");
  if (*gateways * *devices > most_in_all)
    throw UserError("--fleet '" + text + "' makes " + std::to_string(*gateways * *devices) + " devices; at most " +
                    std::to_string(most_in_all) + " in all (their tags have five digits)");
  return {*gateways, *devices};
}

std::vector<std::shared_ptr<sim::Gateway>> make_fleet(const FleetShape& shape, std::uint32_t seed, sim::Clock clock) {
  std::vector<std::shared_ptr<sim::Gateway>> fleet;
  for (std::size_t g = 0; g < shape.gateways; ++g) {
    sim::GatewayOptions options;
    options.devices = shape.devices;
    options.seed = seed + static_cast<std::uint32_t>(g);
    options.first_number = static_cast<std::uint32_t>(g * shape.devices + 1);
    options.gateway_id = 0xA00001 + static_cast<std::uint32_t>(g);
    options.clock = clock;
    fleet.push_back(std::make_shared<sim::Gateway>(std::move(options)));
  }
  return fleet;
}

std::string fleet_line(std::size_t gateway_number, const std::string& address, const sim::Gateway& gateway) {
  return "gateway " + std::to_string(gateway_number) + " on " + address + " with " + std::to_string(gateway.devices()) +
         " devices (" + gateway.tag(1) + " to " + gateway.tag(gateway.devices()) + ")";
}

std::string shown_address(const std::string& host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

FleetServers serve_fleet(const FleetShape& shape, std::uint32_t seed, const sim::Clock& clock,
                          const links::HartIpServerOptions& options, std::ostream& out) {
  if (options.port != 0 && options.port + shape.gateways - 1 > 65535)
    throw UserError("--fleet: " + std::to_string(shape.gateways) + " gateways do not fit on the ports from " +
                    std::to_string(options.port) + " to 65535");
  FleetServers servers;
  const auto fleet = make_fleet(shape, seed, clock);
  for (std::size_t g = 0; g < fleet.size(); ++g) {
    auto each = options;
    if (options.port != 0) each.port = static_cast<std::uint16_t>(options.port + g);
    servers.push_back(std::make_unique<links::HartIpServer>(fleet[g], each));
    out << fleet_line(g + 1, shown_address(options.host, servers.back()->port()), *fleet[g]) << '\n';
  }
  out << "over HART-IP (UDP and TCP), at most " << options.max_sessions << " sessions a gateway\n";
  return servers;
}

}  // namespace tolvis::cli
