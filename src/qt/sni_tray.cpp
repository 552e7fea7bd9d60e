#include "qt/sni_tray.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace blrqt {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// A peer that takes longer is as good as absent.
constexpr int kTimeoutMs = 3000;
// The one call waited for; after that the answer comes as the others do.
constexpr int kQuickMs = 250;
// RequestName: fail rather than wait in line; the answers that make the name ours.
constexpr uint kDoNotQueue = 4, kPrimaryOwner = 1, kAlreadyOwner = 4;

constexpr QDBusConnection::RegisterOptions kExport = QDBusConnection::ExportAllSlots |
                                                     QDBusConnection::ExportAllProperties |
                                                     QDBusConnection::ExportAllSignals;

bool IsReply(const QDBusMessage& m) {
  return m.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

// ---- SniItem ----

SniItem::SniItem(forms::TraySink& sink, TaskQueue& queue) : sink_(sink), queue_(queue) {}

void SniItem::SetIcon(const QIcon& icon) {
  images_ = ToDBusImages(icon);
  emit NewIcon();
}

void SniItem::SetTip(const QString& tip) {
  tip_ = tip;
  emit NewToolTip();
}

QDBusObjectPath SniItem::Menu() const {
  return QDBusObjectPath(kMenuPath);
}

void SniItem::ContextMenu(int x, int y) {
  queue_.Post([this, x, y] { sink_.NativeTrayMenuAt(forms::Point{x, y}); });
}

void SniItem::Activate(int, int) {
  queue_.Post([this] { sink_.NativeTrayMouse(forms::TrayAction::LeftPress); });
}

void SniItem::SecondaryActivate(int, int) {
  queue_.Post([this] { sink_.NativeTrayMouse(forms::TrayAction::Other); });
}

void SniItem::Scroll(int, const QString&) {}

// ---- SniTray ----

SniTray::SniTray(forms::TraySink& sink, TaskQueue& queue, std::function<void()> changed,
                 QDBusConnection bus)
    : bus_(std::move(bus)),
      changed_(std::move(changed)),
      item_(std::make_unique<SniItem>(sink, queue)),
      menu_(std::make_unique<DBusMenu>(sink, queue)),
      context_(std::make_unique<HostSignals>([this] {
        if (!watcher_.isEmpty()) AskForHost();
      })) {
  static int count = 0;
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(++count);
  if (!bus_.isConnected()) return;
  RegisterDBusTypes();
  exported_ = bus_.registerObject(kItemPath, item_.get(), kExport);
  exported_ = exported_ && bus_.registerObject(kMenuPath, menu_.get(), kExport);
  if (!exported_) return;

  watching_ = std::make_unique<QDBusServiceWatcher>(kWatcher, bus_,
                                                    QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(
      watching_.get(), &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
      [this](const QString&, const QString&, const QString& owner) { WatcherIs(owner); });
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
    bus_.connect(QString(), kWatcherPath, kWatcher, QLatin1String(signal), context_.get(),
                 SLOT(HostsChanged()));
  }
  // Asked of the bus itself, which answers at once, and waited for: on a desktop without a
  // watcher the XEmbed icon docks before the program's first clip holds the thread.
  QDBusMessage owner = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, "GetNameOwner");
  owner << kWatcher;
  auto answer = [this](const QDBusMessage& r) {
    const QVariantList args = r.arguments();
    ownerKnown_ = true;
    if (IsReply(r) && args.size() == 1) return WatcherIs(args[0].toString());
    changed_();
  };
  const QDBusMessage quick = bus_.call(owner, QDBus::Block, kQuickMs);
  if (quick.type() == QDBusMessage::ErrorMessage &&
      quick.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
    Call(owner, answer, nullptr);
  } else {
    answer(quick);
  }
}

SniTray::~SniTray() {
  Withdraw();
  if (exported_) {
    bus_.unregisterObject(kItemPath);
    bus_.unregisterObject(kMenuPath);
  }
}

void SniTray::WatcherIs(const QString& owner) {
  ownerKnown_ = true;
  if (owner == watcher_) return;
  watcher_ = owner;
  hostKnown_ = false;
  hostThere_ = false;
  refused_ = false;
  ++watcherEpoch_;
  // A new watcher knows nothing of the item; one that went took it along.
  if (state_ != State::kOff) {
    ++attempt_;
    state_ = State::kOff;
  }
  if (!watcher_.isEmpty()) AskForHost();
  changed_();
}

void SniTray::AskForHost() {
  QDBusMessage ask = QDBusMessage::createMethodCall(
      watcher_, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
  ask << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  Call(
      ask,
      [this](const QDBusMessage& r) {
        const QVariantList args = r.arguments();
        const QVariant value =
            IsReply(r) && args.size() == 1 ? args[0].value<QDBusVariant>().variant() : QVariant();
        hostKnown_ = true;
        hostThere_ = value.typeId() == QMetaType::Bool && value.toBool();
        refused_ = false;
        changed_();
      },
      &watcherEpoch_);
}

void SniTray::Register() {
  if (state_ == State::kOff && Available()) Start();
}

void SniTray::Start() {
  ++attempt_;
  if (named_) {
    SendRegistration();
    return;
  }
  state_ = State::kNaming;
  QDBusMessage request = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, "RequestName");
  request << service_ << kDoNotQueue;
  Call(
      request,
      [this](const QDBusMessage& r) {
        const QVariantList args = r.arguments();
        const uint answer = IsReply(r) && args.size() == 1 ? args[0].toUInt() : 0;
        if (answer != kPrimaryOwner && answer != kAlreadyOwner) return Failed();
        named_ = true;
        SendRegistration();
      },
      &attempt_);
}

void SniTray::SendRegistration() {
  state_ = State::kRegistering;
  QDBusMessage registration = QDBusMessage::createMethodCall(watcher_, kWatcherPath, kWatcher,
                                                             "RegisterStatusNotifierItem");
  registration << service_;
  Call(
      registration,
      [this](const QDBusMessage& r) {
        if (!IsReply(r)) return Failed();
        state_ = State::kRegistered;
        changed_();
      },
      &attempt_);
}

void SniTray::Failed() {
  // Not again until the watcher or its hosts change.
  state_ = State::kOff;
  refused_ = true;
  changed_();
}

void SniTray::Withdraw() {
  ++attempt_;
  state_ = State::kOff;
  if (!named_) return;
  named_ = false;
  QDBusMessage release = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, "ReleaseName");
  release << service_;
  Call(release, {}, nullptr);
}

void SniTray::Call(QDBusMessage message, std::function<void(const QDBusMessage&)> done,
                   const unsigned* counter) {
  message.setAutoStartService(false);
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kTimeoutMs), context_.get());
  const unsigned at = counter ? *counter : 0;
  QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(),
                   [counter, at, done = std::move(done)](QDBusPendingCallWatcher* self) {
                     self->deleteLater();
                     if (counter && *counter != at) return;
                     if (done) done(self->reply());
                   });
}

}  // namespace blrqt
