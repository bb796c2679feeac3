// The one value type that crosses the host interfaces.
//
// It mirrors an automation VARIANT: the kind of a value is part of the
// contract. A minimum passed as a 16-bit integer and one passed as a double
// are different calls to the host, so the kind is kept and never widened.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/api.h"

namespace host {

class Unknown;

// A 16-bit automation boolean: true is -1, false is 0. Other bit patterns can
// reach us from a host (1, for instance) and must survive untouched, because
// the method frame tests them bitwise.
struct Bool16 {
  std::int16_t bits = 0;
  static constexpr Bool16 from(bool b) { return Bool16{static_cast<std::int16_t>(b ? -1 : 0)}; }
  constexpr explicit operator bool() const { return bits != 0; }
  friend constexpr bool operator==(Bool16, Bool16) = default;
};
inline constexpr Bool16 True16{-1};
inline constexpr Bool16 False16{0};

// Locals handed to a method runtime travel by reference, as in automation.
struct Int32Ref {
  std::int32_t* target = nullptr;
  friend bool operator==(Int32Ref, Int32Ref) = default;
};
struct FloatRef {
  float* target = nullptr;
  friend bool operator==(FloatRef, FloatRef) = default;
};
struct Int32ArrayRef {
  std::span<std::int32_t> target;
  friend bool operator==(Int32ArrayRef a, Int32ArrayRef b) {
    return a.target.data() == b.target.data() && a.target.size() == b.target.size();
  }
};

enum class ValueType : std::uint8_t {
  empty,
  int16,
  int32,
  float32,
  float64,
  boolean,
  text,
  object,
  uint8,
  int32_ref,
  float_ref,
  int32_array_ref,
};

HOST_API std::string_view to_string(ValueType type);

class HOST_API Value {
 public:
  Value() = default;
  Value(std::int16_t v) : data_(v) {}
  Value(std::int32_t v) : data_(v) {}
  Value(float v) : data_(v) {}
  Value(double v) : data_(v) {}
  Value(Bool16 v) : data_(v) {}
  Value(std::uint8_t v) : data_(v) {}
  Value(std::string v) : data_(std::move(v)) {}
  Value(std::string_view v) : data_(std::string(v)) {}
  Value(const char* v) : data_(std::string(v)) {}
  Value(std::shared_ptr<Unknown> v) : data_(std::move(v)) {}
  template <class T>
  requires std::is_base_of_v<Unknown, T> Value(std::shared_ptr<T> v) : data_(std::shared_ptr<Unknown>(std::move(v))) {}
  Value(Int32Ref v) : data_(v) {}
  Value(FloatRef v) : data_(v) {}
  Value(Int32ArrayRef v) : data_(v) {}

  ValueType type() const { return static_cast<ValueType>(data_.index()); }
  bool is_empty() const { return type() == ValueType::empty; }
  bool is_integer() const;  // uint8, int16, int32 or boolean
  bool is_numeric() const;  // an integer or a float of either width

  std::int16_t as_int16() const { return std::get<std::int16_t>(data_); }
  std::int32_t as_int32() const { return std::get<std::int32_t>(data_); }
  float as_float() const { return std::get<float>(data_); }
  double as_double() const { return std::get<double>(data_); }
  Bool16 as_bool() const { return std::get<Bool16>(data_); }
  std::uint8_t as_uint8() const { return std::get<std::uint8_t>(data_); }
  const std::string& as_text() const { return std::get<std::string>(data_); }
  const std::shared_ptr<Unknown>& as_object() const { return std::get<std::shared_ptr<Unknown>>(data_); }
  Int32Ref as_int32_ref() const { return std::get<Int32Ref>(data_); }
  FloatRef as_float_ref() const { return std::get<FloatRef>(data_); }
  Int32ArrayRef as_int32_array_ref() const { return std::get<Int32ArrayRef>(data_); }

  // Numeric view, as an automation host compares: empty reads as 0, booleans
  // as their bits. Throws host::Error for texts, objects and references.
  double to_number() const;
  // Integer view of an integer-typed value (empty reads as 0); throws otherwise.
  std::int64_t to_integer() const;

  // Same kind and same content.
  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

  // For logs and test messages: "i16:1", "f64:3.6", "text:\"mA\"", "null".
  std::string describe() const;

 private:
  std::variant<std::monostate, std::int16_t, std::int32_t, float, double, Bool16, std::string, std::shared_ptr<Unknown>,
               std::uint8_t, Int32Ref, FloatRef, Int32ArrayRef>
      data_;
};

// Numeric equality as the device description compares a variable's value with
// a constant: an empty value equals 0.
HOST_API bool numerically_equal(const Value& value, double constant);

}  // namespace host
