// One run of the program in-process, as a test runs it: its exit code and
// what it wrote to standard output and standard error.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tolvis/cli/tolvis.h"

namespace test_support {

struct Outcome {
  int code = -1;
  std::string out, err;
};

inline Outcome tolvis_run(const std::vector<std::string>& args, const tolvis::cli::Environment& environment = {}) {
  std::istringstream in;
  std::ostringstream out, err;
  Outcome o;
  o.code = tolvis::cli::run_tolvis(args, in, out, err, environment);
  o.out = out.str();
  o.err = err.str();
  return o;
}

}  // namespace test_support
