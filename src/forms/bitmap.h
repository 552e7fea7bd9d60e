// Device-independent bitmaps as the resource table stores them: BITMAPFILEHEADER optional,
// 40-byte BITMAPINFOHEADER, 24-bit or 8-bit with a colour table, uncompressed, bottom-up or
// top-down. Decoded once into 0x00RRGGBB pixels, top row first.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "forms/types.h"

namespace forms {

struct Bitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;       // as stored: 8 or 24
  std::vector<Color> pixels;  // width * height, row-major, top row first
  Color at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool empty() const { return width == 0 || height == 0; }
};

// nullopt for anything that is not such a bitmap; never reads past the span.
std::optional<Bitmap> DecodeDib(std::span<const std::byte> bytes);

// The bitmap resource of that name ("ImageRumbold"), decoded; empty if there is none.
Bitmap LoadBitmapResource(std::string_view name);

}  // namespace forms
