#include "items/relations/relations.h"

namespace items::relations {

void register_relations(const host::Ptr<host::IDDHartComponentModel>&, const host::Ptr<host::IDDReferenceList>&) {}
bool build_refresh_relation(std::string_view, const host::Ptr<host::IDDRefreshRelation>&) { return false; }
bool build_unit_relation(std::string_view, const host::Ptr<host::IDDUnitRelation>&) { return false; }

}  // namespace items::relations
