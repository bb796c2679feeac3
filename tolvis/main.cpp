// tolvis: a command-line host of the transmitter's device description server.
#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tolvis/cli/tolvis.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tolvis::cli::Environment environment;
  environment.terminal = isatty(STDIN_FILENO) != 0;
  if (environment.terminal)
    environment.input_ready = [](std::chrono::milliseconds timeout) {
      // What std::cin holds already is ready too.
      if (std::cin.rdbuf()->in_avail() > 0) return true;
      pollfd in{STDIN_FILENO, POLLIN, 0};
      return ::poll(&in, 1, static_cast<int>(timeout.count())) > 0;
    };
  environment.progress = isatty(STDERR_FILENO) != 0;
  return tolvis::cli::run_tolvis(args, std::cin, std::cout, std::cerr, environment);
}
