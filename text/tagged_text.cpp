#include "text/tagged_text.h"

namespace text {

std::string TaggedText::str() const {
  std::string joined;
  joined.reserve(size());
  for (std::size_t i = 0; i < count_; ++i) joined.append(pieces_[i]);
  return joined;
}

}  // namespace text
