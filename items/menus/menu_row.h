// What one menu of the device description is made of: a name, a label or
// none, and its entries in order.
//
// An entry either names its item outright (a variable, menu or method), or
// is found at run time through the host's kernel:
//
//   element_then_member   element n of an item array, then a member of the
//                         collection found there; the target's kind is
//                         checked, failures are logged at the DDL position
//   element               element n of an item array; only absence is logged
//   member                a member of a collection; nothing is checked
//
// Entries may carry qualifier codes; only 0 and 1 occur. What they mean to
// the user is the host's business, the server only switches them on.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/items.h"
#include "text/error_report.h"
#include "text/tagged_text.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace items::menus {

enum class Form : std::uint8_t { item, element_then_member, element, member };

// The qualifier codes of one entry, as a bit set: bit n stands for code n.
struct Qualifiers {
  std::uint8_t bits = 0;

  static constexpr std::int32_t highest_code = 1;
  constexpr bool has(std::int32_t code) const { return (bits >> code) & 1u; }
  constexpr bool empty() const { return bits == 0; }
};
inline constexpr Qualifiers qualifier_0{0b01};
inline constexpr Qualifiers qualifier_1{0b10};

struct Entry {
  Form form = Form::item;
  std::string_view name{};   // the item; for run-time forms the array or collection
  std::int32_t kind = -1;  // item form only
  std::int16_t index = 0;  // element forms: the element index
  std::string_view member{};  // member forms: the member name
  text::SourcePosition at{};  // checked forms: where the reference stands in the DDL
  Qualifiers qualifiers{};
};

// Entries as the menu list writes them.
constexpr Entry variable(std::string_view name, Qualifiers q = {}) {
  return {.form = Form::item, .name = name, .kind = host::kind_variable, .qualifiers = q};
}
constexpr Entry menu(std::string_view name) { return {.form = Form::item, .name = name, .kind = host::kind_menu}; }
constexpr Entry method(std::string_view name) {
  return {.form = Form::item, .name = name, .kind = host::kind_method};
}
constexpr Entry element_then_member(std::string_view array, std::int16_t index, std::string_view member,
                                    text::SourcePosition at, Qualifiers q = {}) {
  return {.form = Form::element_then_member, .name = array, .index = index, .member = member, .at = at,
          .qualifiers = q};
}
constexpr Entry element(std::string_view array, std::int16_t index, text::SourcePosition at) {
  return {.form = Form::element, .name = array, .index = index, .at = at};
}
constexpr Entry member(std::string_view collection, std::string_view member_name, Qualifiers q = {}) {
  return {.form = Form::member, .name = collection, .member = member_name, .qualifiers = q};
}

// Every run-time entry of a menu stands in the device's own DDL source.
constexpr text::SourcePosition ddl_at(int line, int column) { return {text::device_ddl, line, column}; }

// The entries of one menu, kept inline so that the whole tree is one
// constant table. The capacity is that of the longest menu.
class EntryList {
 public:
  static constexpr std::size_t capacity = 34;

  template <class... Entries>
    requires(std::same_as<Entries, Entry> && ...)
  constexpr EntryList(Entries... entries) : entries_{entries...}, count_(sizeof...(entries)) {
    static_assert(sizeof...(entries) <= capacity, "more entries than any menu holds");
  }

  constexpr std::size_t size() const { return count_; }
  constexpr const Entry* begin() const { return entries_.data(); }
  constexpr const Entry* end() const { return entries_.data() + count_; }
  constexpr const Entry& operator[](std::size_t i) const { return entries_[i]; }

 private:
  std::array<Entry, capacity> entries_{};
  std::size_t count_ = 0;
};

struct MenuRow {
  std::string_view name;
  std::optional<text::TaggedText> label;  // none: the label call is skipped
  EntryList entries;
};

inline constexpr std::nullopt_t no_label = std::nullopt;

}  // namespace items::menus
// clang-format on
