#include "bench/full_model.h"

#include <stdexcept>
#include <type_traits>
#include <string>
#include <typeinfo>

#include "platform/hostlib/commands.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace bench {

namespace hostlib = platform::hostlib;
using host::Ptr;

namespace {

bool is_unit_parameter_command(const std::string& name) {
  return name == "read_unit_parameter" || name == "write_unit_parameter";
}

// The built object under its own class, found as the host library finds its
// objects (an exact-class test, no dynamic_cast): reading the model costs the
// floor no more than it costs the host library.
template <class T, class P>
const T& state(const P& p) {
  const auto* object = hostlib::exact_cast<const T>(p.get());
  if (!object)
    throw std::logic_error(std::string("the floor copies only host-library objects: not a ") + typeid(T).name());
  return *object;
}

Ptr<host::IDDItemRef> copy_ref(const Ptr<host::IDDItemRef>& ref) {
  if (!ref) return nullptr;
  const auto& r = state<hostlib::ItemRef>(ref);
  auto out = host::create<host::IDDItemRef>();
  out->Assign(r.name, r.kind);
  return out;
}

// A reference as a shared list keeps it: a name and a kind, or none.
Ptr<host::IDDItemRef> copy_ref(bool has_ref, const hostlib::Text& name, std::int32_t kind) {
  if (!has_ref) return nullptr;
  auto out = host::create<host::IDDItemRef>();
  out->Assign(name, kind);
  return out;
}

template <class List, class Interface>
Ptr<Interface> copy_refs(const Ptr<Interface>& list) {
  auto out = host::create<Interface>();
  if (list)
    for (const auto& r : state<List>(list).items) out->Add(copy_ref(r));
  return out;
}

// The stored properties of Interface that hold values (host/properties.def),
// from `from` (a host-library object, or the data of a shared entry, whose
// fields are named alike) to `to`: every value a property has, every
// optional one that was set. Properties that hold objects (lists,
// references) need objects of their own and are copied by hand below.
template <class Interface, class From>
void copy_values(const From& from, Interface& to) {
#define HOST_PROPERTY(I, Getter, Setter, Type, Member, Initial, Key)                     \
  if constexpr (std::is_same_v<Interface, host::I> && !hostlib::holds_object<Type>) \
    to.Setter(from.Member);
#define HOST_OPTIONAL_PROPERTY(I, Getter, Setter, Type, Member, Unset, Key) \
  if constexpr (std::is_same_v<Interface, host::I>)                         \
    if (from.Member) to.Setter(*from.Member);
#include "host/properties.def"
}

void copy_flags(const hostlib::Flags& flags, host::IDDFlagSet& out) {
  for (std::size_t i = 0; i < flags.size(); ++i) out.SetFlag(static_cast<std::int32_t>(i), flags[i]);
}

// As the server does: a FLOAT gets a descriptor of its own, every other type
// is set on the one that the variable has from creation.
void copy_type(const Ptr<host::IDDTypeSpec>& type_desc, host::IDDVariable& variable) {
  const auto& t = state<hostlib::TypeSpec>(type_desc);
  Ptr<host::IDDTypeSpec> out;
  if (t.type_code == host::type_float) {
    out = host::create<host::IDDTypeSpec>();
    variable.SetTypeSpec(out);
  } else {
    out = variable.TypeSpec();
  }
  copy_values(t, *out);
  if (t.min_values)
    for (const auto& [i, v] : t.min_values->entries) out->AddMinValue(i, v);
  if (t.max_values)
    for (const auto& [i, v] : t.max_values->entries) out->AddMaxValue(i, v);
  for (std::size_t i = 0; i < t.enum_values.size(); ++i) {
    const auto e = t.enum_values.data_at(i);
    auto copy = host::create<host::IDDEnumValue>();
    copy_values(e, *copy);
    out->AddEnumValue(e.key, copy);
  }
  for (const auto& [bit, entry] : t.bit_enum_values) {
    const auto& e = state<hostlib::BitEnumValue>(entry);
    auto copy = host::create<host::IDDBitEnumValue>();
    copy_values(e, *copy);
    copy->SetActions(nullptr);
    copy->SetClass(nullptr);
    if (e.status_class) {
      const auto& s = state<hostlib::StatusClass>(e.status_class);
      auto status = host::create<host::IDDStatusClass>();
      for (std::size_t i = 0; i < s.flags.size(); ++i)
        if (s.flags[i]) status->SetFlag(static_cast<std::int32_t>(i), true);
      auto outputs = host::create<host::IDDOutputClassList>();
      if (s.output_classes)
        for (const auto& oc : state<hostlib::OutputClassList>(s.output_classes).items) {
          const auto& o = state<hostlib::OutputClass>(oc);
          auto c = host::create<host::IDDOutputClass>();
          copy_values(o, *c);
          c->SetFlag(0, o.flags[0]);
          c->SetFlag(1, o.flags[1]);
          outputs->Add(c);
        }
      status->SetOutputClasses(outputs);
      copy->SetStatusClass(status);
    } else {
      copy->SetStatusClass(nullptr);
    }
    out->AddBitEnumValue(bit, copy);
  }
  if (t.index_values) {
    auto values = host::create<host::IDDIndexValueList>();
    for (const auto& v : state<hostlib::IndexValueList>(t.index_values).values) values->Add(v);
    out->SetIndexValues(values);
  }
}

Ptr<host::IDDDataItemList> copy_items(const Ptr<host::IDDDataItemList>& list) {
  auto out = host::create<host::IDDDataItemList>();
  const auto& entries = state<hostlib::DataItemList>(list).entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto d = entries.data_at(i);
    // By hand: which properties a data item has depends on its type.
    auto copy = host::create<host::IDDDataItem>();
    copy->SetItemType(d.item_type);
    if (d.item_type == host::data_item_constant) {
      copy->SetConstant(d.constant);
    } else {
      copy->SetItemRef(copy_ref(d.has_ref, d.name, d.kind));
      copy->SetMask(d.mask);
      if (d.info) copy->SetInfoFlag(true);
      if (d.index) copy->SetIndexFlag(true);
    }
    out->Add(copy, 0, 0);
  }
  return out;
}

Ptr<host::IDDHartCommand> copy_command(const hostlib::Command& c) {
  auto out = host::create<host::IDDHartCommand>();
  out->SetItemRef(copy_ref(c.ref), 0, 0);
  copy_values(c, *out);
  for (const auto& t : c.transactions->items) {
    const auto& tr = state<hostlib::Transaction>(t);
    auto copy = host::create<host::IDDTransaction>();
    copy_values(tr, *copy);
    copy->SetRequest(copy_items(tr.request));
    copy->SetReply(copy_items(tr.reply));
    out->Transactions()->Add(copy);
  }
  auto codes = host::create<host::IDDResponseCodeList>();
  const auto& built_codes = state<hostlib::ResponseCodeList>(c.response_codes).codes;
  for (std::size_t i = 0; i < built_codes.size(); ++i) {
    const auto r = built_codes.data_at(i);
    auto copy = host::create<host::IDDResponseCode>();
    copy_values(r, *copy);
    codes->Add(copy);
  }
  out->SetResponseCodes(codes);
  return out;
}

Ptr<host::IDDItem> copy_item(hostlib::Variable& v, const platform::hostlib::Model&) {
  auto out = host::create<host::IDDVariable>();
  out->SetItemRef(copy_ref(v.ref));
  copy_values(v, *out);
  copy_flags(v.item_class->flags, *out->Class());
  if (v.handling_set) {
    out->SetHandling(0, v.handling->flags[0]);
    out->SetHandling(1, v.handling->flags[1]);
  }
  copy_type(v.type_spec, *out);
  if (v.post_edit_actions) out->SetPostEditActions(copy_refs<hostlib::ReferenceList>(v.post_edit_actions), 1, 0);
  return out->AsItem();
}

Ptr<host::IDDItem> copy_item(hostlib::Command& c, const platform::hostlib::Model& into) {
  into.command_list->Add(copy_ref(c.ref));
  return copy_command(c)->AsItem();
}

Ptr<host::IDDItem> copy_item(hostlib::Menu& m, const platform::hostlib::Model&) {
  auto out = host::create<host::IDDMenu>();
  out->SetItemRef(copy_ref(m.ref));
  copy_values(m, *out);
  auto items = host::create<host::IDDMenuItemList>();
  const auto& entries = state<hostlib::MenuItemList>(m.items).entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto e = entries.data_at(i);
    auto copy = host::create<host::IDDMenuItem>();
    if (e.ref_set) copy->SetItemRef(copy_ref(e.has_ref, e.name, e.kind));
    for (auto q : e.qualifiers) copy->SetQualifier(q, true);
    items->Add(copy, 0, 0);
  }
  out->SetItems(items);
  return out->AsItem();
}

Ptr<host::IDDItem> copy_item(hostlib::Method& m, const platform::hostlib::Model&) {
  auto out = host::create<host::IDDMethod>();
  out->SetItemRef(copy_ref(m.ref));
  copy_values(m, *out);
  if (m.class_read) {
    auto flags = out->Class();
    for (std::size_t i = 0; i < m.method_class->flags.size(); ++i)
      flags->SetFlag(static_cast<std::int32_t>(i), m.method_class->flags[i]);
  }
  return out->AsItem();
}

Ptr<host::IDDItem> copy_item(hostlib::RefreshRelation& r, const platform::hostlib::Model& into) {
  into.relation_list->Add(copy_ref(r.ref));
  auto out = host::create<host::IDDRefreshRelation>();
  out->SetItemRef(copy_ref(r.ref), 0, 0);
  out->SetDependents(copy_refs<hostlib::RelationItemList>(r.dependents));
  out->SetTriggers(copy_refs<hostlib::RelationItemList>(r.triggers));
  return out->AsItem();
}

Ptr<host::IDDItem> copy_item(hostlib::UnitRelation& u, const platform::hostlib::Model& into) {
  into.relation_list->Add(copy_ref(u.ref));
  auto out = host::create<host::IDDUnitRelation>();
  out->SetItemRef(copy_ref(u.ref), 0, 0);
  out->SetUnitItem(copy_ref(u.unit_item));
  out->SetDependents(copy_refs<hostlib::RelationItemList>(u.dependents));
  return out->AsItem();
}

Ptr<host::IDDItem> copy_item(hostlib::ItemArray& a, const platform::hostlib::Model&) {
  auto out = host::create<host::IDDItemArray>();
  out->SetItemRef(copy_ref(a.ref));
  auto elements = host::create<host::IDDArrayElementList>();
  for (const auto& element : state<hostlib::ArrayElementList>(a.elements).items) {
    const auto& e = state<hostlib::ArrayElement>(element);
    auto copy = host::create<host::IDDArrayElement>();
    copy_values(e, *copy);
    copy->SetItemRef(copy_ref(e.ref));
    elements->Add(copy, 0, 0);
  }
  out->SetElements(elements);
  return out->AsItem();
}

Ptr<host::IDDItem> copy_item(hostlib::ItemCollection& c, const platform::hostlib::Model&) {
  auto out = host::create<host::IDDItemCollection>();
  out->SetItemRef(copy_ref(c.ref));
  copy_values(c, *out);
  auto members = host::create<host::IDDMemberList>();
  for (const auto& member : state<hostlib::MemberList>(c.members).items) {
    const auto& m = state<hostlib::Member>(member);
    auto copy = host::create<host::IDDMember>();
    copy_values(m, *copy);
    copy->SetItemRef(copy_ref(m.ref));
    members->Add(copy);
  }
  out->SetMembers(members);
  return out->AsItem();
}

// Each item under its own class, by its kind, as the host library's kernel
// dispatches an item to the data model.
Ptr<host::IDDItem> copy_item(const Ptr<host::IDDItem>& item, const hostlib::ItemObject& object,
                             const platform::hostlib::Model& into) {
  switch (object.kind()) {
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section)                                      \
  case host::Kind:                                                                                     \
    if (auto* typed = hostlib::exact_cast<hostlib::Class>(item.get())) return copy_item(*typed, into); \
    break;
#include "host/interfaces.def"
    default: break;
  }
  throw std::logic_error("the floor copies only host-library items");
}

}  // namespace

namespace {

// Builds 144 and 145 at every index value of `variable_array_index`, each
// on a fresh command object, and hands each to `use`.
template <class Use>
void build_indexed_commands(const Ptr<host::IDDDataModel>& data_model, const platform::hostlib::Model& model,
                            Use&& use) {
  const auto& kernel = model.kernel;
  auto index_variable = kernel->find_built("variable_array_index", host::kind_variable)->AsVariable();
  const auto& index_values =
      state<hostlib::IndexValueList>(state<hostlib::TypeSpec>(index_variable->TypeSpec()).index_values);
  for (const auto& index : index_values.values) {
    index_variable->SetValue(index);
    for (const char* name : {"read_unit_parameter", "write_unit_parameter"}) {
      Ptr<host::IDDHartCommand> command = host::create<host::IDDHartCommand>();
      auto ref = host::create<host::IDDItemRef>();
      ref->Assign(name, host::kind_command);
      command->SetItemRef(ref, 0, 0);
      data_model->ComputeCmdAttrs(kernel, model.component_model, name, command);
      use(command);
    }
  }
}

}  // namespace

FullModel build_full_model(const Ptr<host::IDDDataModel>& data_model) {
  FullModel full{platform::hostlib::make_model(data_model), 0};
  auto& model = full.model;
  platform::hostlib::init_all(data_model, model);
  for (const auto& item : model.component_model->item_table->items) {
    const auto* object = hostlib::item_object(item.get());
    if (object->kind() == host::kind_command && is_unit_parameter_command(object->name())) continue;
    model.kernel->ensure_built(item);
  }
  build_indexed_commands(data_model, model, [&](const auto&) { ++full.indexed_builds; });
  return full;
}

std::vector<Ptr<host::IDDHartCommand>> indexed_commands(const Ptr<host::IDDDataModel>& data_model,
                                                        const FullModel& built) {
  std::vector<Ptr<host::IDDHartCommand>> commands;
  build_indexed_commands(data_model, built.model, [&](const auto& command) { commands.push_back(command); });
  return commands;
}

FullModel copy_model(const FullModel& built, const std::vector<Ptr<host::IDDHartCommand>>& indexed_commands) {
  FullModel copy{platform::hostlib::make_model(nullptr), 0};
  auto& table = *copy.model.component_model->item_table;
  for (const auto& item : built.model.component_model->item_table->items) {
    const auto* object = hostlib::item_object(item.get());
    // The unit-parameter commands stay as registered; their builds per
    // index are copied below.
    if (object->kind() == host::kind_command && is_unit_parameter_command(object->name())) {
      copy.model.command_list->Add(copy_ref(object->ref));
      auto command = host::create<host::IDDHartCommand>();
      command->SetItemRef(copy_ref(object->ref), 0, 0);
      table.Add(command->AsItem());
      continue;
    }
    auto copied = copy_item(item, *object, copy.model);
    table.Add(copied);
    // What the host library does after each build.
    hostlib::settle(*hostlib::item_object(copied.get()));
  }
  for (const auto& command : indexed_commands) {
    copy_command(state<hostlib::Command>(command));
    ++copy.indexed_builds;
  }
  return copy;
}

}  // namespace bench
