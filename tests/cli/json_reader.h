// Reads the JSON that the program prints back into the host's JSON model, so
// that tests look things up by key instead of searching text.
#pragma once

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tolvis/session/json.h"

namespace tolvis_test {

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  tolvis::session::Json document() {
    auto value = read_value();
    skip_blanks();
    if (at_ != text_.size()) fail("text after the document");
    return value;
  }

 private:
  tolvis::session::Json read_value() {
    skip_blanks();
    if (at_ >= text_.size()) fail("end of text");
    const char c = text_[at_];
    if (c == '{') return read_object();
    if (c == '[') return read_array();
    if (c == '"') return tolvis::session::Json(read_string());
    if (take("true")) return tolvis::session::Json(true);
    if (take("false")) return tolvis::session::Json(false);
    if (take("null")) return tolvis::session::Json();
    return read_number();
  }
  tolvis::session::Json read_object() {
    auto object = tolvis::session::Json::object();
    ++at_;
    if (skip_blanks(), peek('}')) return ++at_, object;
    for (;;) {
      skip_blanks();
      const auto key = read_string();
      if (skip_blanks(), !peek(':')) fail("':'");
      ++at_;
      object.set(key, read_value());
      if (skip_blanks(), peek('}')) return ++at_, object;
      if (!peek(',')) fail("',' or '}'");
      ++at_;
    }
  }
  tolvis::session::Json read_array() {
    auto array = tolvis::session::Json::array();
    ++at_;
    if (skip_blanks(), peek(']')) return ++at_, array;
    for (;;) {
      array.push(read_value());
      if (skip_blanks(), peek(']')) return ++at_, array;
      if (!peek(',')) fail("',' or ']'");
      ++at_;
    }
  }
  std::string read_string() {
    if (!peek('"')) fail("a string");
    std::string out;
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      if (text_[at_] != '\\') {
        out.push_back(text_[at_]);
        continue;
      }
      const char escaped = text_.at(++at_);
      switch (escaped) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          const auto code = std::stoul(std::string(text_.substr(at_ + 1, 4)), nullptr, 16);
          if (code >= 0x80) fail("\\u beyond ASCII");
          out.push_back(static_cast<char>(code));
          at_ += 4;
          break;
        }
        default: out.push_back(escaped);
      }
    }
    if (at_ >= text_.size()) fail("the end of a string");
    ++at_;
    return out;
  }
  tolvis::session::Json read_number() {
    const auto start = at_;
    while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) ||
                                  std::string_view("+-.eE").find(text_[at_]) != std::string_view::npos))
      ++at_;
    const std::string number(text_.substr(start, at_ - start));
    if (number.empty()) fail("a value");
    if (number.find_first_of(".eE") == std::string::npos)
      return tolvis::session::Json(std::int64_t{std::stoll(number)});
    return tolvis::session::Json(std::stod(number));
  }
  void skip_blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  [[noreturn]] void fail(const char* expected) const {
    throw std::runtime_error("JSON: expected " + std::string(expected) + " at offset " + std::to_string(at_));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// A scalar as JSON text: 1, "text", null.
inline std::string scalar(const tolvis::session::Json* value) {
  if (!value) return "(absent)";
  auto text = value->dump(0);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The element of an array of objects whose "name" is `name`, or null.
inline const tolvis::session::Json* named(const tolvis::session::Json* array, const std::string& name) {
  if (!array || !array->as_array()) return nullptr;
  for (const auto& element : *array->as_array())
    if (const auto* n = element.find("name"); n && n->as_string() && *n->as_string() == name) return &element;
  return nullptr;
}

}  // namespace tolvis_test
