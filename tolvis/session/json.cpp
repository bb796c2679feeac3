#include "tolvis/session/json.h"

#include <cmath>
#include <cstdio>

namespace tolvis::session {

Json& Json::set(const std::string& key, Json value) {
  if (!std::holds_alternative<Object>(value_)) value_ = Object{};
  auto& object = std::get<Object>(value_);
  for (auto& [k, v] : object)
    if (k == key) return v = std::move(value);
  object.emplace_back(key, std::move(value));
  return object.back().second;
}

Json& Json::push(Json value) {
  if (!std::holds_alternative<Array>(value_)) value_ = Array{};
  auto& array = std::get<Array>(value_);
  array.push_back(std::move(value));
  return array.back();
}

const Json* Json::find(const std::string& key) const {
  if (const auto* object = as_object())
    for (const auto& [k, v] : *object)
      if (k == key) return &v;
  return nullptr;
}

std::string json_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out.push_back(static_cast<char>(c));  // UTF-8 passes through
        }
    }
  }
  return out;
}

std::string Json::dump(int indent) const {
  std::string out;
  write(out, indent, 0);
  out.push_back('\n');
  return out;
}

void Json::write(std::string& out, int indent, int depth) const {
  auto newline = [&](int d) {
    if (indent <= 0) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * d), ' ');
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          if (!std::isfinite(v)) {
            out += "null";
          } else {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.9g", v);
            out += buffer;
          }
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += '"' + json_escape(v) + '"';
        } else if constexpr (std::is_same_v<T, Array>) {
          if (v.empty()) {
            out += "[]";
            return;
          }
          out.push_back('[');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.push_back(',');
            newline(depth + 1);
            v[i].write(out, indent, depth + 1);
          }
          newline(depth);
          out.push_back(']');
        } else {
          if (v.empty()) {
            out += "{}";
            return;
          }
          out.push_back('{');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.push_back(',');
            newline(depth + 1);
            out += '"' + json_escape(v[i].first) + "\":";
            if (indent > 0) out.push_back(' ');
            v[i].second.write(out, indent, depth + 1);
          }
          newline(depth);
          out.push_back('}');
        }
      },
      value_);
}

}  // namespace tolvis::session
