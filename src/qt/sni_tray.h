// The icon on D-Bus tray hosts: a StatusNotifierItem of our own with its menu exported as
// dbusmenu, registered with the session's StatusNotifierWatcher whenever one with a host is
// there. Every call to a peer is asynchronous and bounded; whatever a peer sends, the program
// only does what the forms layer would do for the same press or choice.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app_id.h"
#include "forms/backend.h"
#include "qt/dbus_menu.h"
#include "qt/dbus_types.h"
#include "qt/peer_budget.h"
#include "qt/qt_text.h"
#include "qt/task_queue.h"

namespace blrqt {

// org.kde.StatusNotifierItem at /StatusNotifierItem, answering its calls itself: hosts read all
// of its properties at every change they hear of and at every registration, so the answer is made
// once (the installed icon by name, and a few small pixmaps for hosts that draw those) and each
// peer has a budget of calls (see PeerBudget).
class SniItem final : public QDBusVirtualObject {
  Q_OBJECT

 public:
  SniItem(forms::TraySink& sink, TaskQueue& queue);

  // Where signals of changes go; before this, none is sent.
  void Exported(const QDBusConnection& bus) { bus_ = bus; }
  void SetIcon(const QIcon& icon);
  void SetTip(const QString& tip);

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return FromUtf8(blr::kAppId); }
  QString Title() const { return FromUtf8(blr::kAppName); }
  QString Status() const { return QStringLiteral("Active"); }
  QString IconName() const { return FromUtf8(blr::kIconName); }
  const DBusImageList& IconPixmap() const { return images_; }
  DBusToolTip ToolTip() const { return DBusToolTip{{}, {}, tip_, {}}; }
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const;
  // Every property, as GetAll answers.
  const QVariantMap& Properties() const { return properties_; }

  // The host's own place for the program's menu: it opens there, its top-right corner at the
  // point, as a right press on an XEmbed icon opens it at the pointer. However many come before
  // the loop gets to them, the menu is asked for once, at the last point.
  void ContextMenu(int x, int y);
  // A left click, as on an XEmbed icon.
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void Scroll(int delta, const QString& orientation);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  void Changed(const char* signal);
  // Asks the layer once, from the loop, however often it is called before that runs.
  void Post(bool& queued, std::function<void()> task);

  forms::TraySink& sink_;
  TaskQueue& queue_;
  std::optional<QDBusConnection> bus_;
  DBusImageList images_;
  QString tip_;
  QVariantMap properties_;
  PeerBudget budget_;
  forms::Point menuAt_;
  bool menuQueued_ = false, activateQueued_ = false, secondaryQueued_ = false;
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
  // `changed` is called whenever Available, Placed or Placing may have changed.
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
  void Place();
  // Gives up the item's name, which takes it off every host.
  void Withdraw();
  // The watcher took the item in.
  bool Placed() const { return state_ == State::kRegistered; }
  // Asked to be registered and not answered yet.
  bool Placing() const { return state_ == State::kNaming || state_ == State::kRegistering; }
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
