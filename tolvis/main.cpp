// tolvis: a command-line host of the transmitter's device description server.
#include <iostream>
#include <string>
#include <vector>

#include "platform/system/system.h"
#include "tolvis/cli/tolvis.h"

int main(int argc, char** argv) {
  using platform::system::Stream;
  const std::vector<std::string> args(argv + 1, argv + argc);
  platform::system::prepare_console();
  tolvis::cli::Environment environment;
  environment.terminal = platform::system::is_terminal(Stream::input);
  if (environment.terminal) environment.input_ready = platform::system::input_ready;
  environment.progress = platform::system::is_terminal(Stream::error);
  return tolvis::cli::run_tolvis(args, std::cin, std::cout, std::cerr, environment);
}
