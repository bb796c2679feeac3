// What every catalogue of items shares: rows found by exact name.
//
// Each kind keeps its items as a constant table, one row per item in
// registration order. Registration walks the rows; the Compute operations
// find the row whose name equals the asked name exactly (no trimming, no case
// folding) and hand the host object to the row's builder.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "text/constant_text.h"

namespace items {

using host::Ptr;

// The first row, in registration order, whose name is exactly `name`.
template <class Row>
constexpr const Row* find_by_name(std::span<const Row> rows, std::string_view name) {
  for (const Row& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

// The object, or a failure naming what was missing, as an automation call on
// Nothing fails; `operation` is the failure's source.
template <class P>
const P& require(const P& object, std::string_view what, std::string_view operation) {
  if (!object) throw host::Error(host::E_POINTER, std::string(operation), std::string(what) + " is Nothing");
  return object;
}
// The same, for a failure that names what was missing in two parts
// ("the reference of member", the member's name): the message is only put
// together when the object is missing.
template <class P>
const P& require(const P& object, std::string_view what, std::string_view name, std::string_view operation) {
  if (!object)
    throw host::Error(host::E_POINTER, std::string(operation),
                      std::string(what).append(" ").append(name).append(" is Nothing"));
  return object;
}

// A new reference holding a name and a kind. The name is a catalogue's
// constant.
inline Ptr<host::IDDItemRef> make_ref(std::string_view name, std::int32_t kind) {
  auto ref = host::create<host::IDDItemRef>();
  ref->Assign(text::held(name), kind);
  return ref;
}

}  // namespace items
