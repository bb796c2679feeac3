#include "items/commands/commands.h"

namespace items::commands {

void register_all(const host::Ptr<host::IDDHartComponentModel>&, const host::Ptr<host::IDDReferenceList>&) {}

bool build(std::string_view, const host::Ptr<host::IDDKernel>&, const host::Ptr<host::IDDHartComponentModel>&,
           const host::Ptr<host::IDDHartCommand>&) {
  return false;
}

}  // namespace items::commands
