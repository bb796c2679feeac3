// The value type and the error type of the host interfaces.
#include <cmath>
#include <cstdio>

#include "host/error.h"
#include "host/object.h"
#include "host/value.h"

namespace host {

Error::Error(std::uint32_t number, std::string source, std::string description)
    : std::runtime_error(source + ": " + description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

std::string_view to_string(ValueType type) {
  switch (type) {
    case ValueType::empty: return "empty";
    case ValueType::int16: return "int16";
    case ValueType::int32: return "int32";
    case ValueType::float32: return "float";
    case ValueType::float64: return "double";
    case ValueType::boolean: return "bool";
    case ValueType::text: return "text";
    case ValueType::object: return "object";
    case ValueType::uint8: return "uint8";
    case ValueType::int32_ref: return "int32_ref";
    case ValueType::float_ref: return "float_ref";
    case ValueType::int32_array_ref: return "int32_array_ref";
  }
  return "?";
}

bool Value::is_integer() const {
  switch (type()) {
    case ValueType::uint8:
    case ValueType::int16:
    case ValueType::int32:
    case ValueType::boolean: return true;
    default: return false;
  }
}

bool Value::is_numeric() const { return is_integer() || type() == ValueType::float32 || type() == ValueType::float64; }

std::int64_t Value::to_integer() const {
  switch (type()) {
    case ValueType::empty: return 0;
    case ValueType::uint8: return as_uint8();
    case ValueType::int16: return as_int16();
    case ValueType::int32: return as_int32();
    case ValueType::boolean: return as_bool().bits;
    default: throw Error(E_INVALIDARG, "Value", "not an integer: " + describe());
  }
}

double Value::to_number() const {
  switch (type()) {
    case ValueType::float32: return as_float();
    case ValueType::float64: return as_double();
    default: return static_cast<double>(to_integer());
  }
}

static std::string format_floating(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

std::string Value::describe() const {
  switch (type()) {
    case ValueType::empty: return "empty";
    case ValueType::int16: return "i16:" + std::to_string(as_int16());
    case ValueType::int32: return "i32:" + std::to_string(as_int32());
    case ValueType::float32: return "f32:" + format_floating(as_float());
    case ValueType::float64: return "f64:" + format_floating(as_double());
    case ValueType::boolean: return "bool:" + std::to_string(as_bool().bits);
    case ValueType::text: return "text:\"" + as_text() + "\"";
    case ValueType::object: return as_object() ? "obj:" + as_object()->ObjectName() : "null";
    case ValueType::uint8: return "u8:" + std::to_string(as_uint8());
    case ValueType::int32_ref: return "ref:i32";
    case ValueType::float_ref: return "ref:f32";
    case ValueType::int32_array_ref: return "ref:i32[" + std::to_string(as_int32_array_ref().target.size()) + "]";
  }
  return "?";
}

bool numerically_equal(const Value& value, double constant) {
  if (!value.is_empty() && !value.is_numeric()) return false;
  return value.to_number() == constant;
}

}  // namespace host
