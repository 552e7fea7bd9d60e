// The icon on D-Bus tray hosts: a StatusNotifierItem of our own with its menu exported as
// dbusmenu, registered with the session's StatusNotifierWatcher whenever one with a host is
// there. Every call to a peer is asynchronous and bounded; whatever a peer sends, the program
// only does what the forms layer would do for the same press or choice.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app_id.h"
#include "forms/backend.h"
#include "qt/dbus_menu.h"
#include "qt/dbus_types.h"
#include "qt/qt_text.h"
#include "qt/task_queue.h"

namespace blrqt {

// org.kde.StatusNotifierItem at /StatusNotifierItem.
class SniItem final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(blrqt::DBusImageList IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ OverlayIconName)
  Q_PROPERTY(blrqt::DBusImageList OverlayIconPixmap READ OverlayIconPixmap)
  Q_PROPERTY(QString AttentionIconName READ AttentionIconName)
  Q_PROPERTY(blrqt::DBusImageList AttentionIconPixmap READ AttentionIconPixmap)
  Q_PROPERTY(QString AttentionMovieName READ AttentionMovieName)
  Q_PROPERTY(blrqt::DBusToolTip ToolTip READ ToolTip)
  Q_PROPERTY(QString IconThemePath READ IconThemePath)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

 public:
  SniItem(forms::TraySink& sink, TaskQueue& queue);

  void SetIcon(const QIcon& icon);
  void SetTip(const QString& tip);

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return FromUtf8(blr::kAppId); }
  QString Title() const { return FromUtf8(blr::kAppName); }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString IconName() const { return {}; }
  DBusImageList IconPixmap() const { return images_; }
  QString OverlayIconName() const { return {}; }
  DBusImageList OverlayIconPixmap() const { return {}; }
  QString AttentionIconName() const { return {}; }
  DBusImageList AttentionIconPixmap() const { return {}; }
  QString AttentionMovieName() const { return {}; }
  DBusToolTip ToolTip() const { return DBusToolTip{{}, {}, tip_, {}}; }
  QString IconThemePath() const { return {}; }
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const;

 public Q_SLOTS:
  // The host's own place for the program's menu: it opens there, its top-right corner at the
  // point, as a right press on an XEmbed icon opens it at the pointer.
  void ContextMenu(int x, int y);
  // A left click, as on an XEmbed icon.
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void Scroll(int delta, const QString& orientation);

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  forms::TraySink& sink_;
  TaskQueue& queue_;
  DBusImageList images_;
  QString tip_;
};

// Hears the watcher's word that hosts came or went, from whoever says it: all it leads to is a
// question to the watcher itself.
class HostSignals final : public QObject {
  Q_OBJECT
 public:
  explicit HostSignals(std::function<void()> changed) : changed_(std::move(changed)) {}
 public Q_SLOTS:
  void HostsChanged() { changed_(); }

 private:
  std::function<void()> changed_;
};

class SniTray {
 public:
  // `changed` is called whenever Available, Registered or Registering may have changed.
  SniTray(forms::TraySink& sink, TaskQueue& queue, std::function<void()> changed,
          QDBusConnection bus = QDBusConnection::sessionBus());
  ~SniTray();
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  // A watcher with a host is on the bus, and has not turned the item down.
  bool Available() const { return !watcher_.isEmpty() && hostThere_ && !refused_; }
  // Whether there is a watcher, and whether it has a host, is known (or cannot be: no bus).
  bool Settled() const { return !exported_ || (ownerKnown_ && (watcher_.isEmpty() || hostKnown_)); }
  // Registers the item with the watcher (again with each new watcher) until Withdraw.
  void Register();
  // Gives up the item's name, which takes it off every host.
  void Withdraw();
  bool Registered() const { return state_ == State::kRegistered; }
  bool Registering() const { return state_ == State::kNaming || state_ == State::kRegistering; }
  QString ServiceName() const { return service_; }

  void SetIcon(const QIcon& icon) { item_->SetIcon(icon); }
  void SetTip(const QString& tip) { item_->SetTip(tip); }
  DBusMenu& Menu() { return *menu_; }

 private:
  enum class State { kOff, kNaming, kRegistering, kRegistered };
  void WatcherIs(const QString& owner);
  void AskForHost();
  void Start();
  void SendRegistration();
  void Failed();
  // An asynchronous call with a short timeout that starts no service; `done` gets the reply (or
  // the error) unless this tray is gone, or the counter moved on, by then.
  void Call(QDBusMessage message, std::function<void(const QDBusMessage&)> done,
            const unsigned* counter);

  QDBusConnection bus_;
  std::function<void()> changed_;
  std::unique_ptr<SniItem> item_;
  std::unique_ptr<DBusMenu> menu_;
  std::unique_ptr<HostSignals> context_;  // owns the calls under way
  std::unique_ptr<QDBusServiceWatcher> watching_;
  QString service_;
  bool exported_ = false;
  QString watcher_;  // the watcher's unique name; empty when none
  bool ownerKnown_ = false, hostKnown_ = false;
  bool hostThere_ = false;
  bool refused_ = false;
  bool named_ = false;
  State state_ = State::kOff;
  unsigned attempt_ = 0;       // of registering; calls for an older one are void
  unsigned watcherEpoch_ = 0;  // likewise for questions to a watcher that has gone
};

}  // namespace blrqt
