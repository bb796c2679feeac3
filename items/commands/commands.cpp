// Registration and building of the HART commands.
//
// One walker turns a catalogue row into host calls. Every data item goes to
// the front of its list, so the walker creates the fields from the last to
// the first and the finished lists come out in wire order.
#include "items/commands/commands.h"

#include <span>
#include <string>

#include "items/catalogue.h"
#include "items/commands/command_catalogue.h"
#include "text/error_report.h"

namespace items::commands {

namespace {

using host::Ptr;

// A host object that the builder needs and cannot do without. A host that
// answers null (an unregistered array, a command without its transaction
// list) fails the call, as any failing host operation does.
// The failures of this builder name it as their source.
constexpr std::string_view operation = "commands";

struct BuildContext {
  const Ptr<host::IDDKernel>& kernel;
  const Ptr<host::IDDHartComponentModel>& component_model;

  host::IDDKernel& the_kernel() const { return *require(kernel, "Kernel", operation); }

  void report(const Field& field, std::string_view message) const {
    require(require(component_model, "ComponentModel", operation)->ErrorLog(), "ErrorLog", operation)
        ->LogError(text::error_report(field.at, message));
  }
};

// dynamic_variables[1].M: the member M of the primary variable's collection.
// A missing element and a missing member are each reported, so a missing
// element is reported twice; a member that is no variable is reported once.
Ptr<host::IDDItemRef> resolve_pv_member(const Field& field, const BuildContext& context) {
  auto& kernel = context.the_kernel();
  auto array =
      require(kernel.LookupArray(make_ref("dynamic_variables", host::kind_array)), "dynamic_variables", operation);
  auto array_item = array->AsItem();
  auto collection = kernel.ArrayElement(array_item->AsArray(), host::Value(std::int16_t{1}));
  Ptr<host::IDDItem> member;
  if (!collection)
    context.report(field, text::evaluates_to_nothing);
  else
    member = kernel.CollectionMember(collection->AsCollection(), host::Value(field.name));
  if (!member) {
    context.report(field, text::evaluates_to_nothing);
    return nullptr;
  }
  auto ref = require(member->ItemRef(), "the reference of member", field.name, operation);
  if (ref->Kind() != host::kind_variable) {
    context.report(field, text::must_be_variable);
    return nullptr;
  }
  return ref;
}

// A[X]: the element of array A whose index is the current value of X. The
// index variable is read afresh for every such field.
Ptr<host::IDDItemRef> resolve_element(const Field& field, const BuildContext& context) {
  auto& kernel = context.the_kernel();
  auto array = require(kernel.LookupArray(make_ref(field.name, host::kind_array)), field.name, operation);
  auto array_item = array->AsItem();
  auto index_variable = require(kernel.LookupVariable(make_ref(field.index_variable, host::kind_variable)),
                                field.index_variable, operation);
  auto element = kernel.ArrayElement(array_item->AsArray(), index_variable->Value());
  if (!element) {
    context.report(field, text::evaluates_to_nothing);
    return nullptr;
  }
  return element->ItemRef();
}

Ptr<host::IDDDataItem> make_data_item(const Field& field, const BuildContext& context) {
  auto item = host::create<host::IDDDataItem>();
  if (field.source == Source::constant) {
    item->SetItemType(host::data_item_constant);
    item->SetConstant(host::Value(field.constant));
    return item;
  }
  item->SetItemType(host::data_item_reference);
  switch (field.source) {
    case Source::pv_member: item->SetItemRef(resolve_pv_member(field, context)); break;
    case Source::element: item->SetItemRef(resolve_element(field, context)); break;
    default: item->SetItemRef(make_ref(field.name, host::kind_variable)); break;
  }
  item->SetMask(field.mask);
  if (field.qualifiers & info) item->SetInfoFlag(true);
  if (field.qualifiers & index) item->SetIndexFlag(true);
  return item;
}

using ListOf = Ptr<host::IDDDataItemList> (host::IDDTransaction::*)() const;

void add_fields(const Fields& fields, host::IDDTransaction& transaction, ListOf list, const BuildContext& context) {
  for (auto field = fields.end(); field != fields.begin();) {
    auto item = make_data_item(*--field, context);
    require((transaction.*list)(), "the data item list", operation)->Add(item, 1, 0);
  }
}

void build_command(const Command& row, const BuildContext& context, host::IDDHartCommand& command) {
  command.SetNumber(row.number);
  command.SetOperation(row.operation);
  for (const Transaction& t : row.transactions) {
    auto transaction = host::create<host::IDDTransaction>();
    transaction->SetNumber(t.number);
    transaction->SetRequest(host::create<host::IDDDataItemList>());
    add_fields(t.request, *transaction, &host::IDDTransaction::Request, context);
    transaction->SetReply(host::create<host::IDDDataItemList>());
    add_fields(t.reply, *transaction, &host::IDDTransaction::Reply, context);
    // Appended to what the command holds: a second build adds the
    // transactions again.
    require(command.Transactions(), "the transaction list", operation)->Add(transaction);
  }
  // The response codes, in contrast, start from a new list every time.
  command.SetResponseCodes(host::create<host::IDDResponseCodeList>());
  for (const ResponseCode& rc : row.response_codes) {
    auto response_code = host::create<host::IDDResponseCode>();
    response_code->SetValue(rc.value);
    response_code->SetType(rc.type);
    response_code->SetDescription(rc.description->joined());
    response_code->SetHelp("");
    require(command.ResponseCodes(), "the response code list", operation)->Add(response_code);
  }
}

}  // namespace

void register_all(const Ptr<host::IDDHartComponentModel>& component_model,
                  const Ptr<host::IDDReferenceList>& command_list) {
  auto item_table = require(require(component_model, "ComponentModel", operation)->ItemTable(), "ItemTable", operation);
  require(command_list, "CommandList", operation);
  for (const Command& row : catalogue) {
    auto ref = make_ref(row.name, host::kind_command);
    command_list->Add(ref);
    auto command = host::create<host::IDDHartCommand>();
    command->SetItemRef(ref, 0, 0);
    item_table->Add(command->AsItem());
  }
}

bool build(std::string_view name, const Ptr<host::IDDKernel>& kernel,
           const Ptr<host::IDDHartComponentModel>& component_model, const Ptr<host::IDDHartCommand>& command) {
  const Command* row = find_by_name<catalogue>(name);
  if (!row) return false;
  build_command(*row, BuildContext{kernel, component_model}, *require(command, "Obj", operation));
  return true;
}

}  // namespace items::commands
