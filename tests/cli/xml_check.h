// A small XML reader for the pages and plots the program writes: it checks
// that a document is well-formed (elements nested and closed, attributes
// quoted and not repeated, only XML's own entities and character references)
// and gives the elements back so that a test can look into them.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvis_test {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<std::unique_ptr<XmlElement>> children;
  std::string text;  // the text directly inside, entities resolved

  // Every element of that name below this one (depth first), this one included.
  void find_all(std::string_view wanted, std::vector<const XmlElement*>& found) const {
    if (name == wanted) found.push_back(this);
    for (const auto& child : children) child->find_all(wanted, found);
  }
  std::vector<const XmlElement*> all(std::string_view wanted) const {
    std::vector<const XmlElement*> found;
    find_all(wanted, found);
    return found;
  }
  // All text inside, children's included.
  std::string all_text() const {
    std::string out = text;
    for (const auto& child : children) out += child->all_text();
    return out;
  }
  std::string attribute(const std::string& key) const {
    const auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
  }
};

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}

  // The root element; XmlError says where the document is not well-formed.
  std::unique_ptr<XmlElement> document() {
    skip_prolog();
    if (!at("<")) fail("no root element");
    auto root = element();
    skip_misc();
    if (at_ != text_.size()) fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    const auto line =
        1 + std::count(text_.begin(), text_.begin() + static_cast<long>(std::min(at_, text_.size())), '\n');
    throw XmlError(what + " (line " + std::to_string(line) + ")");
  }
  bool at(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
  void skip_blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  void skip_past(std::string_view end) {
    const auto found = text_.find(end, at_);
    if (found == std::string_view::npos) fail("'" + std::string(end) + "' missing");
    at_ = found + end.size();
  }
  void skip_misc() {
    for (;;) {
      skip_blanks();
      if (at("<!--"))
        skip_past("-->");
      else if (at("<?"))
        skip_past("?>");
      else
        return;
    }
  }
  void skip_prolog() {
    skip_misc();
    if (at("<!DOCTYPE")) skip_past(">");
    skip_misc();
  }
  unsigned long character_reference(std::string_view digits) const {
    const bool hex = !digits.empty() && digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) fail("an empty character reference");
    unsigned long code = 0;
    for (const char c : digits) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(c))
                            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                            : -1;
      if (digit < 0) fail("a malformed character reference");
      code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    if (code == 0 || code > 0x10FFFF) fail("a character reference out of range");
    return code;
  }
  static void append_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  std::string name() {
    const auto start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
                                  text_[at_] == '_' || text_[at_] == ':' || text_[at_] == '.'))
      ++at_;
    if (start == at_) fail("a name expected");
    return std::string(text_.substr(start, at_ - start));
  }
  // Text up to `end`, entities resolved; '<' is not allowed in it.
  std::string characters(char end) {
    std::string out;
    while (at_ < text_.size() && text_[at_] != end) {
      const char c = text_[at_];
      if (c == '<') fail("'<' in text or attribute");
      if (c == '&') {
        const auto semicolon = text_.find(';', at_);
        if (semicolon == std::string_view::npos || semicolon - at_ > 10) fail("an unterminated entity");
        const auto entity = text_.substr(at_ + 1, semicolon - at_ - 1);
        if (entity == "amp")
          out += '&';
        else if (entity == "lt")
          out += '<';
        else if (entity == "gt")
          out += '>';
        else if (entity == "quot")
          out += '"';
        else if (entity == "apos")
          out += '\'';
        else if (entity.size() > 1 && entity[0] == '#')
          append_utf8(out, character_reference(entity.substr(1)));
        else
          fail("unknown entity &" + std::string(entity) + ";");
        at_ = semicolon + 1;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') fail("a control character");
      out += c;
      ++at_;
    }
    return out;
  }
  std::unique_ptr<XmlElement> element() {
    ++at_;  // '<'
    auto e = std::make_unique<XmlElement>();
    e->name = name();
    for (;;) {
      skip_blanks();
      if (at("/>")) {
        at_ += 2;
        return e;
      }
      if (at(">")) {
        ++at_;
        break;
      }
      const auto key = name();
      skip_blanks();
      if (!at("=")) fail("attribute " + key + " without a value");
      ++at_;
      skip_blanks();
      if (!at("\"") && !at("'")) fail("attribute " + key + " not quoted");
      const char quote = text_[at_++];
      auto value = characters(quote);
      if (at_ >= text_.size()) fail("attribute " + key + " not closed");
      ++at_;
      if (!e->attributes.emplace(key, std::move(value)).second) fail("attribute " + key + " twice");
    }
    for (;;) {
      e->text += characters('<');
      if (at_ >= text_.size()) fail("<" + e->name + "> not closed");
      if (at("</")) {
        at_ += 2;
        const auto closing = name();
        if (closing != e->name) fail("<" + e->name + "> closed by </" + closing + ">");
        skip_blanks();
        if (!at(">")) fail("'>' expected");
        ++at_;
        return e;
      }
      if (at("<!--")) {
        skip_past("-->");
        continue;
      }
      if (at("<![CDATA[")) {
        at_ += 9;
        const auto end = text_.find("]]>", at_);
        if (end == std::string_view::npos) fail("CDATA not closed");
        e->text += std::string(text_.substr(at_, end - at_));
        at_ = end + 3;
        continue;
      }
      e->children.push_back(element());
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace tolvis_test
