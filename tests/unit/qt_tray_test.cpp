// The tray on D-Bus hosts: the exported menu mirrors the forms layer's items and follows their
// changes, a host's events reach the layer only as choices and openings a person could make,
// and on a private session bus the item registers with a watcher, follows it as it comes and
// goes, and answers AboutToShow only once the opening has run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "qt/dbus_menu.h"
#include "qt/dbus_types.h"
#include "qt/qt_backend.h"
#include "qt/qt_tray.h"
#include "qt/sni_tray.h"
#include "qt/task_queue.h"
#include "resources/resources.h"

using namespace forms;

namespace {

QApplication& App() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    blrqt::PrepareEnvironment();
    static int argc = 1;
    static char name[] = "qt_tray_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the event loop until the condition holds or the time is up; the condition's last word.
bool RunUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}
// Runs the event loop for a while, for what must not happen.
void RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

struct SinkLog : TraySink {
  std::vector<std::string> events;
  void NativeTrayMouse(TrayAction a) override {
    events.push_back(a == TrayAction::RightPress        ? "right"
                     : a == TrayAction::LeftPress       ? "left"
                     : a == TrayAction::LeftDoubleClick ? "double"
                                                        : "other");
  }
  void NativeTrayPlaced(bool placed) override { events.push_back(placed ? "placed" : "lost"); }
  std::function<void()> whileOpening;
  void NativeTrayMenuOpening() override {
    events.push_back("opening");
    if (whileOpening) whileOpening();
  }
  void NativeTrayMenuAt(Point p) override {
    events.push_back("menu at " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void NativeTrayMenuChosen(const TMenuItem& item) override {
    events.push_back("chosen " + item.Name());
  }
};

// A menu with one of each kind of row.
struct MenuModel {
  TMenuItem root{"Root", ""};
  TMenuItem& Add(TMenuItem& parent, std::string name, std::string caption) {
    return parent.Add(std::make_unique<TMenuItem>(std::move(name), std::move(caption)));
  }
  MenuModel() {
    Add(root, "About", "&About && more_info");
    Add(root, "Sep", "-");
    Add(root, "OnTop", "Always On Top").setChecked(true);
    Add(root, "Restore", "Restore").Enabled = false;
    TMenuItem& timer = Add(root, "Timer", "Set Timer");
    for (const char* name : {"Two", "Five", "Off"}) Add(timer, name, name).RadioItem = true;
    timer.Find("Off")->setChecked(true);
    TMenuItem& locked = Add(root, "Locked", "Locked");
    locked.Enabled = false;
    Add(locked, "Inner", "Inner");
  }
};

struct DBusMenuTest : ::testing::Test {
  DBusMenuTest() { App(); }
  SinkLog sink;
  blrqt::TaskQueue queue;
  MenuModel model;
  blrqt::DBusMenu menu{sink, queue};
  std::vector<uint> updates;
  void SetUp() override {
    menu.SetRoot(&model.root);
    QObject::connect(&menu, &blrqt::DBusMenu::LayoutUpdated, [this](uint revision, int parent) {
      EXPECT_EQ(parent, 0);
      updates.push_back(revision);
    });
  }
  blrqt::DBusMenuLayout Layout(int parent = 0, int depth = -1, const QStringList& names = {}) {
    blrqt::DBusMenuLayout layout;
    menu.GetLayout(parent, depth, names, layout);
    return layout;
  }
  // The id the layout gives the item of that caption, at any depth.
  int IdOf(const QString& label, const blrqt::DBusMenuLayout& from) {
    for (const auto& child : from.children) {
      if (child.properties.value("label").toString() == label) return child.id;
      if (int id = IdOf(label, child); id > 0) return id;
    }
    return -1;
  }
};

TEST(DBusMenuLabel, MnemonicsBecomeUnderscoresAndUnderscoresAreDoubled) {
  struct Case {
    const char* caption;
    const char* label;
  } cases[] = {
      {"About Program", "About Program"},
      {"&About", "_About"},
      {"Fish && Chips", "Fish & Chips"},
      {"snake_case", "snake__case"},
      {"E&xit", "E_xit"},
      {"End&", "End&"},
      {"&&&Both", "&_Both"},
      {"Timer  Off", "Timer  Off"},
      {"Caf\xc3\xa9", "Caf\xc3\xa9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(blrqt::DBusMenuLabel(c.caption), QString::fromUtf8(c.label)) << c.caption;
}

TEST_F(DBusMenuTest, TheLayoutHasTheRowsOfTheMenuAsTheWindowMenuShowsThem) {
  const blrqt::DBusMenuLayout root = Layout();
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
  ASSERT_EQ(root.children.size(), 6);
  auto props = [&](int i) { return root.children[i].properties; };
  EXPECT_EQ(props(0), (QVariantMap{{"label", "_About & more__info"}}));
  EXPECT_EQ(props(1), (QVariantMap{{"type", "separator"}}));
  EXPECT_EQ(
      props(2),
      (QVariantMap{{"label", "Always On Top"}, {"toggle-type", "checkmark"}, {"toggle-state", 1}}));
  EXPECT_EQ(props(3), (QVariantMap{{"label", "Restore"}, {"enabled", false}}));
  EXPECT_EQ(props(4), (QVariantMap{{"label", "Set Timer"}, {"children-display", "submenu"}}));
  EXPECT_EQ(
      props(5),
      (QVariantMap{{"label", "Locked"}, {"enabled", false}, {"children-display", "submenu"}}));
  // Only the checked radio item carries its mark, as in the window menu.
  const auto& radios = root.children[4].children;
  ASSERT_EQ(radios.size(), 3);
  EXPECT_EQ(radios[0].properties, (QVariantMap{{"label", "Two"}}));
  EXPECT_EQ(radios[2].properties,
            (QVariantMap{{"label", "Off"}, {"toggle-type", "radio"}, {"toggle-state", 1}}));
  EXPECT_EQ(root.children[5].children.size(), 1);

  // Ids are distinct and name the same rows from any parent, at any depth.
  std::set<int> ids;
  std::function<void(const blrqt::DBusMenuLayout&)> collect = [&](const auto& l) {
    for (const auto& c : l.children) {
      EXPECT_TRUE(ids.insert(c.id).second) << c.id;
      collect(c);
    }
  };
  collect(root);
  EXPECT_EQ(ids.size(), 10u);
  const blrqt::DBusMenuLayout timer = Layout(root.children[4].id, 1, {"label"});
  ASSERT_EQ(timer.children.size(), 3);
  EXPECT_EQ(timer.children[2].id, radios[2].id);
  EXPECT_EQ(timer.children[2].properties, (QVariantMap{{"label", "Off"}}));
  EXPECT_TRUE(Layout(0, 0).children.isEmpty());
  EXPECT_TRUE(Layout(0, 1).children[4].children.isEmpty());
  EXPECT_EQ(menu.GetProperty(radios[2].id, "toggle-state").variant(), QVariant(1));
  EXPECT_EQ(menu.GetProperty(radios[0].id, "enabled").variant(), QVariant(true));
  const auto group = menu.GetGroupProperties({radios[0].id, 9999}, {"label"});
  ASSERT_EQ(group.size(), 1);
  EXPECT_EQ(group[0].properties, (QVariantMap{{"label", "Two"}}));
}

TEST_F(DBusMenuTest, EveryChangeToTheItemsMakesOneNewRevisionAndNothingElseDoes) {
  const uint start = menu.Revision();
  const int onTop = IdOf("Always On Top", Layout());
  struct Step {
    const char* what;
    std::function<void()> change;
    bool changes;
  } steps[] = {
      {"nothing", [] {}, false},
      {"a check mark", [&] { model.root.Find("OnTop")->setChecked(false); }, true},
      {"the same mark again", [&] { model.root.Find("OnTop")->setChecked(false); }, false},
      {"a radio mark", [&] { model.root.Find("Two")->setChecked(true); }, true},
      {"an enabled state", [&] { model.root.Find("Restore")->Enabled = true; }, true},
      {"a caption", [&] { model.root.Find("About")->Caption = "About"; }, true},
      {"a new row", [&] { model.Add(model.root, "Quit", "Quit"); }, true},
  };
  uint revision = start;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    updates.clear();
    s.change();
    EXPECT_EQ(menu.Refresh(), s.changes);
    if (s.changes) ++revision;
    EXPECT_EQ(menu.Revision(), revision);
    EXPECT_EQ(updates, s.changes ? std::vector<uint>{revision} : std::vector<uint>{});
  }
  // Ids stay with their items across changes.
  const blrqt::DBusMenuLayout now = Layout();
  EXPECT_EQ(IdOf("Always On Top", now), onTop);
  EXPECT_EQ(now.children.back().properties.value("label").toString(), "Quit");
  EXPECT_EQ(now.children[2].properties.value("toggle-state"), QVariant());
}

TEST_F(DBusMenuTest, OnlyAClickNamingAnItemReachesTheLayerAndOnlyFromTheLoop) {
  const blrqt::DBusMenuLayout root = Layout();
  const int about = IdOf("_About & more__info", root), restore = IdOf("Restore", root);
  const int inner = IdOf("Inner", root);
  struct Case {
    int id;
    const char* event;
    std::vector<std::string> want;
  } cases[] = {
      {about, "clicked", {"chosen About"}},
      // The layer decides about greyed items and what lies in greyed submenus.
      {restore, "clicked", {"chosen Restore"}},
      {inner, "clicked", {"chosen Inner"}},
      {about, "hovered", {}},
      {about, "opened", {}},
      {about, "closed", {}},
      {about, "Clicked", {}},
      {0, "clicked", {}},
      {9999, "clicked", {}},
      {-1, "clicked", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.event);
    sink.events.clear();
    menu.Event(c.id, c.event, QDBusVariant(QVariant(0)), 0);
    EXPECT_TRUE(sink.events.empty()) << "ran inside the call";
    RunFor(30);
    EXPECT_EQ(sink.events, c.want);
  }
  sink.events.clear();
  const QList<int> errors = menu.EventGroup({{about, "clicked", QDBusVariant(0), 0},
                                             {4242, "clicked", QDBusVariant(0), 0},
                                             {about, "hovered", QDBusVariant(0), 0}});
  EXPECT_EQ(errors, QList<int>{4242});
  RunFor(30);
  EXPECT_EQ(sink.events, std::vector<std::string>{"chosen About"});
}

TEST_F(DBusMenuTest, EachOpeningOfTheMenuRunsTheOpeningOnce) {
  using Call = std::function<void(blrqt::DBusMenu&)>;
  const Call aboutToShow = [](blrqt::DBusMenu& m) { m.AboutToShow(0); };
  const Call opened = [](blrqt::DBusMenu& m) { m.Event(0, "opened", QDBusVariant(0), 0); };
  const Call closed = [](blrqt::DBusMenu& m) { m.Event(0, "closed", QDBusVariant(0), 0); };
  const Call group = [](blrqt::DBusMenu& m) {
    QList<int> errors;
    m.AboutToShowGroup({0, 3}, errors);
  };
  const Call submenu = [&](blrqt::DBusMenu& m) { m.AboutToShow(IdOf("Set Timer", Layout())); };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    int openings;
  } cases[] = {
      {"AboutToShow, then opened", {aboutToShow, opened, closed}, 1},
      {"opened alone", {opened, closed}, 1},
      {"AboutToShow alone, twice", {aboutToShow, aboutToShow}, 2},
      {"opened twice with no AboutToShow", {opened, opened}, 2},
      {"AboutToShowGroup with the root, then opened", {group, opened}, 1},
      {"a submenu about to show", {submenu}, 0},
      {"closed", {closed}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.events.clear();
    blrqt::DBusMenu fresh(sink, queue);  // each host from the start
    fresh.SetRoot(&model.root);
    for (const Call& call : c.calls) call(fresh);
    RunFor(30);
    EXPECT_EQ(sink.events, std::vector<std::string>(c.openings, "opening"));
  }
}

TEST(DBusImages, EveryImageOfTheIconGoesAsArgbInNetworkOrder) {
  App();
  const auto ico = res::Find("ICON", "MAINICON");
  ASSERT_TRUE(ico.has_value());
  const QIcon icon = blrqt::IconFromIco(ico->bytes);
  const blrqt::DBusImageList images = blrqt::ToDBusImages(icon);
  ASSERT_EQ(images.size(), icon.availableSizes().size());
  for (const blrqt::DBusImage& image : images) {
    SCOPED_TRACE(image.width);
    const QImage want = icon.pixmap(QSize(image.width, image.height))
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.pixels.size(), image.width * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const auto* p =
            reinterpret_cast<const uchar*>(image.pixels.constData()) + (y * image.width + x) * 4;
        const QRgb rgb = want.pixel(x, y);
        ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                  (std::vector<int>{qAlpha(rgb), qRed(rgb), qGreen(rgb), qBlue(rgb)}))
            << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(blrqt::ToDBusImages(QIcon()).isEmpty());
}

TEST(SniItem, SaysWhatTheProgramIsAndHandsPressesToTheLayerFromTheLoop) {
  App();
  SinkLog sink;
  blrqt::TaskQueue queue;
  blrqt::SniItem item(sink, queue);
  item.SetTip("Blatherby");
  EXPECT_EQ(item.Title(), "Blatherby");
  EXPECT_EQ(item.ToolTip().title, "Blatherby");
  EXPECT_EQ(item.Category(), "ApplicationStatus");
  EXPECT_EQ(item.Status(), "Active");
  EXPECT_FALSE(item.ItemIsMenu());
  EXPECT_EQ(item.Menu().path(), "/MenuBar");
  item.ContextMenu(700, 740);
  item.Activate(1, 2);
  item.SecondaryActivate(1, 2);
  item.Scroll(120, "vertical");
  EXPECT_TRUE(sink.events.empty());
  RunFor(30);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"menu at 700,740", "left", "other"}));
}

// ---- On a private session bus ----

// A StatusNotifierWatcher to register with, on its own connection.
class FakeWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostThere)

 public:
  bool host = true;
  bool answers = true;  // false: takes registrations and never answers them
  QStringList items;
  bool HostThere() const { return host; }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) {
    items.push_back(service);
    if (!answers) setDelayedReply(true);
  }

 Q_SIGNALS:
  void StatusNotifierHostRegistered();
};

struct BusTest : ::testing::Test {
  BusTest() { App(); }
  QProcess daemon;
  QString address;
  std::unique_ptr<QDBusConnection> ours, theirs;
  FakeWatcher watcher;
  SinkLog sink;
  blrqt::TaskQueue queue;
  std::unique_ptr<blrqt::SniTray> tray;
  bool wanted = true;

  void SetUp() override {
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    static int n = 0;
    ours = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("ours%1").arg(n)));
    theirs = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("theirs%1").arg(n++)));
    ASSERT_TRUE(ours->isConnected() && theirs->isConnected());
    ASSERT_TRUE(theirs->registerObject("/StatusNotifierWatcher", &watcher,
                                       QDBusConnection::ExportAllContents));
  }
  void TearDown() override {
    tray.reset();
    if (theirs) QDBusConnection::disconnectFromBus(theirs->name());
    if (ours) QDBusConnection::disconnectFromBus(ours->name());
    daemon.kill();
    daemon.waitForFinished(5000);
  }
  void WatcherUp() { ASSERT_TRUE(theirs->registerService("org.kde.StatusNotifierWatcher")); }
  void WatcherDown() { ASSERT_TRUE(theirs->unregisterService("org.kde.StatusNotifierWatcher")); }
  // The tray as QtTray drives it: registered whenever it can be.
  void StartTray() {
    tray = std::make_unique<blrqt::SniTray>(
        sink, queue,
        [this] {
          if (wanted && tray && tray->Available()) tray->Register();
        },
        *ours);
  }
  // An asynchronous call from the host's side; the reply lands in *reply.
  void HostCall(const QString& path, const QString& interface, const QString& method,
                const QVariantList& args, QDBusMessage* reply) {
    QDBusMessage m = QDBusMessage::createMethodCall(tray->ServiceName(), path, interface, method);
    m.setArguments(args);
    auto* w = new QDBusPendingCallWatcher(theirs->asyncCall(m, 5000));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, [reply](QDBusPendingCallWatcher* self) {
      *reply = self->reply();
      self->deleteLater();
    });
  }
};

TEST_F(BusTest, TheItemRegistersWithEachWatcherThatHasAHostAndOnlyThen) {
  watcher.host = false;
  WatcherUp();
  StartTray();
  RunFor(200);
  EXPECT_FALSE(tray->Available());
  EXPECT_TRUE(watcher.items.isEmpty());

  // A host registers: the watcher says so, and the item goes to it under its own name.
  watcher.host = true;
  emit watcher.StatusNotifierHostRegistered();
  ASSERT_TRUE(RunUntil([&] { return tray->Registered(); }));
  EXPECT_EQ(watcher.items, QStringList{tray->ServiceName()});
  EXPECT_TRUE(tray->ServiceName().startsWith(
      QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())));
  EXPECT_TRUE(theirs->interface()->isServiceRegistered(tray->ServiceName()));

  // The watcher goes, and comes back (a desktop restarting): the item registers again.
  WatcherDown();
  ASSERT_TRUE(RunUntil([&] { return !tray->Available(); }));
  EXPECT_FALSE(tray->Registered());
  WatcherUp();
  ASSERT_TRUE(RunUntil([&] { return tray->Registered(); }));
  EXPECT_EQ(watcher.items.size(), 2);

  // Withdrawn, its name goes, which takes it off every host.
  wanted = false;
  tray->Withdraw();
  ASSERT_TRUE(
      RunUntil([&] { return !theirs->interface()->isServiceRegistered(tray->ServiceName()); }));
}

TEST_F(BusTest, AWatcherThatNeverAnswersIsGivenUpOnAndTheProgramGoesOn) {
  watcher.answers = false;
  WatcherUp();
  StartTray();
  ASSERT_TRUE(RunUntil([&] { return tray->Registering(); }));
  ASSERT_TRUE(RunUntil([&] { return !tray->Available(); }, 10000));
  EXPECT_FALSE(tray->Registered());
  EXPECT_FALSE(tray->Registering());
  // A new watcher is tried again.
  watcher.answers = true;
  WatcherDown();
  WatcherUp();
  ASSERT_TRUE(RunUntil([&] { return tray->Registered(); }));
}

TEST_F(BusTest, AboutToShowIsAnsweredOnceTheOpeningHasRunAndBadCallsRunNothing) {
  WatcherUp();
  MenuModel model;
  StartTray();
  tray->Menu().SetRoot(&model.root);
  ASSERT_TRUE(RunUntil([&] { return tray->Registered(); }));

  // The opening (which may play a clip) runs between the call and its answer: while it runs,
  // the host has heard nothing.
  QDBusMessage reply;
  bool answeredDuringTheOpening = true;
  sink.whileOpening = [&] {
    RunFor(150);
    answeredDuringTheOpening = reply.type() != QDBusMessage::InvalidMessage;
  };
  HostCall("/MenuBar", "com.canonical.dbusmenu", "AboutToShow", {0}, &reply);
  ASSERT_TRUE(RunUntil([&] { return reply.type() != QDBusMessage::InvalidMessage; }));
  sink.whileOpening = nullptr;
  EXPECT_FALSE(answeredDuringTheOpening);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(reply.arguments(), QVariantList{false});
  EXPECT_EQ(sink.events, std::vector<std::string>{"opening"});

  // Wrong arguments, wrong methods, unknown items: errors, and nothing reaches the layer.
  sink.events.clear();
  struct Bad {
    const char* path;
    const char* interface;
    const char* method;
    QVariantList args;
  } bad[] = {
      {"/MenuBar", "com.canonical.dbusmenu", "Event", {QString("1"), "clicked"}},
      {"/MenuBar",
       "com.canonical.dbusmenu",
       "Event",
       {4242, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u}},
      {"/MenuBar", "com.canonical.dbusmenu", "AboutToShow", {QString("0")}},
      {"/MenuBar", "com.canonical.dbusmenu", "Quit", {}},
      {"/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", {1}},
      {"/Elsewhere", "com.canonical.dbusmenu", "AboutToShow", {0}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.method);
    QDBusMessage answer;
    HostCall(b.path, b.interface, b.method, b.args, &answer);
    ASSERT_TRUE(RunUntil([&] { return answer.type() != QDBusMessage::InvalidMessage; }));
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
  }
  RunFor(50);
  EXPECT_TRUE(sink.events.empty());

  // The properties hosts read.
  QDBusMessage title, menuPath;
  HostCall("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
           {"org.kde.StatusNotifierItem", "Title"}, &title);
  HostCall("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
           {"org.kde.StatusNotifierItem", "Menu"}, &menuPath);
  ASSERT_TRUE(RunUntil([&] {
    return title.type() != QDBusMessage::InvalidMessage &&
           menuPath.type() != QDBusMessage::InvalidMessage;
  }));
  ASSERT_EQ(title.arguments().size(), 1);
  EXPECT_EQ(title.arguments()[0].value<QDBusVariant>().variant().toString(), "Blatherby");
  ASSERT_EQ(menuPath.arguments().size(), 1);
  EXPECT_EQ(menuPath.arguments()[0].value<QDBusVariant>().variant().value<QDBusObjectPath>().path(),
            "/MenuBar");
}

TEST_F(BusTest, TheLayerHearsWhetherTheIconIsInATrayAsWatchersAndHostsComeAndGo) {
  blrqt::QtTray icon(sink, *ours);
  icon.SetVisible(true);
  RunFor(100);
  EXPECT_TRUE(sink.events.empty());  // no tray yet: nothing to tell
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> told;  // since the start
  } steps[] = {
      {"a watcher with a host", [&] { WatcherUp(); }, {"placed"}},
      {"the watcher gone", [&] { WatcherDown(); }, {"placed", "lost"}},
      {"a watcher without a host",
       [&] {
         watcher.host = false;
         WatcherUp();
       },
       {"placed", "lost"}},
      {"its host registered",
       [&] {
         watcher.host = true;
         emit watcher.StatusNotifierHostRegistered();
       },
       {"placed", "lost", "placed"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    RunUntil([&] { return sink.events == s.told; });
    RunFor(100);
    EXPECT_EQ(sink.events, s.told);
  }
  ASSERT_EQ(watcher.items.size(), 2);
  const QString name = watcher.items.back();
  icon.SetVisible(false);
  EXPECT_TRUE(RunUntil([&] { return !theirs->interface()->isServiceRegistered(name); }));
}

TEST_F(BusTest, WhileAModalBoxIsOpenWhatHostsAskIsDroppedAsPressesOnTheIconAre) {
  blrqt::QtTray icon(sink, *ours);
  icon.SetVisible(true);
  WatcherUp();
  ASSERT_TRUE(RunUntil([&] { return sink.events == std::vector<std::string>{"placed"}; }));
  sink.events.clear();
  // Named on the watcher's side as the host knows it.
  const QString service = watcher.items.back();
  auto call = [&](const char* method, QVariantList args, QDBusMessage* reply) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                    "org.kde.StatusNotifierItem", method);
    m.setArguments(args);
    auto* w = new QDBusPendingCallWatcher(theirs->asyncCall(m, 5000));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, [reply](QDBusPendingCallWatcher* self) {
      *reply = self->reply();
      self->deleteLater();
    });
  };
  QMessageBox box(QMessageBox::Critical, "Blatherby", "Out of timers", QMessageBox::Ok);
  QDBusMessage during, after;
  QTimer::singleShot(0, [&] {
    call("ContextMenu", {10, 20}, &during);
    RunUntil([&] { return during.type() != QDBusMessage::InvalidMessage; });
    RunFor(100);
    box.done(0);
  });
  box.exec();
  EXPECT_EQ(during.type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(sink.events.empty());
  call("ContextMenu", {10, 20}, &after);
  EXPECT_TRUE(RunUntil([&] { return !sink.events.empty(); }));
  EXPECT_EQ(sink.events, std::vector<std::string>{"menu at 10,20"});
}

}  // namespace

#include "qt_tray_test.moc"
