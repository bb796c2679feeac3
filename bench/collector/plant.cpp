/*
 * Builds the benchmark plant: every fleet gateway is wrapped in a MarkableGateway and served by
 * its own HART-IP server thread. The wrapper counts command 3 replies and can set mark_bit in one
 * chosen device's replies.
 */
#include "bench/collector/plant.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "protocol/frame.h"
#include "tolvis/cli/fleet.h"

namespace bench {

std::uint16_t free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 0 lets the system pick a free port; the socket is closed again before the port is
  // returned.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);
  return ntohs(a.sin_port);
}

protocol::Bytes MarkableGateway::transact(const protocol::Bytes& request) {
  auto reply = gateway_->transact(request);
  // Empty replies, and replies to commands other than 3, pass through unchanged and are not
  // counted.
  if (reply.empty()) return reply;
  auto frame = protocol::decode_frame(reply);
  if (frame.command != 3) return reply;
  ++polls;
  // Only a reply addressed to the marked sub-device with at least two data bytes is changed. The
  // bit is ORed into data[1] and the frame is encoded again.
  if (marked && marked_index != 0 && frame.address.same_device(gateway_->sub_device_address(marked_index)) &&
      frame.data.size() >= 2) {
    frame.data[1] |= mark_bit;
    reply = protocol::encode_frame(frame);
  }
  return reply;
}

Plant::Plant(std::size_t gateways, std::size_t devices) {
  fleet_ = tolvis::cli::make_fleet({gateways, devices}, 1, sim::steady_clock());
  // The marked gateway is the middle one: 5 gateways gives index 2. The marked device is
  // (devices+1)/2, so 100 devices gives 50 and 1 device gives 1, never 0.
  marked_gateway_ = gateways / 2;
  tolvis::links::HartIpServerOptions options;
  options.host = "127.0.0.1";
  // With port 0 each server takes its own free port, which port() reports afterwards.
  options.port = 0;
  for (std::size_t g = 0; g < fleet_.size(); ++g) {
    gateways_.push_back(std::make_shared<MarkableGateway>(fleet_[g]));
    if (g == marked_gateway_) gateways_.back()->marked_index = (devices + 1) / 2;
    servers_.push_back(std::make_unique<tolvis::links::HartIpServer>(gateways_.back(), options));
  }
  for (auto& server : servers_) threads_.emplace_back([s = server.get()] { s->run(); });
}

Plant::~Plant() {
  // All servers are stopped before any thread is joined, so no join waits on a server that is
  // still running.
  for (auto& server : servers_) server->stop();
  for (auto& thread : threads_) thread.join();
}

std::uint64_t Plant::polls(std::size_t gateways) const {
  std::uint64_t sum = 0;
  // Asking for more gateways than exist just sums them all.
  for (std::size_t g = 0; g < gateways && g < gateways_.size(); ++g) sum += gateways_[g]->polls;
  return sum;
}

std::string Plant::marked_topic() const {
  const auto& gateway = *fleet_[marked_gateway_];
  const auto index = gateways_[marked_gateway_]->marked_index;
  // As the collector names it: the expanded device type and the device id.
  const auto address = gateway.sub_device_address(index);
  char id[16];
  // The id is formatted from the sub-device address as the collector names it; the manufacturer id
  // is masked with 0x3F before printing.
  std::snprintf(id, sizeof id, "%02x%02x-%06x", address.manufacturer_id & 0x3F, address.device_type,
                static_cast<unsigned>(address.device_id & 0xFFFFFF));
  return "127.0.0.1_" + std::to_string(port(marked_gateway_)) + "/" + id + "/status";
}

}  // namespace bench
