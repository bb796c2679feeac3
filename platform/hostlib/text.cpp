#include "platform/hostlib/text.h"

#include <mutex>
#include <unordered_set>

namespace platform::hostlib {

namespace {

// Looked up by string_view, so that a text already stored costs no copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct Pool {
  std::mutex mutex;
  // Node-based: the stored strings never move once inserted.
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
};

Pool& pool() {
  static Pool* instance = new Pool;  // never destroyed: Texts may outlive static destruction
  return *instance;
}

}  // namespace

const std::string* Text::empty_text() {
  static const std::string* empty = &*pool().texts.emplace().first;
  return empty;
}

const std::string* Text::intern(std::string_view text) {
  if (text.empty()) return empty_text();
  auto& p = pool();
  std::lock_guard lock(p.mutex);
  if (auto found = p.texts.find(text); found != p.texts.end()) return &*found;
  return &*p.texts.emplace(text).first;
}

std::optional<Text> Text::stored(std::string_view text) {
  if (text.empty()) return Text();
  auto& p = pool();
  std::lock_guard lock(p.mutex);
  if (auto found = p.texts.find(text); found != p.texts.end()) return Text(&*found);
  return std::nullopt;
}

}  // namespace platform::hostlib
