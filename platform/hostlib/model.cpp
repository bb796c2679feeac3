#include "platform/hostlib/model.h"

#include <algorithm>

#include "host/create.h"
#include "platform/hostlib/commands.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace platform::hostlib {

host::Ptr<host::IDDMethodRuntime> ComponentModel::MethodRuntime(host::Ptr<host::Unknown> obj, const std::string& name) {
  note("MethodRuntime", obj, name);
  if (!runtime_factory)
    throw host::Error(host::E_UNEXPECTED, "ComponentModel.MethodRuntime", "no method runtime for " + name);
  return runtime_factory(std::move(obj), name);
}

namespace {

// The generic item behind an item object of this library: its typed
// interfaces are direct bases of the concrete classes.
template <class Concrete, class Typed>
host::Ptr<host::IDDItem> generic_of(const host::Ptr<Typed>& typed) {
  return exact_pointer_cast<Concrete>(typed);
}

// The item under the typed interface of its class, without going through
// the recorded operations; null for an item of another class.
template <class Concrete>
host::Ptr<Concrete> typed(const host::Ptr<host::IDDItem>& item) {
  return exact_pointer_cast<Concrete>(item);
}

// The kernel as the server meets it during a build afresh: each operation
// goes on to the kernel, and the variables looked up are noted.
class WatchingKernel final : public host::IDDKernel {
 public:
  explicit WatchingKernel(std::shared_ptr<Kernel> kernel) : kernel_(std::move(kernel)) {}
  host::Ptr<host::IDDVariable> LookupVariable(host::Ptr<host::IDDItemRef> ref) override {
    note(ref, looked_up);
    return kernel_->LookupVariable(std::move(ref));
  }
  host::Ptr<host::IDDItemArray> LookupArray(host::Ptr<host::IDDItemRef> ref) override {
    note(ref, arrays);
    return kernel_->LookupArray(std::move(ref));
  }
  host::Ptr<host::IDDItemCollection> LookupCollection(host::Ptr<host::IDDItemRef> ref) override {
    return kernel_->LookupCollection(std::move(ref));
  }
  host::Ptr<host::IDDMethod> LookupMethod(host::Ptr<host::IDDItemRef> ref) override {
    return kernel_->LookupMethod(std::move(ref));
  }
  host::Ptr<host::IDDItem> ArrayElement(host::Ptr<host::IDDItemArray> array, const host::Value& index) override {
    return kernel_->ArrayElement(std::move(array), index);
  }
  host::Ptr<host::IDDItem> CollectionMember(host::Ptr<host::IDDItemCollection> collection,
                                            const host::Value& member_name) override {
    return kernel_->CollectionMember(std::move(collection), member_name);
  }

  std::vector<std::string> looked_up, arrays;

 private:
  static void note(const host::Ptr<host::IDDItemRef>& ref, std::vector<std::string>& names) {
    if (!ref) return;
    auto name = ref->Name();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }

  std::shared_ptr<Kernel> kernel_;
};

}  // namespace

void Kernel::compute(ItemObject& object) {
  // The name as the reference holds it, without a copy where it can.
  const auto* r = item_ref(object.ref.get());
  const std::string copied = r ? std::string() : object.name();
  const std::string& name = r ? r->name.str() : copied;
  auto model = component_model_;
  auto self_kernel = shared_from_this();
  const host::Ptr<host::IDDItem> item = object.shared_from_this();
  switch (object.kind()) {
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section)                  \
  case host::Kind: {                                                               \
    host::Ptr<host::Interface> obj = typed<Class>(item);                           \
    if (obj) model_->Compute(std::move(self_kernel), std::move(model), name, obj); \
    break;                                                                         \
  }
#include "host/interfaces.def"
    default: break;
  }
}

Kernel::FreshBuild Kernel::build_afresh(const std::string& name, std::int32_t kind) {
  FreshBuild fresh;
  if (!model_) return fresh;
  const auto watching = std::make_shared<WatchingKernel>(shared_from_this());
  switch (kind) {
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section) \
  case host::Kind: {                                              \
    auto obj = host::create<host::Interface>();                   \
    model_->Compute(watching, component_model_, name, obj);       \
    fresh.item = generic_of<Class>(obj);                          \
    break;                                                        \
  }
#include "host/interfaces.def"
    default: break;
  }
  fresh.looked_up = std::move(watching->looked_up);
  fresh.arrays = std::move(watching->arrays);
  return fresh;
}

void Kernel::execute_method_body(const std::string& name, host::Ptr<host::Unknown>& obj, host::Bool16& in_abort) {
  if (!model_) throw host::Error(host::E_UNEXPECTED, "Kernel.execute_method_body", "no data model");
  model_->ExecuteMethodBody(shared_from_this(), component_model_, name, obj, in_abort);
}

host::Ptr<host::IDDItem> Kernel::ensure_built(const host::Ptr<host::IDDItem>& item) {
  auto* object = item_object(item.get());
  if (object && !object->built && model_) {
    // Marked first: an item whose builder looks itself up must not recurse.
    // A builder that fails leaves the item unbuilt, to be built again on the
    // next look-up rather than taken as built with half its attributes.
    object->built = true;
    try {
      compute(*object);
    } catch (...) {
      object->built = false;
      throw;
    }
    settle(*object);
  }
  return item;
}

void Kernel::rebuild(const host::Ptr<host::IDDItem>& item) {
  if (auto* object = item_object(item.get())) {
    // A variable's builder fills the type descriptor it finds: a new one, or
    // its enumeration entries and limits would be there twice.
    if (auto* variable = dynamic_cast<Variable*>(object)) variable->type_spec = std::make_shared<TypeSpec>();
    object->built = false;
    ensure_built(item);
  }
}

host::Ptr<host::IDDItem> Kernel::find_built(const std::string& name, std::int32_t kind) {
  auto item = component_model_->item_table->find(name, kind);
  return item ? ensure_built(item) : nullptr;
}

host::Ptr<host::IDDItem> Kernel::find_built(const Text& name, std::int32_t kind) {
  auto item = component_model_->item_table->find(name, kind);
  return item ? ensure_built(item) : nullptr;
}

host::Ptr<host::IDDItem> Kernel::lookup(const host::Ptr<host::IDDItemRef>& ref, std::int32_t kind) {
  if (!ref) return nullptr;
  if (const auto* r = item_ref(ref.get())) return find_built(r->name, kind);
  return find_built(ref->Name(), kind);
}

host::Ptr<host::IDDVariable> Kernel::LookupVariable(host::Ptr<host::IDDItemRef> ref) {
  note("LookupVariable", ref);
  auto item = lookup(ref, host::kind_variable);
  return typed<Variable>(item);
}

host::Ptr<host::IDDItemArray> Kernel::LookupArray(host::Ptr<host::IDDItemRef> ref) {
  note("LookupArray", ref);
  auto item = lookup(ref, host::kind_array);
  return typed<ItemArray>(item);
}

host::Ptr<host::IDDItemCollection> Kernel::LookupCollection(host::Ptr<host::IDDItemRef> ref) {
  note("LookupCollection", ref);
  auto item = lookup(ref, host::kind_collection);
  return typed<ItemCollection>(item);
}

host::Ptr<host::IDDMethod> Kernel::LookupMethod(host::Ptr<host::IDDItemRef> ref) {
  note("LookupMethod", ref);
  auto item = lookup(ref, host::kind_method);
  return typed<Method>(item);
}

host::Ptr<host::IDDItem> Kernel::ArrayElement(host::Ptr<host::IDDItemArray> array, const host::Value& index) {
  note("ArrayElement", array, index);
  if (!array || !index.is_integer()) return nullptr;
  ensure_built(generic_of<ItemArray>(array));
  auto* object = exact_cast<ItemArray>(array.get());
  if (!object || !object->elements) return nullptr;
  auto* elements = exact_cast<ArrayElementList>(object->elements.get());
  if (!elements) return nullptr;
  const auto wanted = index.to_integer();
  const std::type_info& element_class = typeid(hostlib::ArrayElement);
  for (const auto& element : elements->items) {
    // This library's elements carry its own type information: found by
    // address first, as item_object() does.
    auto* e = element && &typeid(*element) == &element_class ? static_cast<hostlib::ArrayElement*>(element.get())
                                                             : exact_cast<hostlib::ArrayElement>(element.get());
    if (!e || e->index != wanted || !e->ref) continue;
    auto* r = item_ref(e->ref.get());
    return r ? find_built(r->name, r->kind) : nullptr;
  }
  return nullptr;
}

host::Ptr<host::IDDItem> Kernel::CollectionMember(host::Ptr<host::IDDItemCollection> collection,
                                                  const host::Value& member_name) {
  note("CollectionMember", collection, member_name);
  if (!collection || member_name.type() != host::ValueType::text) return nullptr;
  ensure_built(generic_of<ItemCollection>(collection));
  auto* object = exact_cast<ItemCollection>(collection.get());
  if (!object || !object->members) return nullptr;
  auto* members = exact_cast<MemberList>(object->members.get());
  if (!members) return nullptr;
  for (const auto& member : members->items) {
    auto* m = exact_cast<Member>(member.get());
    if (!m || m->name != member_name.as_text() || !m->ref) continue;
    auto* r = item_ref(m->ref.get());
    return r ? find_built(r->name, r->kind) : nullptr;
  }
  return nullptr;
}

void settle(ItemObject& item) {
  // By kind first: type information of different classes compares by name.
  const auto kind = item.kind();
  if (kind != host::kind_variable && kind != host::kind_command && kind != host::kind_menu) return;
  if (auto* variable = kind == host::kind_variable ? exact_cast<Variable>(&item) : nullptr) {
    if (auto* type_desc = exact_cast<TypeSpec>(variable->type_spec.get())) type_desc->enum_values.seal();
  } else if (auto* command = kind == host::kind_command ? exact_cast<Command>(&item) : nullptr) {
    if (auto* codes = exact_cast<ResponseCodeList>(command->response_codes.get())) codes->codes.seal();
    if (command->transactions)
      for (const auto& t : command->transactions->items)
        if (auto* transaction = exact_cast<Transaction>(t.get())) {
          if (auto* request = exact_cast<DataItemList>(transaction->request.get())) request->entries.seal();
          if (auto* reply = exact_cast<DataItemList>(transaction->reply.get())) reply->entries.seal();
        }
  } else if (auto* menu = kind == host::kind_menu ? exact_cast<Menu>(&item) : nullptr) {
    if (auto* entries = exact_cast<MenuItemList>(menu->items.get())) entries->entries.seal();
  }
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
  using Init = void (host::IDDDataModel::*)(host::Ptr<host::IDDHartComponentModel>, host::Ptr<host::IDDReferenceList>,
                                            host::Ptr<host::IDDReferenceList>);
  static const Init in_order[] = {
#define HOST_KIND(Kind, Code, InitOperation) &host::IDDDataModel::InitOperation,
#include "host/interfaces.def"
  };
  // Kinds that one operation registers together sit in adjacent rows.
  Init previous = nullptr;
  for (const Init init : in_order) {
    if (init == previous) continue;
    previous = init;
    (*data_model.*init)(model.component_model, model.command_list, model.relation_list);
  }
}

}  // namespace platform::hostlib
