// The platform's standard picture object, made from an icon resource.
#pragma once

#include <cstdint>
#include <vector>

#include "host/object.h"

namespace host {

class HOST_API IPicture : public virtual Unknown {
 public:
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  virtual std::int32_t BitsPerPixel() const = 0;
  // Rows top to bottom, each pixel blue, green, red.
  virtual std::vector<std::uint8_t> Pixels() const = 0;
};

}  // namespace host
