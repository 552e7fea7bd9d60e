/*
 * Publishes a tray icon over D-Bus as a StatusNotifierItem. SniItem is a virtual object that
 * answers property reads and method calls by hand from a cached property map, rate-limited per
 * caller, and passes clicks to the sink through a task queue. SniTray exports that item and a menu
 * object, learns who owns the watcher name and whether a host is registered, and, when Place finds
 * it off and available, requests a bus name and registers it with the watcher. Every asynchronous
 * answer goes through Call, where the attempt_ and watcherEpoch_ counters discard answers outdated
 * by a later attempt or a different watcher, and each change is reported through the changed_
 * callback.
 */
#include "qt/sni_tray.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPixmap>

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

// The menu is a plain QObject exported with all its slots, properties and signals, unlike the
// item, which answers in handleMessage.
constexpr QDBusConnection::RegisterOptions kExport = QDBusConnection::ExportAllSlots |
                                                     QDBusConnection::ExportAllProperties |
                                                     QDBusConnection::ExportAllSignals;

// An error or timed-out answer gives false, which callers treat as no answer at all.
bool IsReply(const QDBusMessage& m) {
  return m.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

// ---- SniItem ----

namespace {

const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// What a host that draws pixmaps needs at the usual panel sizes and scales; the theme's icon,
// by name, serves every other size.
constexpr int kPixmapSizes[] = {16, 22, 32, 48};
// A host reads the item a few times at each change; more than this is a peer to slow down.
constexpr double kBurst = 32, kPerSecond = 8;

// Returned by introspect(); it lists the same properties Changed puts in properties_ and the four
// methods handleMessage dispatches.
constexpr char kIntrospection[] = R"xml(  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
)xml";

}  // namespace

SniItem::SniItem(forms::TraySink& sink, TaskQueue& queue)
    : sink_(sink), queue_(queue), budget_(kBurst, kPerSecond) {
  // Builds properties_ at once, so Get and GetAll find every key before any icon is set.
  SetTip({});
}

void SniItem::SetIcon(const QIcon& icon) {
  QIcon sizes;
  for (const int size : kPixmapSizes) {
    // Only sizes the icon has drawn: QIcon gives a smaller one for a size it lacks.
    const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
    // For example, an icon drawn only at 16 and 22 gives a 22-wide pixmap when asked for 32, which
    // is dropped, leaving two entries.
    if (pixmap.width() == size) sizes.addPixmap(pixmap);
  }
  // Must be set before Changed, which copies images_ into the map.
  images_ = ToDBusImages(sizes);
  Changed("NewIcon");
}

void SniItem::SetTip(const QString& tip) {
  tip_ = tip;
  Changed("NewToolTip");
}

// The whole map is rebuilt on every change, and the bare signal only tells hosts to read it again
// through Get or GetAll.
void SniItem::Changed(const char* signal) {
  // Made here, once for every host that asks.
  properties_ = {
      {QStringLiteral("Category"), Category()},
      {QStringLiteral("Id"), Id()},
      {QStringLiteral("Title"), Title()},
      {QStringLiteral("Status"), Status()},
      {QStringLiteral("WindowId"), 0},
      {QStringLiteral("IconName"), IconName()},
      {QStringLiteral("IconPixmap"), QVariant::fromValue(images_)},
      {QStringLiteral("OverlayIconName"), QString()},
      {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(DBusImageList())},
      {QStringLiteral("AttentionIconName"), QString()},
      {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(DBusImageList())},
      {QStringLiteral("AttentionMovieName"), QString()},
      {QStringLiteral("ToolTip"), QVariant::fromValue(ToolTip())},
      {QStringLiteral("IconThemePath"), QString()},
      {QStringLiteral("ItemIsMenu"), ItemIsMenu()},
      {QStringLiteral("Menu"), QVariant::fromValue(Menu())},
  };
  // Until the item has a bus, only the cached map changes.
  if (bus_) bus_->send(QDBusMessage::createSignal(kItemPath, kItem, QLatin1String(signal)));
}

QDBusObjectPath SniItem::Menu() const {
  return QDBusObjectPath(kMenuPath);
}

// Coalesces: while a task for this flag waits, further ones are dropped, so three Activate calls
// before the queue runs give one NativeTrayMouse. The flag clears just before the task runs, so a
// call made meanwhile queues again.
void SniItem::Post(bool& queued, std::function<void()> task) {
  if (queued) return;
  queued = true;
  queue_.Post([&queued, task = std::move(task)] {
    queued = false;
    task();
  });
}

void SniItem::ContextMenu(int x, int y) {
  // The waiting task reads menuAt_ when it runs, so a burst of calls opens the menu at the last
  // position given.
  menuAt_ = forms::Point{x, y};
  Post(menuQueued_, [this] { sink_.NativeTrayMenuAt(menuAt_); });
}

void SniItem::Activate(int, int) {
  Post(activateQueued_, [this] { sink_.NativeTrayMouse(forms::TrayAction::LeftPress); });
}

void SniItem::SecondaryActivate(int, int) {
  Post(secondaryQueued_, [this] { sink_.NativeTrayMouse(forms::TrayAction::Other); });
}

// Accepted and answered, but nothing scrolls.
void SniItem::Scroll(int, const QString&) {}

QString SniItem::introspect(const QString&) const {
  return QLatin1String(kIntrospection);
}

// Returns true for every message it answered or dropped, false to let Qt answer. The rate check
// comes first, so every call from a peer counts against its budget, whatever it asks.
bool SniItem::handleMessage(const QDBusMessage& m, const QDBusConnection& bus) {
  const QString interface = m.interface(), member = m.member(), signature = m.signature();
  if (!budget_.Take(m.service())) {
    if (m.isReplyRequired()) {
      bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
                                  QStringLiteral("too many calls; ask again later")));
    }
    // Already dealt with: Qt must not answer it a second time.
    return true;
  }
  const bool properties = interface == kProperties;
  // Introspection and the like: Qt answers those, with introspect().
  if (!properties && !interface.isEmpty() && interface != kItem) return false;
  const QVariantList args = m.arguments();
  // A caller that asked for no answer gets none.
  auto reply = [&](const QVariantList& out = {}) {
    if (m.isReplyRequired()) bus.send(m.createReply(out));
  };
  auto error = [&](QDBusError::ErrorType type, const QString& text) {
    if (m.isReplyRequired()) bus.send(m.createErrorReply(type, text));
  };
  if (properties) {
    // An empty interface name asks for every interface's, which is this one's.
    const bool ours =
        !args.isEmpty() && (args[0].toString() == kItem || args[0].toString().isEmpty());
    if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
      reply({ours ? properties_ : QVariantMap()});
      return true;
    }
    // The "ss" signature guarantees args[1] exists before it is read.
    if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
      const auto it = properties_.constFind(args[1].toString());
      if (!ours || it == properties_.constEnd()) {
        error(QDBusError::UnknownProperty,
              QStringLiteral("no property %1").arg(args[1].toString()));
      } else {
        reply({QVariant::fromValue(QDBusVariant(*it))});
      }
      return true;
    }
    if (member == QLatin1String("Set") && signature == QLatin1String("ssv")) {
      error(QDBusError::PropertyReadOnly, QStringLiteral("the item's properties are read-only"));
      return true;
    }
    error(QDBusError::UnknownMethod, QStringLiteral("no method %1").arg(member));
    return true;
  }
  // Arguments are read only after the signature proves their count and types; any other name or
  // signature gets an error and no empty reply.
  if (signature == QLatin1String("ii") && member == QLatin1String("ContextMenu")) {
    ContextMenu(args[0].toInt(), args[1].toInt());
  } else if (signature == QLatin1String("ii") && member == QLatin1String("Activate")) {
    Activate(args[0].toInt(), args[1].toInt());
  } else if (signature == QLatin1String("ii") && member == QLatin1String("SecondaryActivate")) {
    SecondaryActivate(args[0].toInt(), args[1].toInt());
  } else if (signature == QLatin1String("is") && member == QLatin1String("Scroll")) {
    Scroll(args[0].toInt(), args[1].toString());
  } else {
    error(QDBusError::UnknownMethod, QStringLiteral("no method %1(%2)").arg(member, signature));
    return true;
  }
  // The work itself was only queued, so the caller is answered before the sink runs.
  reply();
  return true;
}

// ---- SniTray ----

SniTray::SniTray(forms::TraySink& sink, TaskQueue& queue, std::function<void()> changed,
                 QDBusConnection bus)
    : bus_(std::move(bus)),
      changed_(std::move(changed)),
      item_(std::make_unique<SniItem>(sink, queue)),
      menu_(std::make_unique<DBusMenu>(sink, queue)),
      context_(std::make_unique<HostSignals>([this] {
        // Run on host registration changes; with no known watcher there is no one to ask.
        if (!watcher_.isEmpty()) AskForHost();
      })) {
  // Each tray in the process gets its own name, e.g. pid 1234's second tray is
  // org.kde.StatusNotifierItem-1234-2.
  static int count = 0;
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(++count);
  // Without a bus nothing is exported and no watcher is asked about.
  if (!bus_.isConnected()) return;
  RegisterDBusTypes();
  exported_ = bus_.registerVirtualObject(kItemPath, item_.get());
  // Short-circuits: the menu is not registered once the item has failed.
  exported_ = exported_ && bus_.registerObject(kMenuPath, menu_.get(), kExport);
  if (!exported_) return;
  item_->Exported(bus_);

  // Each change of the watcher name's owner runs WatcherIs, an empty owner meaning none.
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
  // Blocks at most 250 ms. Only a timeout (NoReply) falls back to waiting asynchronously; any
  // other error, such as the name having no owner, goes to answer at once, which marks the owner
  // known and reports the change with watcher_ left empty.
  const QDBusMessage quick = bus_.call(owner, QDBus::Block, kQuickMs);
  if (quick.type() == QDBusMessage::ErrorMessage &&
      quick.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
    // No counter: this answer is never discarded.
    Call(owner, answer, nullptr);
  } else {
    answer(quick);
  }
}

SniTray::~SniTray() {
  // Gives up the name without waiting; the objects are unregistered only if both were exported.
  Withdraw();
  if (exported_) {
    bus_.unregisterObject(kItemPath);
    bus_.unregisterObject(kMenuPath);
  }
}

void SniTray::WatcherIs(const QString& owner) {
  ownerKnown_ = true;
  // The same owner again changes nothing, keeping host knowledge and any registration.
  if (owner == watcher_) return;
  watcher_ = owner;
  hostKnown_ = false;
  hostThere_ = false;
  refused_ = false;
  // Answers to AskForHost sent to the old watcher are dropped from now on.
  ++watcherEpoch_;
  // A new watcher knows nothing of the item; one that went took it along.
  if (state_ != State::kOff) {
    ++attempt_;
    state_ = State::kOff;
  }
  if (!watcher_.isEmpty()) AskForHost();
  changed_();
}

// Reads the watcher's IsStatusNotifierHostRegistered property; an error or a non-boolean value
// counts as no host, though the host is then known.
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
        // A fresh answer about the hosts lifts an earlier refusal, so Place may try again.
        refused_ = false;
        changed_();
      },
      &watcherEpoch_);
}

void SniTray::Place() {
  // Only starts from kOff; a naming or registration already under way is left alone.
  if (state_ == State::kOff && Available()) Start();
}

void SniTray::Start() {
  // Answers from any earlier attempt are ignored from here on. A name already held is not
  // requested again.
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
        // A failed call reads as 0, matching neither success code; with kDoNotQueue a name owned
        // elsewhere is refused at once instead of queued.
        const uint answer = IsReply(r) && args.size() == 1 ? args[0].toUInt() : 0;
        if (answer != kPrimaryOwner && answer != kAlreadyOwner) return Failed();
        named_ = true;
        SendRegistration();
      },
      &attempt_);
}

void SniTray::SendRegistration() {
  state_ = State::kRegistering;
  // Registers with whichever watcher owns the name now, under this tray's own service name.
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
  // Pending naming and registration answers are ignored from here on; the name is released only if
  // held, and the answer is not awaited.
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
  // Auto-start is off, so a call never starts an absent service; it just fails.
  message.setAutoStartService(false);
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kTimeoutMs), context_.get());
  // Snapshot of the counter. For example, Start makes attempt_ 3, Withdraw makes it 4, and the
  // RequestName answer then sees 4 against 3 and is dropped.
  const unsigned at = counter ? *counter : 0;
  QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(),
                   [counter, at, done = std::move(done)](QDBusPendingCallWatcher* self) {
                     // Freed whatever the outcome; being children of context_, pending watchers
                     // also go when context_ does.
                     self->deleteLater();
                     if (counter && *counter != at) return;
                     if (done) done(self->reply());
                   });
}

}  // namespace blrqt
