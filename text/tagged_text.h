// Language-tagged texts.
//
// Every text that the server hands to a host for display carries all of its
// translations in one string: the default (English) text, then sections each
// introduced by a tag. The server never picks a language; it stores the
// pieces as constants and joins them when a builder passes the text on.
//
//   sectioned:     "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu"
//   fully tagged:  "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO"
//   numbered:      "SET TAG NUMBER|049MESSTELLE"
//
// A long section may be stored as several pieces; a piece continues exactly
// where the previous one stopped. Blanks and line breaks are part of the text.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace text {

// Section tags, in the order in which they follow the default text.
inline constexpr std::string_view fr = "|fr|";
inline constexpr std::string_view de = "|de|";
inline constexpr std::string_view kt = "|kt|";  // Japanese in Latin letters
// Tags of the fully tagged form, where English is tagged as well.
inline constexpr std::string_view en = "|en|";
inline constexpr std::string_view it = "|it|";
// The German section of the numbered form used by the device's own texts.
inline constexpr std::string_view de049 = "|049";

inline constexpr std::string_view crlf = "\r\n";

class TaggedText {
 public:
  static constexpr std::size_t max_pieces = 24;

  constexpr TaggedText() = default;
  // A text given as its pieces: default text, then tag, section, tag, ...
  // Sections may span several pieces.
  template <class... Pieces>
  constexpr TaggedText(std::string_view first, Pieces... rest)
      : pieces_{first, std::string_view(rest)...}, count_(1 + sizeof...(rest)) {
    static_assert(1 + sizeof...(rest) <= max_pieces, "too many pieces in one text");
  }
  // A copy has the same pieces; it joins them again when asked.
  constexpr TaggedText(const TaggedText& other) : pieces_(other.pieces_), count_(other.count_) {}
  constexpr TaggedText& operator=(const TaggedText& other) {
    pieces_ = other.pieces_;
    count_ = other.count_;
    if (!std::is_constant_evaluated()) joined_.store(nullptr, std::memory_order_relaxed);
    return *this;
  }

  // The joined text that the host receives.
  std::string str() const;
  // The same, joined on first use and kept for good: for the texts of the
  // catalogues, which live as long as the program and are passed on every
  // time a host builds a model. A text that does not live as long (a local
  // one) uses str().
  const std::string& joined() const {
    const auto* kept = joined_.load(std::memory_order_acquire);
    return kept ? *kept : join_once();
  }
  // Length of the joined text.
  constexpr std::size_t size() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count_; ++i) n += pieces_[i].size();
    return n;
  }
  constexpr bool empty() const { return size() == 0; }
  constexpr std::size_t piece_count() const { return count_; }
  constexpr std::string_view piece(std::size_t i) const { return pieces_[i]; }

  // Checks the stored form: sections are never empty, the default text is
  // not empty when sections follow, "|fr|", "|de|", "|kt|" come in that
  // order, the numbered form does not mix with the tags, and ".b." / ".e."
  // occur only in pairs inside a "|kt|" section. For static_assert.
  constexpr bool well_formed() const;

 private:
  static constexpr bool is_tag(std::string_view p) {
    return p == fr || p == de || p == kt || p == en || p == it || p == de049;
  }
  static constexpr int sectioned_rank(std::string_view tag) {
    return tag == fr ? 1 : tag == de ? 2 : tag == kt ? 3 : 0;
  }

  const std::string& join_once() const;

  std::array<std::string_view, max_pieces> pieces_{};
  std::size_t count_ = 0;
  // What joined() made; never freed, as the text it belongs to never goes.
  mutable std::atomic<const std::string*> joined_{nullptr};
};

constexpr bool TaggedText::well_formed() const {
  if (count_ == 0) return true;
  const bool fully_tagged = pieces_[0] == en;
  bool numbered = false, sectioned = false;
  int last_rank = 0;
  bool in_kt = false, mark_open = false;
  std::size_t section_length = fully_tagged ? 0 : pieces_[0].size();
  bool any_tag = fully_tagged;
  for (std::size_t i = fully_tagged ? 1 : 0; i < count_; ++i) {
    const auto p = pieces_[i];
    if (is_tag(p)) {
      if (section_length == 0) return false;  // an empty default text or section
      if (mark_open) return false;
      any_tag = true;
      section_length = 0;
      in_kt = p == kt;
      if (p == de049) {
        numbered = true;
      } else if (!fully_tagged) {
        if (p == en || p == it) return false;
        sectioned = true;
        if (sectioned_rank(p) <= last_rank) return false;
        last_rank = sectioned_rank(p);
      }
      continue;
    }
    section_length += p.size();
    for (std::size_t k = 0; k + 3 <= p.size(); ++k) {
      const auto mark = p.substr(k, 3);
      if (mark == ".b." || mark == ".e.") {
        if (!in_kt) return false;
        if ((mark == ".b.") == mark_open) return false;
        mark_open = !mark_open;
      }
    }
  }
  if (numbered && (sectioned || fully_tagged)) return false;
  if (any_tag && section_length == 0) return false;
  return !mark_open;
}

}  // namespace text
