// Refresh and unit relations, item arrays and collections.
#pragma once

#include <string_view>

#include "host/host.h"

namespace items::relations {

// Relations: each reference goes to `relation_list`, each relation to the
// component model's item table.
void register_relations(const host::Ptr<host::IDDHartComponentModel>& component_model,
                        const host::Ptr<host::IDDReferenceList>& relation_list);
bool build_refresh_relation(std::string_view name, const host::Ptr<host::IDDRefreshRelation>& relation);
bool build_unit_relation(std::string_view name, const host::Ptr<host::IDDUnitRelation>& relation);

void register_arrays(const host::Ptr<host::IDDHartComponentModel>& component_model);
bool build_array(std::string_view name, const host::Ptr<host::IDDItemArray>& array);

void register_collections(const host::Ptr<host::IDDHartComponentModel>& component_model);
bool build_collection(std::string_view name, const host::Ptr<host::IDDItemCollection>& collection);

}  // namespace items::relations
