// Where each data item of a HART command sits in the frame's data field.
//
// The device description gives a command as lists of data items (a request
// and a reply per transaction); the bytes follow from the items' order and
// their variables' types. This is the map that the codec encodes requests
// and decodes replies by:
//
//   - items follow one another in list order, with no gaps;
//   - a variable item occupies its variable's encoded width, most
//     significant byte first: FLOAT 4 (IEEE 754 single), INTEGER,
//     UNSIGNED_INTEGER, ENUMERATED, BIT_ENUMERATED and INDEX as many bytes as
//     their size, PACKED_ASCII of N characters 3*N/4, DATE 3;
//   - a constant item occupies one byte;
//   - consecutive items with nonzero, disjoint masks share one byte, each
//     holding the bits of its mask.
//
// In a reply the first two fields are the status bytes (response code and
// device status).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace tolvis::codec {

// A variable's type as its type descriptor gives it.
struct VariableType {
  std::int32_t code = 0;  // host::TypeCode
  std::int16_t size = 0;  // bytes, or characters for PACKED_ASCII
  friend bool operator==(const VariableType&, const VariableType&) = default;
};

// The type of a variable by name; nullopt when there is no such variable.
using TypeLookup = std::function<std::optional<VariableType>(std::string_view variable)>;

// Types as the model knows them: through the kernel, which builds a variable's
// attributes on first use.
TypeLookup kernel_types(host::Ptr<host::IDDKernel> kernel);

// Bytes a value of this type occupies on the wire; throws LayoutError for a
// type that HART commands of this device do not carry, or a bad size.
std::size_t encoded_width(const VariableType& type);

struct FieldLayout {
  std::size_t offset = 0;
  std::size_t width = 0;
  std::uint8_t mask = 0;  // 0: the whole field; else the bits it holds in a shared byte
  std::string variable;   // empty for a constant
  std::optional<std::int16_t> constant;
  VariableType type;   // of the variable; unset for a constant
  bool info = false;   // INFO qualifier: informational, not a device value to store
  bool index = false;  // INDEX qualifier: selects the array elements of later fields

  bool is_constant() const { return constant.has_value(); }
  friend bool operator==(const FieldLayout&, const FieldLayout&) = default;
};

struct FrameLayout {
  std::vector<FieldLayout> fields;
  std::size_t size = 0;  // bytes of the data field
};

struct TransactionLayout {
  std::int32_t number = 0;
  FrameLayout request;
  FrameLayout reply;
};

struct CommandLayout {
  std::int32_t number = 0;
  std::int32_t operation = 0;  // host::CommandOperation
  std::vector<TransactionLayout> transactions;

  // The transaction of that number, or null.
  const TransactionLayout* transaction(std::int32_t number) const;
};

// A command description the layout cannot be made from: an item whose
// variable is unknown, of an unsupported type, or missing (a conditional
// reference that did not resolve when the command was built). The message
// says which command, transaction, list and item.
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The layout of one data item list.
// Gives each field its offset, one after another, except that consecutive
// masked fields share a byte while their bits stay apart; returns the size.
std::size_t place_fields(std::vector<FieldLayout>& fields);

FrameLayout layout_of(const host::IDDDataItemList& items, const TypeLookup& types);

// The layout of every transaction of a command that the server has filled.
CommandLayout layout_of(const host::IDDHartCommand& command, const TypeLookup& types);

}  // namespace tolvis::codec
