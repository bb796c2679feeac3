// Registration and building of the item arrays and collections.
#include "items/catalogue.h"
#include "items/relations/array_catalogue.h"
#include "items/relations/relations.h"

namespace items::relations {

namespace {

// Creates one host object per catalogue row, gives it a reference built from the row's name and
// the one kind shared by all rows, and adds it to the item table in row order. `source` names the
// host operation in any failure report.
template <class Interface, class Row>
void register_rows(std::span<const Row> rows, std::int32_t kind,
                   const host::Ptr<host::IDDHartComponentModel>& component_model, const char* source) {
  items::require(component_model, "component model", source);
  for (const auto& row : rows) {
    auto object = host::create<Interface>();
    object->SetItemRef(make_ref(row.name, kind));
    // The item table is fetched again for each row, so a missing table fails on the first row
    // before anything is added.
    items::require(component_model->ItemTable(), "item table", source)->Add(object->AsItem());
  }
}

}  // namespace

void register_arrays(const host::Ptr<host::IDDHartComponentModel>& component_model) {
  register_rows<host::IDDItemArray>(std::span<const ArrayRow>(arrays), host::kind_array, component_model, "InitArrays");
}

// A new element list every time, so that building twice leaves the same
// elements.
bool build_array(std::string_view name, const host::Ptr<host::IDDItemArray>& array) {
  // An unknown name returns false before `array` is checked, so a null array passed with an
  // unknown name is not reported.
  const auto* row = find_by_name<arrays>(name);
  if (!row) return false;
  items::require(array, "item array", "ComputeArrayAttrs");
  array->SetElements(host::create<host::IDDArrayElementList>());
  for (const auto& e : row->elements) {
    auto element = host::create<host::IDDArrayElement>();
    // Each element keeps the row's own index and item kind. For example, element 5 of
    // variable_array_val refers to the variable bias_pressure.
    element->SetElementIndex(e.index);
    element->SetItemRef(make_ref(e.item, e.kind));
    element->SetDescription(e.description.joined());
    element->SetHelp(e.help.joined());
    // The list is read back from the array for each element, so it must be the one set just above.
    items::require(array->Elements(), "element list", "ComputeArrayAttrs")->Add(element, 0, 0);
  }
  return true;
}

void register_collections(const host::Ptr<host::IDDHartComponentModel>& component_model) {
  register_rows<host::IDDItemCollection>(std::span<const CollectionRow>(collections), host::kind_collection,
                                         component_model, "InitCollections");
}

bool build_collection(std::string_view name, const host::Ptr<host::IDDItemCollection>& collection) {
  const auto* row = find_by_name<collections>(name);
  if (!row) return false;
  items::require(collection, "collection", "ComputeCollectionAttrs");
  // A collection with an empty label, such as DTMData, leaves the object's label as it was.
  if (!row->label.empty()) collection->SetLabel(row->label.joined());
  collection->SetMembers(host::create<host::IDDMemberList>());
  for (const auto& m : row->members) {
    auto member = host::create<host::IDDMember>();
    // Every member refers to a variable under the row's member name and gets an empty help text.
    // For example, RANGE_UNITS points at pressure_unit.
    member->SetName(std::string(m.name));
    member->SetItemRef(make_ref(m.variable, host::kind_variable));
    member->SetDescription(m.description.joined());
    member->SetHelp("");
    items::require(collection->Members(), "member list", "ComputeCollectionAttrs")->Add(member);
  }
  return true;
}

}  // namespace items::relations
