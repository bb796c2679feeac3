// The plant of the collector benchmark: the gateways of `serve --fleet GxN`
// (tolvis/cli/fleet.h), each behind a HART-IP server on a free loopback
// port with a thread of its own, each counting the polls it answers; one
// device of the middle gateway can be marked: its command 3 replies then
// carry a status bit, a status change for the collector to publish.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/status.h"
#include "protocol/transport.h"
#include "sim/gateway.h"
#include "tolvis/links/hart_ip_server.h"

namespace bench {

// A free TCP port on loopback, as the system gives one.
std::uint16_t free_port();

class MarkableGateway final : public protocol::Transport {
 public:
  // The bit the marked device's command 3 replies carry.
  static constexpr std::uint8_t mark_bit = protocol::device_status::pv_out_of_limits;

  explicit MarkableGateway(std::shared_ptr<sim::Gateway> gateway) : gateway_(std::move(gateway)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override;

  std::atomic<std::uint64_t> polls{0};  // command 3 replies sent
  std::atomic<bool> marked{false};
  std::size_t marked_index = 0;  // a sub-device's index (from 1); 0 for none

 private:
  std::shared_ptr<sim::Gateway> gateway_;
};

class Plant {
 public:
  Plant(std::size_t gateways, std::size_t devices);
  ~Plant();
  Plant(const Plant&) = delete;
  Plant& operator=(const Plant&) = delete;

  std::uint16_t port(std::size_t gateway) const { return servers_[gateway]->port(); }
  // The polls answered by the first `gateways` gateways.
  std::uint64_t polls(std::size_t gateways) const;
  void mark(bool on) { gateways_[marked_gateway_]->marked = on; }
  // "127.0.0.1_PORT/110e-DEVICEID/status": the marked device's status topic after the prefix.
  std::string marked_topic() const;

 private:
  std::vector<std::shared_ptr<sim::Gateway>> fleet_;
  std::vector<std::shared_ptr<MarkableGateway>> gateways_;
  std::vector<std::unique_ptr<tolvis::links::HartIpServer>> servers_;
  std::vector<std::thread> threads_;
  std::size_t marked_gateway_ = 0;
};

}  // namespace bench
