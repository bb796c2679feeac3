// What every catalogue of items shares: rows found by exact name.
//
// Each kind keeps its items as a constant table, one row per item in
// registration order. Registration walks the rows; the Compute operations
// find the row whose name equals the asked name exactly (no trimming, no case
// folding) and hand the host object to the row's builder.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "text/constant_text.h"

namespace items {

using host::Ptr;

// The positions of a catalogue's rows ordered by name, equal names in
// registration order; made at compile time, so that a host's look-up of one
// item by name is a binary search, not a pass over the whole table.
template <const auto& rows>
inline constexpr auto name_order = [] {
  std::array<std::uint16_t, std::size(rows)> order{};
  static_assert(std::size(rows) <= 0xFFFF);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
  std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) {
    return rows[a].name < rows[b].name || (rows[a].name == rows[b].name && a < b);
  });
  return order;
}();

// Whether each row is the first, in registration order, of its name.
template <const auto& rows>
inline constexpr auto first_of_its_name = [] {
  std::array<bool, std::size(rows)> first{};
  const auto& order = name_order<rows>;
  for (std::size_t i = 0; i < order.size(); ++i)
    first[order[i]] = i == 0 || rows[order[i - 1]].name != rows[order[i]].name;
  return first;
}();

// The first row, in registration order, whose name is exactly `name`. A host
// usually builds the items in the order it registered them, so the row after
// the one found last is tried first.
template <const auto& rows>
auto find_by_name(std::string_view name) -> decltype(&rows[0]) {
  static std::atomic<std::size_t> next{0};
  const auto guess = next.load(std::memory_order_relaxed);
  if (guess < std::size(rows) && first_of_its_name<rows>[guess] && rows[guess].name == name) {
    next.store(guess + 1, std::memory_order_relaxed);
    return &rows[guess];
  }
  const auto& order = name_order<rows>;
  const auto at = std::lower_bound(order.begin(), order.end(), name,
                                   [](std::uint16_t i, std::string_view wanted) { return rows[i].name < wanted; });
  if (at == order.end() || rows[*at].name != name) return nullptr;
  next.store(std::size_t{*at} + 1, std::memory_order_relaxed);
  return &rows[*at];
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
