// `tolvis trend`: samples the variables of the trend menu and writes them as
// an SVG line chart or as CSV. Ctrl-C ends the sampling; what was sampled is
// still written.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/system/system.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/cli/trend.h"
#include "tolvis/cli/subcommands.h"

namespace tolvis::cli {

namespace {

// Waits are cut into slices of at most this many seconds, so Ctrl-C ends a wait within about a
// tenth of a second.
constexpr double longest_sleep = 0.1;  // how often a wait looks at Ctrl-C
constexpr double most_samples = 100000;

struct TrendOptions {
  double seconds = 10;
  double interval = 1;
  std::string output;
  bool csv = false;
};

// Refuses an oversized run and a description without a trend menu before connecting, then samples,
// reports failures and writes the chart or CSV; returns exit_failure when any read failed.
int trend(HostContext& host, const TrendOptions& options) {
  // For example, --seconds 3600 with --interval 0.01 asks for 360000 samples, which exceeds the
  // cap and is refused before the device is touched.
  if (options.seconds / options.interval > most_samples)
    throw UserError("--seconds / --interval asks for more than " + std::to_string(static_cast<long>(most_samples)) +
                    " samples");
  auto& session = host.session();
  const auto menu = trend_menu(session);
  host.connect();

  const auto& environment = host.environment();
  const auto started = std::chrono::steady_clock::now();
  SamplingOptions sampling;
  sampling.seconds = options.seconds;
  sampling.interval = options.interval;
  // The default clock counts from just before sampling; a clock from the environment replaces it.
  sampling.clock = [started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  if (environment.clock) sampling.clock = environment.clock;
  // Sleeps in short slices until the deadline and returns early once Ctrl-C is requested.
  sampling.sleep = [](double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!platform::system::InterruptCatcher::requested()) {
      const auto left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, longest_sleep)));
    }
  };
  if (environment.sleep) sampling.sleep = environment.sleep;
  // With this set, a caught Ctrl-C ends sampling after the sample under way.
  sampling.stop = &platform::system::InterruptCatcher::flag();
  // Range values already read by this run's upload are not read again.
  sampling.fresh = host.uploaded();
  // On a terminal the last sample stays in view on one line.
  auto& err = host.err();
  if (environment.terminal)
    sampling.on_sample = [&err](const Trend& sampled) {
      // The carriage return goes back to the start of the line, and ESC [K clears what is left, so
      // a shorter line leaves no trace of the one before.
      err << '\r' << sample_line(sampled) << "\033[K" << std::flush;
    };

  Trend sampled;
  {
    // The catcher exists only while sampling; requested() is still checked afterwards to report
    // the early end.
    platform::system::InterruptCatcher catcher;
    sampled = sample_trend(session, menu.variables, sampling);
  }
  // Ends the line that was rewritten in place.
  if (environment.terminal) err << '\n';
  if (platform::system::InterruptCatcher::requested())
    err << "sampling ended by Ctrl-C after " << sampled.times.size() << " samples\n";
  sampled.title = menu.title;
  for (const auto& why : sampled.failures) err << "tolvis: not read: " << why << '\n';

  std::ostringstream text;
  if (options.csv)
    write_csv(text, sampled);
  else
    write_svg(text, sampled);
  // An empty or "-" output means standard output, and then no summary is added, so the chart or
  // CSV stays alone on that stream.
  const bool to_standard_output = options.output.empty() || options.output == "-";
  platform::system::write_output(to_standard_output ? "-" : options.output, text.str(), host.out());
  if (!to_standard_output)
    host.out() << (options.csv ? "CSV" : "plot") << " written to " << options.output << ": " << sampled.times.size()
               << " samples of " << sampled.series.size() << " variables\n";
  // The plot shows the gaps; the exit code tells that there are some.
  return sampled.failures.empty() ? exit_ok : exit_failure;
}

}  // namespace

void add_trend_subcommand(CLI::App& app, Subcommands& table) {
  // Shared so the parsed values outlive this function and reach the callback stored in the table.
  auto options = std::make_shared<TrendOptions>();
  auto* command = app.add_subcommand(
      "trend", "sample the trend menu's variables over time and draw them as an SVG line chart (or CSV)");
  command->add_option("--seconds", options->seconds, "how long to sample")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command->add_option("--interval", options->interval, "seconds between samples")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command->add_option("-o,--output", options->output, "the file to write; standard output when none")
      ->type_name("FILE");
  command->add_flag("--csv", options->csv, "write CSV instead of SVG");
  table.add(command, [options](HostContext& host) { return trend(host, *options); });
}

}  // namespace tolvis::cli
