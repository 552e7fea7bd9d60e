#include "forms/bitmap.h"

#include <array>
#include <cstdint>

#include "resources/bytes.h"
#include "resources/resources.h"

namespace forms {

std::optional<Bitmap> DecodeDib(std::span<const std::byte> bytes) {
  // Every field is read bounded by the bytes: the offsets and sizes come from the file.
  using res::LittleEndianAt;
  std::size_t info = 0;
  std::optional<std::uint32_t> pixelOffset;
  if (LittleEndianAt<2>(bytes, 0) == 0x4D42u) {  // "BM": a file header comes first
    info = 14;
    pixelOffset = LittleEndianAt<4>(bytes, 10);
  }
  auto headerSize = LittleEndianAt<4>(bytes, info);
  auto w = LittleEndianAt<4>(bytes, info + 4), h = LittleEndianAt<4>(bytes, info + 8);
  auto planes = LittleEndianAt<2>(bytes, info + 12), bpp = LittleEndianAt<2>(bytes, info + 14);
  auto compression = LittleEndianAt<4>(bytes, info + 16);
  auto clrUsed = LittleEndianAt<4>(bytes, info + 32);
  if (!headerSize || *headerSize != 40 || !w || !h || planes != 1u || !bpp || compression != 0u ||
      !clrUsed)
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(*w);
  auto height = static_cast<std::int32_t>(*h);
  const bool bottomUp = height > 0;
  if (!bottomUp) height = -height;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return std::nullopt;
  if (*bpp != 24 && *bpp != 8) return std::nullopt;

  std::size_t paletteAt = info + 40;
  std::size_t paletteCount = *bpp == 8 ? (*clrUsed == 0 ? 256 : *clrUsed) : 0;
  if (paletteCount > 256) return std::nullopt;
  std::size_t dataAt = pixelOffset ? *pixelOffset : paletteAt + paletteCount * 4;
  const std::size_t stride = ((static_cast<std::size_t>(width) * *bpp + 31) / 32) * 4;
  if (dataAt > bytes.size() || (bytes.size() - dataAt) / stride < static_cast<std::size_t>(height))
    return std::nullopt;

  // The colour table's entries that lie inside the bytes, read once; a pixel that names one past
  // them (or past the table) makes the file unreadable.
  std::array<Color, 256> palette{};
  std::size_t readable = 0;
  for (; readable < paletteCount; ++readable) {
    auto entry = LittleEndianAt<3>(bytes, paletteAt + readable * 4);
    if (!entry) break;
    palette[readable] = *entry & 0xFFFFFF;
  }

  Bitmap bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.bitsPerPixel = static_cast<int>(*bpp);
  bmp.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Inside the bytes, by the row check above.
    const std::span<const std::byte> row = bytes.subspan(
        dataAt + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y), stride);
    const std::span<Color> out =
        std::span(bmp.pixels)
            .subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                     static_cast<std::size_t>(width));
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      if (*bpp == 24) {
        // B, G, R in memory order.
        out[x] = res::LittleEndian(row.subspan(x * 3).first<3>());
      } else {
        const auto index = std::to_integer<std::size_t>(row[x]);
        if (index >= readable) return std::nullopt;
        out[x] = palette[index];
      }
    }
  }
  return bmp;
}

Bitmap LoadBitmapResource(std::string_view name) {
  auto found = res::Find("BITMAP", name);
  if (!found) return {};
  return DecodeDib(found->bytes).value_or(Bitmap{});
}

}  // namespace forms
