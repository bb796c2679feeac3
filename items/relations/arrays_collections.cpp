#include "items/relations/relations.h"

namespace items::relations {

void register_arrays(const host::Ptr<host::IDDHartComponentModel>&) {}
bool build_array(std::string_view, const host::Ptr<host::IDDItemArray>&) { return false; }

void register_collections(const host::Ptr<host::IDDHartComponentModel>&) {}
bool build_collection(std::string_view, const host::Ptr<host::IDDItemCollection>&) { return false; }

}  // namespace items::relations
