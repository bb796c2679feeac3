#include "methods/methods.h"

namespace methods {

void register_all(const host::Ptr<host::IDDHartComponentModel>&) {}

bool build(std::string_view, const host::Ptr<host::IDDMethod>&) { return false; }

bool execute(std::string_view, const host::Ptr<host::IDDKernel>&, const host::Ptr<host::IDDHartComponentModel>&,
             const host::Ptr<host::Unknown>&, host::Bool16) {
  return false;
}

}  // namespace methods
