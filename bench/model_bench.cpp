// How fast a host learns the device, and what one device model costs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <ctime>
#include <fstream>

#include "bench/full_model.h"
#include "server/dd_data_model.h"

namespace {

host::Ptr<host::IDDDataModel> data_model() {
  static auto model = std::make_shared<server::DDDataModel>();
  return model;
}

double seconds_of(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time this thread spent on `work`: on a machine shared with
// other work, a side that happened to be descheduled for a while would
// otherwise be charged for the time others ran.
double cpu_seconds_of(const auto& work) {
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  const auto start = now();
  work();
  return now() - start;
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void add_census(benchmark::State& state) {
  const auto c = bench::census([] { benchmark::DoNotOptimize(bench::build_full_model(data_model())); });
  state.counters["host_objects"] = static_cast<double>(c.objects);
  state.counters["host_calls"] = static_cast<double>(c.calls);
}

// Every Init operation and one Compute per registered item.
void BM_FullModel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::build_full_model(data_model()));
  add_census(state);
}
BENCHMARK(BM_FullModel)->Unit(benchmark::kMicrosecond);

// The same objects created and filled without server logic.
void BM_ObjectFloor(benchmark::State& state) {
  const auto built = bench::build_full_model(data_model());
  const auto indexed = bench::indexed_commands(data_model(), built);
  for (auto _ : state) benchmark::DoNotOptimize(bench::copy_model(built, indexed));
  const auto c = bench::census([&] { benchmark::DoNotOptimize(bench::copy_model(built, indexed)); });
  state.counters["host_objects"] = static_cast<double>(c.objects);
  state.counters["host_calls"] = static_cast<double>(c.calls);
}
BENCHMARK(BM_ObjectFloor)->Unit(benchmark::kMicrosecond);

// Both in the same loop, so that the ratio compares like with like on a busy
// machine, each side by the processor time it took; which runs first alternates, so that neither side always finds
// the caches warmed (or the allocator's free lists filled) by the other.
void BM_FullModelOverFloor(benchmark::State& state) {
  const auto built = bench::build_full_model(data_model());
  const auto indexed = bench::indexed_commands(data_model(), built);
  double model_s = 0, floor_s = 0;
  const auto model = [] { benchmark::DoNotOptimize(bench::build_full_model(data_model())); };
  const auto floor = [&] { benchmark::DoNotOptimize(bench::copy_model(built, indexed)); };
  bool model_first = true;
  for (auto _ : state) {
    if (model_first) {
      model_s += cpu_seconds_of(model);
      floor_s += cpu_seconds_of(floor);
    } else {
      floor_s += cpu_seconds_of(floor);
      model_s += cpu_seconds_of(model);
    }
    model_first = !model_first;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["model_us"] = model_s / n * 1e6;
  state.counters["floor_us"] = floor_s / n * 1e6;
  state.counters["ratio"] = model_s / floor_s;
}
BENCHMARK(BM_FullModelOverFloor)->Unit(benchmark::kMillisecond);

// N device models in one process: time and resident memory per device.
void BM_ManyDevices(benchmark::State& state) {
  const auto devices = static_cast<std::size_t>(state.range(0));
  // What the process pays once (the server's texts stored, the allocator's
  // first pages) is not a device's cost.
  benchmark::DoNotOptimize(bench::build_full_model(data_model()));
  double per_device_us = 0, per_device_kib = 0;
  for (auto _ : state) {
    std::vector<bench::FullModel> models;
    models.reserve(devices);
    // Memory that earlier runs freed goes back to the system first: reused,
    // it would not show in the resident set, and the devices would look
    // cheaper than they are.
    malloc_trim(0);
    const auto before = resident_bytes();
    const double seconds = seconds_of([&] {
      for (std::size_t i = 0; i < devices; ++i) models.push_back(bench::build_full_model(data_model()));
    });
    const auto after = resident_bytes();
    per_device_us = seconds / static_cast<double>(devices) * 1e6;
    per_device_kib = static_cast<double>(after - before) / 1024.0 / static_cast<double>(devices);
    state.PauseTiming();
    models.clear();
    state.ResumeTiming();
  }
  state.counters["us_per_device"] = per_device_us;
  state.counters["KiB_per_device"] = per_device_kib;
}
BENCHMARK(BM_ManyDevices)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
