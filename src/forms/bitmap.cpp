#include "forms/bitmap.h"

#include <cstdint>

#include "resources/resources.h"

namespace forms {

namespace {

// Little-endian reads that give nullopt instead of reading past the span.
struct Reader {
  std::span<const std::byte> b;
  std::optional<std::uint32_t> u(std::size_t at, int n) const {
    if (at > b.size() || b.size() - at < static_cast<std::size_t>(n)) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(b[at + i]);
    return v;
  }
};

}  // namespace

std::optional<Bitmap> DecodeDib(std::span<const std::byte> bytes) {
  Reader r{bytes};
  std::size_t info = 0;
  std::optional<std::uint32_t> pixelOffset;
  if (r.u(0, 2) == 0x4D42u) {  // "BM": a file header comes first
    info = 14;
    pixelOffset = r.u(10, 4);
  }
  auto headerSize = r.u(info, 4);
  auto w = r.u(info + 4, 4), h = r.u(info + 8, 4);
  auto planes = r.u(info + 12, 2), bpp = r.u(info + 14, 2), compression = r.u(info + 16, 4);
  auto clrUsed = r.u(info + 32, 4);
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

  Bitmap bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.bitsPerPixel = static_cast<int>(*bpp);
  bmp.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::size_t row =
        dataAt + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      Color c = 0;
      if (*bpp == 24) {
        c = *r.u(row + static_cast<std::size_t>(x) * 3, 3);  // B, G, R in memory order
      } else {
        const std::uint32_t index = *r.u(row + static_cast<std::size_t>(x), 1);
        if (index >= paletteCount) return std::nullopt;
        auto entry = r.u(paletteAt + index * 4, 3);
        if (!entry) return std::nullopt;
        c = *entry;
      }
      bmp.pixels[static_cast<std::size_t>(y * width + x)] = c & 0xFFFFFF;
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
