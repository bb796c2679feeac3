#include "text/constant_text.h"

#include <unordered_map>

namespace text {

const std::string& held(std::string_view constant) {
  thread_local std::unordered_map<const char*, std::string> strings;
  auto& kept = strings[constant.data()];
  // Made on first use; a text stored at the same place but different (which
  // a constant never is) replaces it rather than being answered wrongly.
  if (kept.size() != constant.size() || std::string_view(kept) != constant) kept.assign(constant);
  return kept;
}

}  // namespace text
