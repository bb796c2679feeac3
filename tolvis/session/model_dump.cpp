#include "tolvis/session/model_dump.h"

#include <optional>
#include <type_traits>

#include "host/picture.h"

#include "platform/hostlib/commands.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace tolvis::session {

namespace hostlib = platform::hostlib;
using host::Ptr;

namespace {

template <class T, class P>
T* as(const P& p) {
  return dynamic_cast<T*>(p.get());
}

// A reference as the dump shows it: its name, or null.
Json ref_name(const Ptr<host::IDDItemRef>& ref) {
  auto* r = as<hostlib::ItemRef>(ref);
  return r ? Json(r->name.str()) : Json();
}
Json ref_kind(const Ptr<host::IDDItemRef>& ref) {
  auto* r = as<hostlib::ItemRef>(ref);
  return r ? Json(r->kind) : Json();
}

// One stored property under its dump key: texts as strings, values as the
// dump shows values, a reference as its name and, beside it, its kind; an
// optional property only when it was set.
void put(Json& out, const char* key, const hostlib::Text& text) { out[key] = text.str(); }
void put(Json& out, const char* key, const host::Value& value) { out[key] = value_json(value); }
void put(Json& out, const char* key, const Ptr<host::IDDItemRef>& ref) {
  out[key] = ref_name(ref);
  out["kind"] = ref_kind(ref);
}
template <class T>
  requires std::is_arithmetic_v<T>
void put(Json& out, const char* key, T value) {
  out[key] = value;
}
template <class T>
void put(Json& out, const char* key, const std::optional<T>& value) {
  if (value) put(out, key, *value);
}

// The stored properties of Interface that have a dump key
// (host/properties.def), in the order of its rows. The others are shown by
// hand where the dump's layout puts them.
template <class Interface, class Object>
void put_properties(Json& out, const Object& object) {
#define HOST_PROPERTY(I, Getter, Setter, Type, Member, Initial, Key) \
  if constexpr (std::is_same_v<Interface, host::I> && sizeof(Key) > 1) put(out, Key, object.Member);
#define HOST_OPTIONAL_PROPERTY(I, Getter, Setter, Type, Member, Unset, Key) \
  HOST_PROPERTY(I, Getter, Setter, Type, Member, Unset, Key)
#include "host/properties.def"
}

Json flag_indices(const hostlib::Flags& flags) {
  Json out = Json::array();
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) out.push_back(static_cast<int>(i));
  return out;
}

template <class List>
Json reference_names(const Ptr<List>& list) {
  Json out = Json::array();
  if (auto* l = dynamic_cast<hostlib::AppendList<host::IDDItemRef, List>*>(list.get()))
    for (const auto& r : l->items) out.push_back(ref_name(r));
  return out;
}

Json limit_list(const hostlib::ValueList& list) {
  Json out = Json::array();
  for (const auto& [index, value] : list.entries) {
    Json entry = Json::object();
    entry["index"] = index;
    entry["value"] = value_json(value);
    entry["value_type"] = std::string(host::to_string(value.type()));
    out.push_back(std::move(entry));
  }
  return out;
}

Json status_class_json(const Ptr<host::IDDStatusClass>& status_class) {
  auto* s = as<hostlib::StatusClass>(status_class);
  if (!s) return Json();
  Json out = Json::object();
  out["flags"] = flag_indices(s->flags);
  Json outputs = Json::array();
  if (auto* list = as<hostlib::OutputClassList>(s->output_classes))
    for (const auto& oc : list->items)
      if (auto* o = as<hostlib::OutputClass>(oc)) {
        Json entry = Json::object();
        put_properties<host::IDDOutputClass>(entry, *o);
        entry["flags"] = flag_indices(o->flags);
        outputs.push_back(std::move(entry));
      }
  out["output_classes"] = std::move(outputs);
  return out;
}

Json item_json(hostlib::Variable& v) {
  Json out = Json::object();
  out["name"] = v.name();
  put_properties<host::IDDVariable>(out, v);
  out["class"] = flag_indices(v.item_class->flags);
  if (v.handling_set) out["handling"] = flag_indices(v.handling->flags);
  if (auto* t = as<hostlib::TypeSpec>(v.type_spec)) {
    put_properties<host::IDDTypeSpec>(out, *t);
    if (t->min_values && !t->min_values->entries.empty()) out["min"] = limit_list(*t->min_values);
    if (t->max_values && !t->max_values->entries.empty()) out["max"] = limit_list(*t->max_values);
    if (v.constant_unit) out["unit"] = (*v.constant_unit).str();
    if (t->highest_enum_value) out["highest_enum_value"] = *t->highest_enum_value;
    if (!t->enum_values.empty()) {
      Json entries = Json::array();
      for (const auto& [value, entry] : t->enum_values) {
        Json e = Json::object();
        e["value"] = value;
        auto* ev = as<hostlib::EnumValue>(entry);
        e["description"] = ev ? Json(ev->description.str()) : Json();
        e["help"] = ev ? Json(ev->help.str()) : Json();
        entries.push_back(std::move(e));
      }
      out["enum_values"] = std::move(entries);
    }
    if (t->highest_bit_value) out["highest_bit_value"] = *t->highest_bit_value;
    if (!t->bit_enum_values.empty()) {
      Json entries = Json::array();
      for (const auto& [bit, entry] : t->bit_enum_values) {
        Json e = Json::object();
        e["value"] = bit;
        auto* bv = as<hostlib::BitEnumValue>(entry);
        e["description"] = bv ? Json(bv->description.str()) : Json();
        e["help"] = bv ? Json(bv->help.str()) : Json();
        e["status_class"] = bv ? status_class_json(bv->status_class) : Json();
        entries.push_back(std::move(e));
      }
      out["bit_enum_values"] = std::move(entries);
    }
    if (t->indexed_array)
      if (auto* array = dynamic_cast<hostlib::ItemObject*>(t->indexed_array.get()))
        out["indexed_array"] = array->name();
    if (auto* index_values = as<hostlib::IndexValueList>(t->index_values)) {
      Json values = Json::array();
      for (const auto& value : index_values->values) values.push_back(value_json(value));
      out["index_values"] = std::move(values);
    }
  } else if (v.constant_unit) {
    out["unit"] = (*v.constant_unit).str();
  }
  if (v.post_edit_actions) out["post_edit_actions"] = reference_names(v.post_edit_actions);
  return out;
}

Json data_items_json(const Ptr<host::IDDDataItemList>& list) {
  Json out = Json::array();
  auto* l = as<hostlib::DataItemList>(list);
  if (!l) return out;
  for (const auto& item : l->items) {
    auto* d = as<hostlib::DataItem>(item);
    if (!d) continue;
    Json e = Json::object();
    e["item_type"] = d->item_type;
    if (d->item_type == host::data_item_constant) {
      e["constant"] = value_json(d->constant_value());
    } else {
      e["ref"] = ref_name(d->ref);
      e["mask"] = d->mask;
      e["info"] = d->info;
      e["index"] = d->index;
    }
    out.push_back(std::move(e));
  }
  return out;
}

Json item_json(hostlib::Command& c) {
  Json out = Json::object();
  out["name"] = c.name();
  put_properties<host::IDDHartCommand>(out, c);
  Json transactions = Json::array();
  for (const auto& t : c.transactions->items)
    if (auto* tr = as<hostlib::Transaction>(t)) {
      Json e = Json::object();
      put_properties<host::IDDTransaction>(e, *tr);
      e["request"] = data_items_json(tr->request);
      e["reply"] = data_items_json(tr->reply);
      transactions.push_back(std::move(e));
    }
  out["transactions"] = std::move(transactions);
  if (auto* codes = as<hostlib::ResponseCodeList>(c.response_codes)) {
    Json list = Json::array();
    for (const auto& [position, rc] : codes->codes)
      if (auto* r = as<hostlib::ResponseCode>(rc)) {
        Json e = Json::object();
        put_properties<host::IDDResponseCode>(e, *r);
        list.push_back(std::move(e));
      }
    out["response_codes"] = std::move(list);
  }
  return out;
}

Json item_json(hostlib::Menu& m) {
  Json out = Json::object();
  out["name"] = m.name();
  put_properties<host::IDDMenu>(out, m);
  Json items = Json::array();
  if (auto* list = as<hostlib::MenuItemList>(m.items))
    for (const auto& entry : list->items)
      if (auto* e = as<hostlib::MenuItem>(entry)) {
        Json j = Json::object();
        j["ref"] = ref_name(e->ref);
        j["kind"] = ref_kind(e->ref);
        Json qualifiers = Json::array();
        for (auto q : e->qualifiers) qualifiers.push_back(q);
        j["qualifiers"] = std::move(qualifiers);
        items.push_back(std::move(j));
      }
  out["items"] = std::move(items);
  return out;
}

Json item_json(hostlib::ItemArray& a) {
  Json out = Json::object();
  out["name"] = a.name();
  Json elements = Json::array();
  if (auto* list = as<hostlib::ArrayElementList>(a.elements))
    for (const auto& element : list->items)
      if (auto* e = as<hostlib::ArrayElement>(element)) {
        Json j = Json::object();
        put_properties<host::IDDArrayElement>(j, *e);
        elements.push_back(std::move(j));
      }
  out["elements"] = std::move(elements);
  return out;
}

Json item_json(hostlib::ItemCollection& c) {
  Json out = Json::object();
  out["name"] = c.name();
  put_properties<host::IDDItemCollection>(out, c);
  Json members = Json::array();
  if (auto* list = as<hostlib::MemberList>(c.members))
    for (const auto& member : list->items)
      if (auto* m = as<hostlib::Member>(member)) {
        Json j = Json::object();
        put_properties<host::IDDMember>(j, *m);
        members.push_back(std::move(j));
      }
  out["members"] = std::move(members);
  return out;
}

Json item_json(hostlib::Method& m) {
  Json out = Json::object();
  out["name"] = m.name();
  put_properties<host::IDDMethod>(out, m);
  if (m.class_read) out["class"] = flag_indices(m.method_class->flags);
  return out;
}

}  // namespace

Json item_json(hostlib::RefreshRelation& r) {
  Json out = Json::object();
  out["name"] = r.name();
  out["dependents"] = reference_names(r.dependents);
  out["triggers"] = reference_names(r.triggers);
  return out;
}

Json item_json(hostlib::UnitRelation& u) {
  Json out = Json::object();
  out["name"] = u.name();
  out["unit"] = ref_name(u.unit_item);
  out["dependents"] = reference_names(u.dependents);
  return out;
}

Json value_json(const host::Value& value) {
  switch (value.type()) {
    case host::ValueType::empty: return Json();
    case host::ValueType::float32: return number_json(value.as_float());
    case host::ValueType::float64: return number_json(value.as_double());
    case host::ValueType::text: return Json(value.as_text());
    case host::ValueType::boolean: return Json(value.as_bool().bits != 0);
    default:
      if (value.is_integer()) return Json(static_cast<std::int64_t>(value.to_integer()));
      return Json(value.describe());
  }
}

void build_every_item(const platform::hostlib::Model& model) {
  // The table grows only through Init operations; a copy guards against a
  // builder that registers something.
  const auto items = model.component_model->item_table->items;
  for (const auto& item : items) model.kernel->ensure_built(item);
}

Json dump_item(const Ptr<host::IDDItem>& item) {
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section) \
  if (auto* typed = as<hostlib::Class>(item)) return item_json(*typed);
#include "host/interfaces.def"
  return Json();
}

Json dump_kernel_information(host::IKernelInformation& info) {
  Json out = Json::object();
  out["DeviceName"] = info.DeviceName();
  out["DeviceDescription"] = info.DeviceDescription();
  out["ManufacturerName"] = info.ManufacturerName();
  out["ServerName"] = info.ServerName();
  out["ServerPath"] = info.ServerPath();
  auto picture = [](const Ptr<host::IPicture>& p) {
    if (!p) return Json();
    Json j = Json::object();
    j["width"] = p->Width();
    j["height"] = p->Height();
    j["bits_per_pixel"] = p->BitsPerPixel();
    return j;
  };
  out["DeviceIcon"] = picture(info.DeviceIcon());
  out["ManufacturerIcon"] = picture(info.ManufacturerIcon());
  out["GetLocalVersion"] = info.GetLocalVersion();
  out["ExternalHelpFile"] = info.ExternalHelpFile();
  Json std_menu = Json::object();
  for (int id = 0; id <= 13; ++id) std_menu[std::to_string(id)] = info.StdMenuEntry(id);
  out["StdMenuEntry"] = std::move(std_menu);
  out["ExtMenuEntry"] = info.ExtMenuEntry(0);
  return out;
}

Json dump_model(const platform::hostlib::Model& model, host::IKernelInformation* kernel_information) {
  Json out = Json::object();
  if (kernel_information) out["kernel_information"] = dump_kernel_information(*kernel_information);

  const auto& table = model.component_model->item_table->items;
  Json item_table = Json::array();
  for (const auto& item : table) {
    auto* object = dynamic_cast<hostlib::ItemObject*>(item.get());
    Json entry = Json::object();
    entry["name"] = object ? Json(object->name()) : Json();
    entry["kind"] = object ? Json(object->kind()) : Json();
    item_table.push_back(std::move(entry));
  }
  out["item_table"] = std::move(item_table);
  out["command_list"] = reference_names(model.command_list);
  out["relation_list"] = reference_names(model.relation_list);

  // One section per item kind, in the catalogue's order.
  const std::pair<const char*, std::int32_t> sections[] = {
#define HOST_ITEM(Kind, Interface, Class, View, Compute, Section) {#Section, host::Kind},
#include "host/interfaces.def"
  };
  for (const auto& [key, kind] : sections) {
    Json list = Json::array();
    for (const auto& item : table) {
      auto* object = dynamic_cast<hostlib::ItemObject*>(item.get());
      if (object && object->kind() == kind) list.push_back(dump_item(item));
    }
    out[key] = std::move(list);
  }
  Json errors = Json::array();
  for (const auto& message : model.component_model->error_log->messages) errors.push_back(message);
  out["error_log"] = std::move(errors);
  return out;
}

}  // namespace tolvis::session
