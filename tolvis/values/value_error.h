// A value that cannot be what it was asked to be: text that is no value of
// the variable's type, a unit code without a conversion. The message says
// what is wrong and the limit it broke; the caller adds the variable's name.
#pragma once

#include <stdexcept>

namespace tolvis::values {

class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolvis::values
