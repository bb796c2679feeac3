#include "platform/hart/model.h"

#include "host/create.h"
#include "platform/hart/relations.h"
#include "platform/hart/variables.h"

namespace platform::hart {

host::Ptr<host::IDDMethodRuntime> ComponentModel::MethodRuntime(host::Ptr<host::Unknown> obj,
                                                               const std::string& name) {
  note("MethodRuntime", obj, name);
  if (!runtime_factory)
    throw host::Error(host::E_UNEXPECTED, "ComponentModel.MethodRuntime", "no method runtime for " + name);
  return runtime_factory(std::move(obj), name);
}

namespace {

ItemObject* item_object(const host::Ptr<host::IDDItem>& item) { return dynamic_cast<ItemObject*>(item.get()); }

// The generic item behind any typed item object of this library.
host::Ptr<host::IDDItem> generic_of(const host::Ptr<host::Unknown>& typed) {
  auto object = std::dynamic_pointer_cast<ItemObject>(typed);
  return object;
}

// The item under one of its typed interfaces, without going through the
// recorded operations.
template <class I>
host::Ptr<I> typed(ItemObject& item) {
  return std::dynamic_pointer_cast<I>(item.shared_from_this());
}

}  // namespace

void Kernel::compute(ItemObject& item) {
  const std::string name = item.name();
  auto model = component_model_;
  auto self_kernel = std::static_pointer_cast<Kernel>(shared_from_this());
  switch (item.kind()) {
    case host::kind_variable: {
      auto obj = typed<host::IDDVariable>(item);
      model_->ComputeVarAttrs(self_kernel, model, name, obj);
      break;
    }
    case host::kind_command: {
      auto obj = typed<host::IDDHartCommand>(item);
      model_->ComputeCmdAttrs(self_kernel, model, name, obj);
      break;
    }
    case host::kind_menu: {
      auto obj = typed<host::IDDMenu>(item);
      model_->ComputeMenuAttrs(self_kernel, model, name, obj);
      break;
    }
    case host::kind_method: {
      auto obj = typed<host::IDDMethod>(item);
      model_->ComputeMethodAttrs(self_kernel, model, name, obj);
      break;
    }
    case host::kind_refresh_relation: {
      auto obj = typed<host::IDDRefreshRelation>(item);
      model_->ComputeRefreshSpecifier(self_kernel, model, name, obj);
      break;
    }
    case host::kind_unit_relation: {
      auto obj = typed<host::IDDUnitRelation>(item);
      model_->ComputeUnitSpecifier(self_kernel, model, name, obj);
      break;
    }
    case host::kind_array: {
      auto obj = typed<host::IDDItemArray>(item);
      model_->ComputeArrayAttrs(self_kernel, model, name, obj);
      break;
    }
    case host::kind_collection: {
      auto obj = typed<host::IDDItemCollection>(item);
      model_->ComputeCollectionAttrs(self_kernel, model, name, obj);
      break;
    }
    default: break;
  }
}

host::Ptr<host::IDDItem> Kernel::ensure_built(const host::Ptr<host::IDDItem>& item) {
  auto* object = item_object(item);
  if (object && !object->built && model_) {
    // Marked first: an item whose builder looks itself up must not recurse.
    object->built = true;
    compute(*object);
  }
  return item;
}

void Kernel::rebuild(const host::Ptr<host::IDDItem>& item) {
  if (auto* object = item_object(item)) {
    object->built = false;
    ensure_built(item);
  }
}

host::Ptr<host::IDDItem> Kernel::find_built(const std::string& name, std::int32_t kind) {
  auto item = component_model_->item_table->find(name, kind);
  return item ? ensure_built(item) : nullptr;
}

host::Ptr<host::IDDItem> Kernel::lookup(const host::Ptr<host::IDDItemRef>& ref, std::int32_t kind) {
  if (!ref) return nullptr;
  auto* r = dynamic_cast<const ItemRef*>(ref.get());
  const std::string name = r ? r->name : ref->Name();
  return find_built(name, kind);
}

host::Ptr<host::IDDVariable> Kernel::LookupVariable(host::Ptr<host::IDDItemRef> ref) {
  note("LookupVariable", ref);
  auto item = lookup(ref, host::kind_variable);
  return item ? std::dynamic_pointer_cast<host::IDDVariable>(item) : nullptr;
}

host::Ptr<host::IDDItemArray> Kernel::LookupArray(host::Ptr<host::IDDItemRef> ref) {
  note("LookupArray", ref);
  auto item = lookup(ref, host::kind_array);
  return item ? std::dynamic_pointer_cast<host::IDDItemArray>(item) : nullptr;
}

host::Ptr<host::IDDItemCollection> Kernel::LookupCollection(host::Ptr<host::IDDItemRef> ref) {
  note("LookupCollection", ref);
  auto item = lookup(ref, host::kind_collection);
  return item ? std::dynamic_pointer_cast<host::IDDItemCollection>(item) : nullptr;
}

host::Ptr<host::IDDMethod> Kernel::LookupMethod(host::Ptr<host::IDDItemRef> ref) {
  note("LookupMethod", ref);
  auto item = lookup(ref, host::kind_method);
  return item ? std::dynamic_pointer_cast<host::IDDMethod>(item) : nullptr;
}

host::Ptr<host::IDDItem> Kernel::ArrayElement(host::Ptr<host::IDDItemArray> array, const host::Value& index) {
  note("ArrayElement", array, index);
  if (!array || !index.is_integer()) return nullptr;
  ensure_built(generic_of(array));
  auto* object = dynamic_cast<ItemArray*>(array.get());
  if (!object || !object->elements) return nullptr;
  auto* elements = dynamic_cast<ArrayElementList*>(object->elements.get());
  if (!elements) return nullptr;
  const auto wanted = index.to_integer();
  for (const auto& element : elements->items) {
    auto* e = dynamic_cast<hart::ArrayElement*>(element.get());
    if (!e || e->index != wanted || !e->ref) continue;
    auto* r = dynamic_cast<const ItemRef*>(e->ref.get());
    return r ? find_built(r->name, r->kind) : nullptr;
  }
  return nullptr;
}

host::Ptr<host::IDDItem> Kernel::CollectionMember(host::Ptr<host::IDDItemCollection> collection,
                                                  const host::Value& member_name) {
  note("CollectionMember", collection, member_name);
  if (!collection || member_name.type() != host::ValueType::text) return nullptr;
  ensure_built(generic_of(collection));
  auto* object = dynamic_cast<ItemCollection*>(collection.get());
  if (!object || !object->members) return nullptr;
  auto* members = dynamic_cast<MemberList*>(object->members.get());
  if (!members) return nullptr;
  for (const auto& member : members->items) {
    auto* m = dynamic_cast<Member*>(member.get());
    if (!m || m->name != member_name.as_text() || !m->ref) continue;
    auto* r = dynamic_cast<const ItemRef*>(m->ref.get());
    return r ? find_built(r->name, r->kind) : nullptr;
  }
  return nullptr;
}

Model make_model(host::Ptr<host::IDDDataModel> data_model) {
  Model model;
  model.component_model = std::make_shared<ComponentModel>();
  model.kernel = std::make_shared<Kernel>(std::move(data_model), model.component_model);
  model.command_list = host::create<host::IDDReferenceList>();
  model.relation_list = host::create<host::IDDReferenceList>();
  return model;
}

void init_all(const host::Ptr<host::IDDDataModel>& data_model, const Model& model) {
  const auto& cm = model.component_model;
  data_model->InitVariables(cm, model.command_list, model.relation_list);
  data_model->InitCommands(cm, model.command_list, model.relation_list);
  data_model->InitMenus(cm, model.command_list, model.relation_list);
  data_model->InitEditDisplays(cm, model.command_list, model.relation_list);
  data_model->InitMethods(cm, model.command_list, model.relation_list);
  data_model->InitRelations(cm, model.command_list, model.relation_list);
  data_model->InitArrays(cm, model.command_list, model.relation_list);
  data_model->InitCollections(cm, model.command_list, model.relation_list);
}

}  // namespace platform::hart
