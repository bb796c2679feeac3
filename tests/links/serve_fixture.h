// The program in-process for the link tests: one run of tolvis with its
// outputs, and `tolvis serve` on a free port until the test ends it.
#pragma once

#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tolvis_run.h"
#include "tests/links/link_fixture.h"
#include "tolvis/cli/tolvis.h"

namespace links_test {

using test_support::Outcome;
using test_support::tolvis_run;

// `tolvis serve` in-process on a free port, ended as Ctrl-C ends it.
class Serving {
 public:
  explicit Serving(std::vector<std::string> args) {
    std::promise<std::pair<std::uint16_t, std::function<void()>>> up;
    environment_.device = device;
    environment_.serving = [&up](std::uint16_t bound, std::function<void()> stop) {
      up.set_value({bound, std::move(stop)});
    };
    auto started = up.get_future();
    done_ = std::async(std::launch::async, [this, args] { return tolvis_run(args, environment_); });
    if (started.wait_for(10s) != std::future_status::ready) throw std::runtime_error("serve did not start");
    std::tie(port, stop_) = started.get();
  }
  Outcome end() {
    stop_();
    return done_.get();
  }
  ~Serving() {
    if (done_.valid()) end();
  }

  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  std::uint16_t port = 0;

 private:
  tolvis::cli::Environment environment_;
  std::function<void()> stop_;
  std::future<Outcome> done_;
};

}  // namespace links_test
