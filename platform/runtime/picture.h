// The standard picture object, and making one from an icon resource.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture.h"
#include "platform/runtime/api.h"
#include "platform/runtime/resources.h"

namespace platform::runtime {

// A 24-bit colour image, rows top to bottom, each pixel blue, green, red.
class COM_API Picture final : public host::IPicture {
 public:
  Picture(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> pixels);

  std::int32_t Width() const override { return width_; }
  std::int32_t Height() const override { return height_; }
  std::int32_t BitsPerPixel() const override { return 24; }
  std::vector<std::uint8_t> Pixels() const override { return pixels_; }
  std::string ObjectName() const override { return "Picture"; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint8_t> pixels_;
};

// A new picture of the first image of icon group `group`: the group
// (RT_GROUP_ICON) names its images, each an RT_ICON resource holding a
// device-independent bitmap (header, colour rows bottom to top, transparency
// mask). Only 24-bit colour images are understood; anything else fails.
COM_API host::Ptr<host::IPicture> picture_from_icon(const ResourceDirectory& resources, std::uint16_t group,
                                                    std::uint16_t language);

}  // namespace platform::runtime
