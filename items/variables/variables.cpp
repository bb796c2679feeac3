#include "items/variables/variables.h"

namespace items::variables {

void register_all(const host::Ptr<host::IDDHartComponentModel>&) {}

bool build(std::string_view, const host::Ptr<host::IDDKernel>&, const host::Ptr<host::IDDHartComponentModel>&,
           const host::Ptr<host::IDDVariable>&) {
  return false;
}

}  // namespace items::variables
