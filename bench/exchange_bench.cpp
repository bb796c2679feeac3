// What the host and the server add to one HART exchange, against the time
// the exchange takes on the wire.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "sim/transmitter.h"
#include "tolvis/session/device_session.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace {

using clock_type = std::chrono::steady_clock;

// The simulated transmitter, with the time spent in it kept apart: that is
// the device's share, not the host's.
class TimedTransport final : public protocol::Transport {
 public:
  explicit TimedTransport(std::shared_ptr<sim::Transmitter> device) : device_(std::move(device)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    const auto start = clock_type::now();
    auto reply = device_->answer(request);
    device_seconds += std::chrono::duration<double>(clock_type::now() - start).count();
    line_bytes += request.size() + reply.size();
    return reply;
  }
  double device_seconds = 0;
  std::size_t line_bytes = 0;

 private:
  std::shared_ptr<sim::Transmitter> device_;
};

struct Bench {
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  std::shared_ptr<TimedTransport> transport = std::make_shared<TimedTransport>(device);
  tolvis::session::DeviceSession session{tolvis::session::connect_server(tolvis::session::default_server_file()), transport};

  Bench() {
    session.connect();
    // Values that no command reads back, and the indexes of the indexed
    // commands: a host sets them before sending.
    for (auto [name, value] : {std::pair{"polling_address", 0}, {"response_preambles", 5},
                               {"burst_command_number", 1}, {"burst_mode_select", 0},
                               {"format_table_index", 0}, {"variable_array_index", 1}})
      session.model().component_model->item_table->find(name, host::kind_variable)->AsVariable()->SetValue(
          host::Value(static_cast<std::int32_t>(value)));
  }
};

Bench& bench() {
  static Bench instance;
  return instance;
}

// One exchange per iteration: the request built from the command's
// description, the simulated device's answer, the reply decoded and stored.
void BM_Exchange(benchmark::State& state) {
  auto& b = bench();
  const auto command = static_cast<std::int32_t>(state.range(0));
  b.session.exchange(command, 0);  // settles values the request needs
  b.transport->device_seconds = 0;
  b.transport->line_bytes = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = clock_type::now();
    benchmark::DoNotOptimize(b.session.exchange(command, 0));
    total += std::chrono::duration<double>(clock_type::now() - start).count();
  }
  const auto n = static_cast<double>(state.iterations());
  const double host_s = (total - b.transport->device_seconds) / n;
  const double wire_s = protocol::wire_seconds(b.transport->line_bytes) / n;
  state.counters["host_us"] = host_s * 1e6;
  state.counters["wire_ms"] = wire_s * 1e3;
  state.counters["host_share_pct"] = host_s / wire_s * 100.0;
}
BENCHMARK(BM_Exchange)
    ->ArgName("command")
    ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Arg(11)->Arg(12)->Arg(13)->Arg(14)->Arg(15)->Arg(16)->Arg(17)
    ->Arg(18)->Arg(19)->Arg(34)->Arg(36)->Arg(37)->Arg(38)->Arg(40)->Arg(42)->Arg(43)->Arg(44)->Arg(48)->Arg(59)
    ->Arg(108)->Arg(109)->Arg(142)->Arg(144)->Arg(145)
    ->Unit(benchmark::kMicrosecond);

// Answers "Set as 4 mA value" a given number of times, then aborts.
class ScriptedUser final : public platform::hostlib::MethodUi {
 public:
  explicit ScriptedUser(int loops) : loops_(loops) {}
  platform::hostlib::Answer ask(const platform::hostlib::Dialog& dialog) override {
    if (dialog.kind != platform::hostlib::Dialog::Kind::select) return platform::hostlib::Answer::ok();
    return loops_-- > 0 ? platform::hostlib::Answer::choose(0) : platform::hostlib::Answer::abort();
  }

 private:
  int loops_;
};

// The 4 mA trim: one loop iteration reads the process value, takes it as
// the lower range value and reads both range values back (4 exchanges).
void BM_TrimMethodLoop(benchmark::State& state) {
  auto& b = bench();
  const int loops = static_cast<int>(state.range(0));
  double total = 0, device = 0;
  for (auto _ : state) {
    ScriptedUser user(loops);
    b.transport->device_seconds = 0;
    const auto start = clock_type::now();
    b.session.run_method("automatic_4mA", user);
    total += std::chrono::duration<double>(clock_type::now() - start).count();
    device += b.transport->device_seconds;
  }
  const auto n = static_cast<double>(state.iterations()) * loops;
  state.counters["us_per_loop"] = total / n * 1e6;
  state.counters["host_us_per_loop"] = (total - device) / n * 1e6;
}
BENCHMARK(BM_TrimMethodLoop)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
// clang-format on
