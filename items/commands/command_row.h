// The shape of one row of the command catalogue.
//
// A row reads like a HART command table: number, operation, each
// transaction's request and reply fields in wire order, response codes in
// ascending value. The builder (commands.cpp) turns a row into host calls.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "host/commands.h"
#include "text/error_report.h"
#include "text/tagged_text.h"

namespace items::commands {

// A list of at most N rows, written as a braced list inside a constant table.
template <class T, std::size_t N>
class FixedList {
 public:
  constexpr FixedList() = default;
  constexpr FixedList(std::initializer_list<T> items) : count_(items.size()) {
    if (items.size() > N) throw std::length_error("FixedList: too many items");  // fails the constant evaluation
    std::copy(items.begin(), items.end(), items_.begin());
  }

  constexpr std::size_t size() const { return count_; }
  constexpr bool empty() const { return count_ == 0; }
  constexpr const T& operator[](std::size_t i) const { return items_[i]; }
  constexpr const T* begin() const { return items_.data(); }
  constexpr const T* end() const { return items_.data() + count_; }

 private:
  std::array<T, N> items_{};
  std::size_t count_ = 0;
};

// Qualifiers of a data item, set in this order when present.
enum Qualifier : std::uint8_t { no_qualifier = 0, info = 1, index = 2 };
constexpr Qualifier operator|(Qualifier a, Qualifier b) { return Qualifier(std::uint8_t(a) | std::uint8_t(b)); }

// Where a field's variable comes from.
enum class Source : std::uint8_t {
  variable,   // a variable named directly
  constant,   // a constant byte
  pv_member,  // a member of element 1 of dynamic_variables, the primary variable's collection
  element,    // the element of an array whose index is an index variable's current value
};

struct Field {
  Source source = Source::variable;
  std::string_view name;            // the variable, the member of the PV collection, or the array
  std::string_view index_variable;  // Source::element only
  std::int32_t mask = 0;            // 0: the whole field; else the bits of a byte shared with the next field
  Qualifier qualifiers = no_qualifier;
  std::int16_t constant = 0;  // Source::constant only
  text::SourcePosition at{};  // conditional fields: where the reference stands in the DDL
};

constexpr Field make_field(Source source, std::string_view name, Qualifier q = no_qualifier) {
  Field f;
  f.source = source;
  f.name = name;
  f.qualifiers = q;
  return f;
}

constexpr Field var(std::string_view name, Qualifier q = no_qualifier) { return make_field(Source::variable, name, q); }
constexpr Field masked(std::string_view name, std::int32_t mask) {
  Field f = make_field(Source::variable, name);
  f.mask = mask;
  return f;
}
constexpr Field constant(std::int16_t value) {
  Field f = make_field(Source::constant, {});
  f.constant = value;
  return f;
}
// dynamic_variables[1].member
constexpr Field pv(std::string_view member, text::SourcePosition at) {
  Field f = make_field(Source::pv_member, member);
  f.at = at;
  return f;
}
// array[index_variable]
constexpr Field element(std::string_view array, std::string_view index_variable, text::SourcePosition at,
                        Qualifier q = no_qualifier) {
  Field f = make_field(Source::element, array, q);
  f.index_variable = index_variable;
  f.at = at;
  return f;
}

// Positions in the three DDL sources.
constexpr text::SourcePosition univ(int line, int column) { return {text::universal_ddl, line, column}; }
constexpr text::SourcePosition common(int line, int column) { return {text::common_practice_ddl, line, column}; }
constexpr text::SourcePosition device(int line, int column) { return {text::device_ddl, line, column}; }

// The longest list is the reply of commands 0 and 11.
using Fields = FixedList<Field, 13>;

struct Transaction {
  std::int32_t number = 0;
  Fields request;
  Fields reply;
};

struct ResponseCode {
  std::int32_t value = 0;
  host::ResponseCodeType type = host::response_success;
  const text::TaggedText* description = nullptr;
};
constexpr ResponseCode code(std::int32_t value, host::ResponseCodeType type, const text::TaggedText& description) {
  return {value, type, &description};
}

struct Command {
  std::string_view name;
  std::int32_t number = 0;
  host::CommandOperation operation = host::operation_read;
  FixedList<Transaction, 2> transactions;
  FixedList<ResponseCode, 9> response_codes;
};

}  // namespace items::commands
