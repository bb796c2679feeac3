// Registration and building of the refresh and unit relations.
#include "items/relations/relations.h"

#include <span>
#include <string>

#include "items/catalogue.h"
#include "items/relations/relation_catalogue.h"

namespace items::relations {

namespace {

using host::Ptr;

// The failures of this builder name it as their source.
constexpr std::string_view operation = "relations";

// The relation of that name and kind, or null.
const Relation* find(std::string_view name, host::ItemKind kind) {
  // A name that exists under the other kind also gives null, so build_refresh_relation for
  // "measured_parameter_relation" returns false.
  const Relation* row = find_by_name<relation_catalogue>(name);
  return row && row->kind == kind ? row : nullptr;
}

// Each member travels as a new reference of kind variable.
template <class Owner, std::size_t N>
void add_members(Owner& owner, Ptr<host::IDDRelationItemList> (Owner::*list)() const,
                 const std::array<std::string_view, N>& members) {
  // names() stops at the first empty slot. For example, bias_refresh adds two dependents and one
  // trigger.
  for (std::string_view name : names(members)) {
    auto ref = make_ref(name, host::kind_variable);
    // The list is fetched through the owner for each member, so a list must already be set on the
    // owner. The build functions set a fresh one just before each call.
    require((owner.*list)(), "the relation's member list", operation)->Add(ref);
  }
}

template <class Object>
Ptr<host::IDDItem> registered(const Relation& row, const Ptr<host::IDDReferenceList>& relation_list) {
  // Creates the host relation of type Object. Its item view is what the caller puts in the item
  // table.
  auto relation = host::create<Object>();
  auto ref = make_ref(row.name, row.kind);
  relation_list->Add(ref);
  // The very reference that went to the relation list.
  relation->SetItemRef(ref, 0, 0);
  return relation->AsItem();
}

}  // namespace

void register_relations(const Ptr<host::IDDHartComponentModel>& component_model,
                        const Ptr<host::IDDReferenceList>& relation_list) {
  // Both arguments are checked before the loop, so a null one fails before any relation is
  // registered.
  require(component_model, "ComponentModel", operation);
  require(relation_list, "RelationList", operation);
  for (const Relation& row : relation_catalogue) {
    // Any kind other than kind_unit_relation is built as a refresh relation.
    auto item = row.kind == host::kind_unit_relation ? registered<host::IDDUnitRelation>(row, relation_list)
                                                     : registered<host::IDDRefreshRelation>(row, relation_list);
    require(component_model->ItemTable(), "ItemTable", operation)->Add(item);
  }
}

bool build_refresh_relation(std::string_view name, const Ptr<host::IDDRefreshRelation>& relation) {
  const Relation* row = find(name, host::kind_refresh_relation);
  // Returns false for an unknown name or a wrong kind before `relation` is checked.
  if (!row) return false;
  auto& obj = *require(relation, "Obj", operation);
  // Fresh lists replace the old ones, so building the same relation twice does not double its
  // dependents or triggers.
  obj.SetDependents(host::create<host::IDDRelationItemList>());
  add_members(obj, &host::IDDRefreshRelation::Dependents, row->dependents);
  obj.SetTriggers(host::create<host::IDDRelationItemList>());
  add_members(obj, &host::IDDRefreshRelation::Triggers, row->triggers);
  return true;
}

bool build_unit_relation(std::string_view name, const Ptr<host::IDDUnitRelation>& relation) {
  const Relation* row = find(name, host::kind_unit_relation);
  if (!row) return false;
  auto& obj = *require(relation, "Obj", operation);
  // For measured_parameter_relation the unit item is pressure_unit_edit and ten dependents follow.
  // A unit relation sends no triggers.
  obj.SetUnitItem(make_ref(row->unit, host::kind_variable));
  obj.SetDependents(host::create<host::IDDRelationItemList>());
  add_members(obj, &host::IDDUnitRelation::Dependents, row->dependents);
  return true;
}

}  // namespace items::relations
