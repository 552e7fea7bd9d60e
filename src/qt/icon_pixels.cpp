// Run when the program is built: decodes the icon's PNGs into the layout of _NET_WM_ICON (width,
// height, then that many ARGB pixels, 32 bits each, not premultiplied), one image after another,
// so that the program decodes nothing at start-up and its windows' icons are those bytes.
//
//   icon_pixels OUTPUT PNG...
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: icon_pixels OUTPUT PNG...\n", stderr);
    return 2;
  }
  std::vector<std::uint32_t> out;
  for (int i = 2; i < argc; ++i) {
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
      std::fprintf(stderr, "icon_pixels: cannot read %s\n", argv[i]);
      return 1;
    }
    out.push_back(static_cast<std::uint32_t>(image.width()));
    out.push_back(static_cast<std::uint32_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      out.insert(out.end(), row, row + image.width());
    }
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  const bool ok = f && std::fwrite(out.data(), sizeof out[0], out.size(), f) == out.size();
  if (!f || std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
