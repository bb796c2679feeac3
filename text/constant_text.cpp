#include "text/constant_text.h"

#include <cstdint>
#include <iterator>
#include <unordered_map>

namespace text {

const std::string& held(std::string_view constant) {
  // The strings used last, by a few bits of where their constant is stored,
  // in front of every string made on this thread.
  struct Recent {
    const char* data = nullptr;
    const std::string* kept = nullptr;
  };
  thread_local Recent recent[256];
  thread_local std::unordered_map<const char*, std::string> strings;
  auto& last = recent[(reinterpret_cast<std::uintptr_t>(constant.data()) >> 3) % std::size(recent)];
  if (last.data == constant.data() && std::string_view(*last.kept) == constant) return *last.kept;
  auto& kept = strings[constant.data()];
  // Made on first use; a text stored at the same place but different (which
  // a constant never is) replaces it rather than being answered wrongly.
  if (std::string_view(kept) != constant) kept.assign(constant);
  last = {constant.data(), &kept};
  return kept;
}

}  // namespace text
