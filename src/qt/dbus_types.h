// The structures the tray's D-Bus interfaces carry (StatusNotifierItem's images and tooltip,
// dbusmenu's layout, items and events), with their marshalling.
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace blrqt {

// (iiay): width, height, ARGB32 pixels in network byte order.
struct DBusImage {
  int width = 0;
  int height = 0;
  QByteArray pixels;
};
using DBusImageList = QList<DBusImage>;

// (sa(iiay)ss): icon name, images, title, text.
struct DBusToolTip {
  QString iconName;
  DBusImageList images;
  QString title;
  QString text;
};

// (ia{sv}av): an item, its properties, and its children each as a variant holding the same.
struct DBusMenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayout> children;
};

// (ia{sv}) and (ias).
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;
struct DBusMenuItemKeys {
  int id = 0;
  QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// (isvu): item, event, data, timestamp.
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// Every image of the icon, smallest first.
DBusImageList ToDBusImages(const QIcon& icon);

// Once, before any of them goes on the bus.
void RegisterDBusTypes();

QDBusArgument& operator<<(QDBusArgument& arg, const DBusImage& image);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusImage& image);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusToolTip& tip);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event);

}  // namespace blrqt

Q_DECLARE_METATYPE(blrqt::DBusImage)
Q_DECLARE_METATYPE(blrqt::DBusToolTip)
Q_DECLARE_METATYPE(blrqt::DBusMenuLayout)
Q_DECLARE_METATYPE(blrqt::DBusMenuItem)
Q_DECLARE_METATYPE(blrqt::DBusMenuItemKeys)
Q_DECLARE_METATYPE(blrqt::DBusMenuEvent)
