/*
 * Builds 24-bit pictures and checks that the pixel buffer holds exactly width times height times
 * three bytes. An icon resource is decoded by reading its group directory, then the first image's
 * bitmap header and its bottom-up colour rows. All reads go through ByteReader, so any overrun
 * fails as invalid data.
 */
#include "platform/runtime/picture.h"

#include "platform/runtime/byte_reader.h"

namespace platform::runtime {

Picture::Picture(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  // A 2 x 3 picture needs exactly 18 bytes. A width or height of zero or less is refused.
  if (width <= 0 || height <= 0 || pixels_.size() != static_cast<std::size_t>(width) * height * 3)
    raise(E_INVALIDARG, "Picture",
          "pixels do not fill a " + std::to_string(width) + " x " + std::to_string(height) + " picture");
}

host::Ptr<host::IPicture> picture_from_icon(const ResourceDirectory& resources, std::uint16_t group,
                                            std::uint16_t language) {
  const std::string name = "icon group " + std::to_string(group) + " of " + resources.origin();
  ByteReader directory(resources.get(RT_GROUP_ICON, group, language), name);
  const std::uint16_t reserved = directory.u16(), type = directory.u16(), count = directory.u16();
  // The group header is a reserved word (0), a type (1 for icons) and the entry count. An empty
  // group is refused.
  if (reserved != 0 || type != 1 || count == 0) directory.fail("not an icon group");
  // The first entry: width, height, colours, reserved, planes, bit count,
  // size, then the id of its RT_ICON resource.
  directory.take(4 + 2 + 2 + 4);
  const std::uint16_t image_id = directory.u16();

  ByteReader image(resources.get(RT_ICON, image_id, language), "icon " + std::to_string(image_id) + " of " + name);
  const std::uint32_t header_size = image.u32();
  const auto width = static_cast<std::int32_t>(image.u32());
  const auto doubled_height = static_cast<std::int32_t>(image.u32());  // colour rows and mask rows
  const std::uint16_t planes = image.u16(), bit_count = image.u16();
  const std::uint32_t compression = image.u32();
  if (header_size < 40 || planes != 1 || compression != 0) image.fail("not an uncompressed bitmap");
  if (bit_count != 24) image.fail(std::to_string(bit_count) + "-bit colour is not understood");
  // The bitmap height counts colour rows and mask rows together, so it must be even. A height of
  // 32 gives 16 colour rows.
  if (width <= 0 || width > 256 || doubled_height <= 0 || doubled_height > 512 || doubled_height % 2 != 0)
    image.fail("implausible size");
  const std::int32_t height = doubled_height / 2;
  // Colour rows start right after the header, whose size may be more than 40 bytes.
  image.seek(header_size);

  const std::size_t row = static_cast<std::size_t>(width) * 3;
  // Rows are padded to a multiple of 4 bytes. A width of 5 gives 15 bytes of colour in a 16-byte
  // stride.
  const std::size_t stride = (row + 3) / 4 * 4;
  std::vector<std::uint8_t> pixels(row * height);
  for (std::int32_t y = height - 1; y >= 0; --y) {  // stored bottom row first
    const auto stored = image.take(stride);
    // The padding is dropped. The mask rows that follow the colour rows are never read.
    std::copy(stored.begin(), stored.begin() + row, pixels.begin() + static_cast<std::ptrdiff_t>(row * y));
  }
  return std::make_shared<Picture>(width, height, std::move(pixels));
}

}  // namespace platform::runtime
