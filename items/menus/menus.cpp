#include "items/menus/menus.h"

namespace items::menus {

void register_all(const host::Ptr<host::IDDHartComponentModel>&) {}

bool build(std::string_view, const host::Ptr<host::IDDKernel>&, const host::Ptr<host::IDDHartComponentModel>&,
           const host::Ptr<host::IDDMenu>&) {
  return false;
}

}  // namespace items::menus
