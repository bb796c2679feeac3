// What a simulated plant costs (sim/gateway.h): memory per transmitter held
// behind the gateways, and the simulator's time to answer a poll of every
// transmitter, for the 10,000 devices that `serve --fleet` is meant to hold.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

#include "protocol/frame.h"
#include "sim/gateway.h"

namespace {

// Bytes the allocator has handed out and not taken back.
std::size_t allocated_bytes() { return mallinfo2().uordblks; }

std::vector<std::unique_ptr<sim::Gateway>> fleet(std::size_t gateways, std::size_t devices) {
  std::vector<std::unique_ptr<sim::Gateway>> made;
  for (std::size_t g = 0; g < gateways; ++g) {
    sim::GatewayOptions o;
    o.devices = devices;
    o.seed = static_cast<std::uint32_t>(g + 1);
    o.first_number = static_cast<std::uint32_t>(g * devices + 1);
    o.gateway_id = 0xA00001 + static_cast<std::uint32_t>(g);
    o.clock = [] { return 0.0; };
    made.push_back(std::make_unique<sim::Gateway>(std::move(o)));
  }
  return made;
}

// G gateways of N devices each: bytes per device (the gateways' objects and
// everything they allocate, divided by the devices they hold).
void BM_FleetMemory(benchmark::State& state) {
  const auto gateways = static_cast<std::size_t>(state.range(0));
  const auto devices = static_cast<std::size_t>(state.range(1));
  double per_device = 0;
  for (auto _ : state) {
    const auto before = allocated_bytes();
    auto made = fleet(gateways, devices);
    const auto after = allocated_bytes();
    per_device = static_cast<double>(after - before) / static_cast<double>(gateways * devices);
    benchmark::DoNotOptimize(made.data());
  }
  state.counters["bytes_per_device"] = per_device;
}
BENCHMARK(BM_FleetMemory)->Args({1, 10000})->Args({4, 2500})->Args({40, 250})->Unit(benchmark::kMillisecond);

// Command 1 to every device of one gateway of N, as a collector's poll: the
// simulator's time per device polled.
void BM_FleetPoll(benchmark::State& state) {
  const auto devices = static_cast<std::size_t>(state.range(0));
  const auto made = fleet(1, devices);
  auto& gateway = *made.front();
  std::vector<protocol::Bytes> requests;
  for (std::size_t i = 1; i <= devices; ++i)
    requests.push_back(protocol::encode_frame({protocol::FrameKind::request, gateway.sub_device_address(i), 1, {}}));
  std::size_t answered = 0;
  for (auto _ : state)
    for (const auto& request : requests) answered += gateway.transact(request).empty() ? 0 : 1;
  if (answered != devices * state.iterations()) state.SkipWithError("a device did not answer");
  state.SetItemsProcessed(static_cast<std::int64_t>(answered));
  state.counters["devices"] = static_cast<double>(devices);
}
BENCHMARK(BM_FleetPoll)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
