#include "tolvis/codec/frame_layout.h"

#include <string>

#include "protocol/wire.h"
#include "tolvis/codec/type_names.h"

namespace tolvis::codec {

namespace {

std::string type_name(std::int32_t code) { return description_type_name(code); }

bool is_integral(std::int32_t code) {
  switch (code) {
    case host::type_integer:
    case host::type_unsigned:
    case host::type_enumerated:
    case host::type_bit_enumerated:
    case host::type_index: return true;
    default: return false;
  }
}

// HART integers are at most 8 bytes wide.
constexpr std::int16_t max_integer_size = 8;

std::string item_name(std::int32_t position, const std::string& variable) {
  std::string name = "item " + std::to_string(position);
  if (!variable.empty()) name += " (" + variable + ")";
  return name;
}

FieldLayout constant_field(const host::IDDDataItem& item, const std::string& where) {
  const host::Value value = item.Constant();
  if (!value.is_integer() || value.to_integer() < 0 || value.to_integer() > 0xFF)
    throw LayoutError(where + ": a constant must be one byte, not " + value.describe());
  FieldLayout field;
  field.constant = static_cast<std::int16_t>(value.to_integer());
  field.width = 1;
  return field;
}

FieldLayout variable_field(const host::IDDDataItem& item, std::int32_t position, const TypeLookup& types) {
  auto ref = item.ItemRef();
  if (!ref)
    throw LayoutError(item_name(position, "") +
                      ": no variable (a conditional reference that did not resolve when the command was built)");
  FieldLayout field;
  field.variable = ref->Name();
  const std::string where = item_name(position, field.variable);
  if (ref->Kind() != host::kind_variable)
    throw LayoutError(where + ": refers to an item of kind " + std::to_string(ref->Kind()) + ", not a variable");
  const auto type = types(field.variable);
  if (!type) throw LayoutError(where + ": unknown variable");
  field.type = *type;
  const std::int32_t mask = item.Mask();
  if (mask < 0 || mask > 0xFF) throw LayoutError(where + ": mask " + std::to_string(mask) + " is not within one byte");
  field.mask = static_cast<std::uint8_t>(mask);
  if (field.mask != 0 && !is_integral(type->code))
    throw LayoutError(where + ": a masked field must be an integer, not " + type_name(type->code));
  try {
    field.width = field.mask != 0 ? 1 : encoded_width(*type);
  } catch (const LayoutError& e) {
    throw LayoutError(where + ": " + e.what());
  }
  field.info = item.InfoFlag();
  field.index = item.IndexFlag();
  return field;
}

}  // namespace

std::size_t encoded_width(const VariableType& type) {
  switch (type.code) {
    case host::type_float: return 4;
    case host::type_date: return 3;  // day, month, year - 1900
    case host::type_packed_ascii:
      // Four 6-bit characters in three bytes.
      if (type.size <= 0 || type.size % 4 != 0)
        throw LayoutError("PACKED_ASCII of " + std::to_string(type.size) + " characters is not a multiple of 4");
      return protocol::packed_width(static_cast<std::size_t>(type.size));
    default:
      if (!is_integral(type.code)) throw LayoutError(type_name(type.code) + " is not carried in HART commands here");
      if (type.size <= 0 || type.size > max_integer_size)
        throw LayoutError(type_name(type.code) + " of size " + std::to_string(type.size) + " has no HART encoding");
      return static_cast<std::size_t>(type.size);
  }
}

TypeLookup kernel_types(host::Ptr<host::IDDKernel> kernel) {
  if (!kernel) throw std::invalid_argument("kernel_types: no kernel");
  return [kernel = std::move(kernel)](std::string_view name) -> std::optional<VariableType> {
    auto ref = host::create<host::IDDItemRef>();
    ref->Assign(std::string(name), host::kind_variable);
    auto variable = kernel->LookupVariable(ref);
    if (!variable) return std::nullopt;
    auto type_desc = variable->TypeSpec();
    if (!type_desc) return VariableType{-1, 0};
    return VariableType{type_desc->TypeCode(), type_desc->Size()};
  };
}

std::size_t place_fields(std::vector<FieldLayout>& fields) {
  std::size_t offset = 0;
  // The byte that consecutive masked fields share, and the bits taken in it.
  std::size_t shared_offset = 0;
  std::uint8_t shared_bits = 0;
  for (auto& field : fields) {
    if (field.mask != 0) {
      // A new byte unless the previous field left these bits free.
      if (shared_bits == 0 || (shared_bits & field.mask) != 0) {
        shared_offset = offset;
        shared_bits = 0;
        offset += 1;
      }
      shared_bits |= field.mask;
      field.offset = shared_offset;
    } else {
      shared_bits = 0;
      field.offset = offset;
      offset += field.width;
    }
  }
  return offset;
}

FrameLayout layout_of(const host::IDDDataItemList& items, const TypeLookup& types) {
  FrameLayout frame;
  const std::int32_t count = items.Count();
  for (std::int32_t position = 0; position < count; ++position) {
    auto item = items.Item(position);
    if (!item) throw LayoutError(item_name(position, "") + ": is Nothing");
    FieldLayout field;
    switch (item->ItemType()) {
      case host::data_item_constant: field = constant_field(*item, item_name(position, "")); break;
      case host::data_item_reference: field = variable_field(*item, position, types); break;
      default: throw LayoutError(item_name(position, "") + ": unknown item type " + std::to_string(item->ItemType()));
    }
    frame.fields.push_back(std::move(field));
  }
  frame.size = place_fields(frame.fields);
  return frame;
}

const TransactionLayout* CommandLayout::transaction(std::int32_t wanted) const {
  for (const auto& t : transactions)
    if (t.number == wanted) return &t;
  return nullptr;
}

CommandLayout layout_of(const host::IDDHartCommand& command, const TypeLookup& types) {
  CommandLayout layout;
  layout.number = command.Number();
  layout.operation = command.Operation();
  const std::string name = "command " + std::to_string(layout.number);
  auto transactions = command.Transactions();
  if (!transactions) throw LayoutError(name + ": no transaction list");
  for (std::int32_t position = 0; position < transactions->Count(); ++position) {
    auto transaction = transactions->Item(position);
    if (!transaction) throw LayoutError(name + ": transaction at position " + std::to_string(position) + " is Nothing");
    TransactionLayout t;
    t.number = transaction->Number();
    const std::string where = name + ", transaction " + std::to_string(t.number);
    auto lay_out = [&](const host::Ptr<host::IDDDataItemList>& list, const char* side) {
      if (!list) throw LayoutError(where + ": no " + side + " list");
      try {
        return layout_of(*list, types);
      } catch (const LayoutError& e) {
        throw LayoutError(where + ", " + side + ", " + e.what());
      }
    };
    t.request = lay_out(transaction->Request(), "request");
    t.reply = lay_out(transaction->Reply(), "reply");
    layout.transactions.push_back(std::move(t));
  }
  return layout;
}

}  // namespace tolvis::codec
