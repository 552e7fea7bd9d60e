/*
 * Converts icons into StatusNotifierItem pixel images, and marshals the tray's structures to and
 * from D-Bus arguments. Each pair of operators writes and reads the fields in the order of the
 * signature noted in the header, so the two must change together. Menu layouts nest: each child
 * goes out as a variant holding another layout, and reading unwraps it through the same operator.
 * RegisterDBusTypes must run before any of these types is sent or received.
 */
#include "qt/dbus_types.h"

#include <QDBusMetaType>
#include <QImage>
#include <QPixmap>
#include <QtEndian>
#include <algorithm>

namespace blrqt {

// Sorted smallest first by area, so a 16x16 image (256) goes before a 22x22 one (484). A size
// whose pixmap comes out null is skipped.
DBusImageList ToDBusImages(const QIcon& icon) {
  QList<QSize> sizes = icon.availableSizes();
  std::sort(sizes.begin(), sizes.end(),
            [](QSize a, QSize b) { return a.width() * a.height() < b.width() * b.height(); });
  DBusImageList images;
  for (const QSize size : sizes) {
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    DBusImage out{image.width(), image.height(), {}};
    // Four bytes per pixel, counted in qsizetype: a 22x22 image needs 1936.
    out.pixels.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    auto* to = reinterpret_cast<uchar*>(out.pixels.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      // A pixel 0xAARRGGBB goes out as the bytes AA, RR, GG, BB, whatever the host's byte order.
      for (int x = 0; x < image.width(); ++x, to += 4) qToBigEndian<quint32>(row[x], to);
    }
    images.push_back(std::move(out));
  }
  return images;
}

// Lets QtDBus marshal each structure and list through the operators below, and demarshal the
// replies and signals that carry them.
void RegisterDBusTypes() {
  qDBusRegisterMetaType<DBusImage>();
  qDBusRegisterMetaType<DBusImageList>();
  qDBusRegisterMetaType<DBusToolTip>();
  qDBusRegisterMetaType<DBusMenuLayout>();
  qDBusRegisterMetaType<DBusMenuItem>();
  qDBusRegisterMetaType<DBusMenuItemList>();
  qDBusRegisterMetaType<DBusMenuItemKeys>();
  qDBusRegisterMetaType<DBusMenuItemKeysList>();
  qDBusRegisterMetaType<DBusMenuEvent>();
  qDBusRegisterMetaType<DBusMenuEventList>();
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusImage& image) {
  arg.beginStructure();
  arg << image.width << image.height << image.pixels;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusImage& image) {
  arg.beginStructure();
  arg >> image.width >> image.height >> image.pixels;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusToolTip& tip) {
  arg.beginStructure();
  arg << tip.iconName << tip.images << tip.title << tip.text;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusToolTip& tip) {
  arg.beginStructure();
  arg >> tip.iconName >> tip.images >> tip.title >> tip.text;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& layout) {
  arg.beginStructure();
  arg << layout.id << layout.properties;
  // The children are an array of variants, each wrapping a layout that this operator writes again,
  // to any depth.
  arg.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const DBusMenuLayout& child : layout.children)
    arg << QDBusVariant(QVariant::fromValue(child));
  arg.endArray();
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& layout) {
  arg.beginStructure();
  arg >> layout.id >> layout.properties;
  // Cleared first, so that a reused layout keeps none of its earlier children.
  layout.children.clear();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    // A received child arrives as a QDBusArgument inside the variant, and qdbus_cast reads it with
    // this same operator.
    layout.children.push_back(qdbus_cast<DBusMenuLayout>(child.variant().value<QDBusArgument>()));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& keys) {
  arg.beginStructure();
  arg << keys.id << keys.names;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& keys) {
  arg.beginStructure();
  arg >> keys.id >> keys.names;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event) {
  arg.beginStructure();
  // The wire order is item, event, data, timestamp, as in (isvu).
  arg << event.id << event.eventId << event.data << event.timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event) {
  arg.beginStructure();
  arg >> event.id >> event.eventId >> event.data >> event.timestamp;
  arg.endStructure();
  return arg;
}

}  // namespace blrqt
