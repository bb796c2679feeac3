#include "text/tagged_text.h"

namespace text {

std::string TaggedText::str() const {
  std::string joined;
  joined.reserve(size());
  for (std::size_t i = 0; i < count_; ++i) joined.append(pieces_[i]);
  return joined;
}

const std::string& TaggedText::join_once() const {
  const std::string* made = new std::string(str());
  const std::string* kept = nullptr;
  // Another thread may have joined the same text meanwhile: its copy stays.
  if (joined_.compare_exchange_strong(kept, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *kept;
}

}  // namespace text
