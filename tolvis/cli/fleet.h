// `serve --fleet`: simulated HART-IP gateways, each with many transmitters
// behind it (sim/gateway.h), for a collector to be tried against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/gateway.h"
#include "tolvis/links/hart_ip_server.h"

namespace tolvis::cli {

// How many gateways of how many devices each.
struct FleetShape {
  std::size_t gateways = 1;
  std::size_t devices = 0;  // per gateway
};

// "N" (one gateway of N devices) or "GxN" (G gateways of N each); throws
// UserError naming what is wrong, with the limits.
FleetShape parse_fleet(const std::string& text);

// The gateways of the shape: gateway g (from 0) with seed `seed + g`, its
// devices numbered on from the last gateway's (tags PT-00001 on, device ids
// all distinct), its own device id.
std::vector<std::shared_ptr<sim::Gateway>> make_fleet(const FleetShape& shape, std::uint32_t seed, sim::Clock clock);

// "gateway 1 on 127.0.0.1:5094 with 5 devices (PT-00001 to PT-00005)"
std::string fleet_line(std::size_t gateway_number, const std::string& address, const sim::Gateway& gateway);

// HOST:PORT as a client writes it: an IPv6 host in brackets.
std::string shown_address(const std::string& host, std::uint16_t port);

using FleetServers = std::vector<std::unique_ptr<links::HartIpServer>>;

// A HART-IP server for each gateway of the fleet, on consecutive ports from
// the options' port (each on a free one when that is 0), told one line each.
FleetServers serve_fleet(const FleetShape& shape, std::uint32_t seed, const sim::Clock& clock,
                         const links::HartIpServerOptions& options, std::ostream& out);

}  // namespace tolvis::cli
