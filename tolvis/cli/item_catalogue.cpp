#include "tolvis/cli/item_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/format/text.h"
#include "tolvis/cli/menu_view.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/codec/frame_layout.h"
#include "tolvis/codec/type_names.h"
#include "tolvis/values/text.h"

namespace tolvis::cli {

namespace hostlib = platform::hostlib;
using tolvis::session::Language;

namespace {

// A limit exactly as the device compares it: the shortest text that reads
// back as the same value (a float's largest is 3.4028235e+38, not 3.40282e+38).
std::string number_text(const host::Value& value) {
  if (value.is_numeric() || value.type() == host::ValueType::text) return tolvis::values::text_for_machines(value);
  return value.describe();
}

// The field's size: characters for a packed text, else the bytes the codec
// sends (a FLOAT's description gives no size: 4).
std::int32_t field_size(host::IDDTypeSpec& type_desc) {
  if (type_desc.TypeCode() == host::type_packed_ascii) return type_desc.Size();
  try {
    return static_cast<std::int32_t>(tolvis::codec::encoded_width({type_desc.TypeCode(), type_desc.Size()}));
  } catch (const std::exception&) {
    return type_desc.Size();
  }
}

std::vector<std::string> limit_texts(const host::Ptr<host::IDDValueList>& list) {
  std::vector<std::string> texts;
  for (std::int32_t i = 0; list && i < list->Count(); ++i) texts.push_back(number_text(list->ValueAt(i)));
  return texts;
}

// Every registered item of the kind, built.
template <class Visit>
void each_item(const hostlib::Model& model, std::int32_t kind, Visit visit) {
  for (const auto& item : model.component_model->item_table->items) {
    const auto* object = dynamic_cast<const hostlib::ItemObject*>(item.get());
    if (!object || object->kind() != kind) continue;
    model.kernel->ensure_built(item);
    visit(item);
  }
}

// The unit variable of each variable that a unit relation names.
std::map<std::string, std::string> unit_variables(const hostlib::Model& model) {
  std::map<std::string, std::string> units;
  each_item(model, host::kind_unit_relation, [&](const host::Ptr<host::IDDItem>& item) {
    const auto relation = item->AsUnitRelation();
    if (!relation || !relation->UnitItem()) return;
    const auto dependents = relation->Dependents();
    for (std::int32_t i = 0; dependents && i < dependents->Count(); ++i)
      if (const auto ref = dependents->Item(i)) units.try_emplace(ref->Name(), relation->UnitItem()->Name());
  });
  return units;
}

VariableSummary summary_of(const hostlib::Variable& variable, const std::map<std::string, std::string>& units,
                           Language language) {
  VariableSummary summary;
  summary.name = variable.name();
  summary.label = shown_text(variable.label.value_or(""), language);
  summary.type = variable.type_spec ? type_name(variable.type_spec->TypeCode()) : "";
  summary.access = access_of(variable);
  summary.unit = shown_text(variable.constant_unit.value_or(""), language);
  if (const auto unit = units.find(summary.name); unit != units.end()) summary.unit_variable = unit->second;
  return summary;
}

std::string operation_name(std::int32_t operation) {
  switch (operation) {
    case host::operation_read: return "read";
    case host::operation_write: return "write";
    case host::operation_command: return "command";
    default: return "operation " + std::to_string(operation);
  }
}

void add_use(std::vector<CommandUse>& uses, CommandUse use) {
  if (std::find(uses.begin(), uses.end(), use) == uses.end()) uses.push_back(std::move(use));
}

// The commands (and elements) of the routes, each once, by command number.
std::vector<CommandUse> uses_of(const std::vector<tolvis::session::Route>& routes,
                                const std::map<std::int32_t, std::string>& names, bool writing) {
  std::vector<CommandUse> uses;
  for (const auto& route : routes)
    if (!writing || route.operation != host::operation_read)
      add_use(uses, {route.command, names.at(route.command), route.selector, route.selector_value});
  std::stable_sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return uses;
}

}  // namespace

std::string type_name(std::int32_t type_code) { return tolvis::codec::listed_type_name(type_code); }

std::string access_of(const host::IDDVariable& variable) {
  const auto* hosted = dynamic_cast<const hostlib::Variable*>(&variable);
  if (hosted) {
    const bool readable = is_readable(*hosted), writable = is_writable(*hosted);
    return std::string(readable ? "r" : "") + (writable ? "w" : "");
  }
  const auto handling = variable.Handling();
  if (!handling) return "rw";
  return std::string(handling->Flag(host::handling_read) ? "r" : "") +
         (handling->Flag(host::handling_write) ? "w" : "");
}

std::string shown_text(const std::string& tagged, Language language) {
  return std::string(platform::format::trimmed(tolvis::session::localize(tagged, language)));
}

std::vector<EnumEntry> enum_entries(host::IDDTypeSpec& type_desc, Language language) {
  std::vector<EnumEntry> entries;
  if (type_desc.TypeCode() == host::type_enumerated) {
    for (std::int32_t i = 0; i < type_desc.EnumValueCount(); ++i)
      if (const auto entry = type_desc.EnumValueAt(i))
        entries.push_back({entry->Value(), shown_text(entry->Description(), language)});
  } else if (type_desc.TypeCode() == host::type_bit_enumerated) {
    for (std::int32_t i = 0; i < type_desc.BitEnumValueCount(); ++i)
      if (const auto entry = type_desc.BitEnumValueAt(i))
        entries.push_back({entry->Value(), shown_text(entry->Description(), language)});
  }
  return entries;
}

std::vector<VariableSummary> list_variables(const hostlib::Model& model, Language language) {
  const auto units = unit_variables(model);
  std::vector<VariableSummary> found;
  each_item(model, host::kind_variable, [&](const host::Ptr<host::IDDItem>& item) {
    if (const auto* variable = dynamic_cast<const hostlib::Variable*>(item.get()))
      found.push_back(summary_of(*variable, units, language));
  });
  return found;
}

std::vector<CommandSummary> list_commands(const hostlib::Model& model) {
  std::vector<CommandSummary> found;
  each_item(model, host::kind_command, [&](const host::Ptr<host::IDDItem>& item) {
    if (const auto* command = dynamic_cast<const hostlib::Command*>(item.get()))
      found.push_back({command->number.value_or(-1), command->name(), operation_name(command->operation.value_or(-1))});
  });
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return found;
}

std::vector<MenuSummary> list_menus(const hostlib::Model& model, Language language) {
  std::vector<MenuSummary> found;
  each_item(model, host::kind_menu, [&](const host::Ptr<host::IDDItem>& item) {
    const auto* menu = dynamic_cast<const hostlib::Menu*>(item.get());
    if (!menu) return;
    const auto view = view_of_menu(model, menu->name(), language);
    found.push_back({menu->name(), shown_text(menu->label.value_or(""), language), view.entries.size()});
  });
  return found;
}

std::vector<MethodSummary> list_methods(const hostlib::Model& model, Language language) {
  std::vector<MethodSummary> found;
  each_item(model, host::kind_method, [&](const host::Ptr<host::IDDItem>& item) {
    if (const auto* method = dynamic_cast<const hostlib::Method*>(item.get()))
      found.push_back({method->name(), shown_text(method->label.value_or(""), language)});
  });
  return found;
}

CommandDescription describe_command(tolvis::session::DeviceSession& session, std::string_view number_or_name) {
  const auto& command = command_named(session.model(), number_or_name);
  CommandDescription description;
  description.summary = {command.number.value_or(-1), command.name(), operation_name(command.operation.value_or(-1))};
  const auto built = session.describe_command(description.summary.number);
  auto items = [](const host::Ptr<host::IDDDataItemList>& list) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; list && i < list->Count(); ++i) {
      const auto item = list->Item(i);
      if (!item) continue;
      const auto ref = item->ItemRef();
      // Without a variable or a constant, the item follows an index variable
      // that holds no value yet.
      const auto constant = item->Constant();
      std::string name = ref                   ? ref->Name()
                         : constant.is_empty() ? "(the element the index selects)"
                                               : "constant " + number_text(constant);
      if (item->IndexFlag()) name += " (index)";
      if (item->InfoFlag()) name += " (info)";
      names.push_back(std::move(name));
    }
    return names;
  };
  const auto transactions = built->Transactions();
  for (std::int32_t t = 0; transactions && t < transactions->Count(); ++t) {
    const auto transaction = transactions->Item(t);
    if (transaction)
      description.transactions.push_back(
          {transaction->Number(), items(transaction->Request()), items(transaction->Reply())});
  }
  const auto codes = built->ResponseCodes();
  for (std::int32_t i = 0; codes && i < codes->Count(); ++i) {
    const auto code = codes->Item(i);
    if (!code) continue;
    const auto type = code->Type();
    description.response_codes.push_back({code->Value(),
                                          type == host::response_success           ? "success"
                                          : type < host::response_data_entry_error ? "warning"
                                                                                   : "error",
                                          shown_text(code->Description(), session.language())});
  }
  return description;
}

VariableDescription describe_variable(tolvis::session::DeviceSession& session, std::string_view name) {
  const auto& model = session.model();
  const auto& variable = variable_named(model, name);
  const auto language = session.language();
  VariableDescription description;
  description.summary = summary_of(variable, unit_variables(model), language);
  description.help = shown_text(variable.help.value_or(""), language);
  if (const auto& type_desc = variable.type_spec) {
    description.size = field_size(*type_desc);
    description.display_format = type_desc->DisplayFormat();
    description.edit_format = type_desc->EditFormat();
    description.minimum = limit_texts(type_desc->MinValues());
    description.maximum = limit_texts(type_desc->MaxValues());
    auto entries = enum_entries(*type_desc, language);
    (type_desc->TypeCode() == host::type_bit_enumerated ? description.bits : description.enumeration) =
        std::move(entries);
  }

  // Which commands carry it: the session's routes, every element of an
  // indexed command included.
  const std::string wanted(name);
  std::map<std::int32_t, std::string> names;
  for (const auto& command : list_commands(model)) names.emplace(command.number, command.name);
  description.read_by = uses_of(session.routes_of(wanted, true), names, false);
  description.written_by = uses_of(session.routes_of(wanted, false), names, true);

  for (const auto& menu : list_menus(model, language)) {
    const auto view = view_of_menu(model, menu.name, language);
    if (std::any_of(view.entries.begin(), view.entries.end(), [&](const auto& e) { return e.name == wanted; }))
      description.menus.push_back(menu.name);
  }
  return description;
}

}  // namespace tolvis::cli
