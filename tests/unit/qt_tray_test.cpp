// The tray on D-Bus hosts: the exported menu mirrors the forms layer's items with every property
// stated (the program's own menu, as it changes, included), follows their changes with new ids
// where hosts must build an item anew, a host's events reach the layer only as choices and
// openings a person could make, and on a private session bus the item registers with a watcher,
// follows it as it comes and goes, tells hosts of changes, and answers AboutToShow only once the
// opening has run.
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
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "program_fixture.h"
#include "qt/app_icon.h"
#include "qt/dbus_menu.h"
#include "qt/dbus_types.h"
#include "qt/peer_budget.h"
#include "qt/qt_backend.h"
#include "qt/qt_tray.h"
#include "qt/sni_tray.h"
#include "qt/task_queue.h"
#include "resources/resources.h"

using namespace forms;

// Property maps in failure messages as a host would log them.
void PrintTo(const QVariantMap& map, std::ostream* os) {
  *os << "{";
  for (auto it = map.begin(); it != map.end(); ++it) {
    const bool text = it.value().typeId() == QMetaType::QString;
    *os << (it == map.begin() ? "" : ", ") << it.key().toStdString() << "=" << (text ? "\"" : "")
        << it.value().toString().toStdString() << (text ? "\"" : "");
  }
  *os << "}";
}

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
    Add(root, "About", "About & more_info");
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

// Every property an item of each kind states in every reply (dbusmenu's list; an item that cannot
// be toggled says toggle-state 0, off).
QVariantMap Plain(const QString& label, bool enabled = true) {
  return {{"label", label},
          {"enabled", enabled},
          {"visible", true},
          {"toggle-type", ""},
          {"toggle-state", 0}};
}
QVariantMap Checkmark(const QString& label, bool checked) {
  QVariantMap p = Plain(label);
  p["toggle-type"] = "checkmark";
  p["toggle-state"] = checked ? 1 : 0;
  return p;
}
QVariantMap Radio(const QString& label, bool checked) {
  QVariantMap p = Checkmark(label, checked);
  p["toggle-type"] = "radio";
  return p;
}
QVariantMap Submenu(const QString& label, bool enabled = true) {
  QVariantMap p = Plain(label, enabled);
  p["children-display"] = "submenu";
  return p;
}
QVariantMap Separator() {
  return {{"type", "separator"}, {"enabled", true}, {"visible", true}};
}

blrqt::DBusMenuLayout LayoutOf(blrqt::DBusMenu& menu, int parent = 0, int depth = -1,
                               const QStringList& names = {}) {
  blrqt::DBusMenuLayout layout;
  menu.GetLayout(parent, depth, names, layout);
  return layout;
}

// Each item's id by its name: the items and a whole layout of them side by side.
std::map<std::string, int> IdsByName(const TMenuItem& root, const blrqt::DBusMenuLayout& layout) {
  std::map<std::string, int> ids;
  std::function<void(const TMenuItem&, const blrqt::DBusMenuLayout&)> walk =
      [&](const TMenuItem& item, const blrqt::DBusMenuLayout& node) {
        EXPECT_EQ(node.children.size(), static_cast<qsizetype>(item.Items().size())) << item.Name();
        for (qsizetype i = 0; i < node.children.size() && i < std::ssize(item.Items()); ++i) {
          ids[item.Items()[i]->Name()] = node.children[i].id;
          walk(*item.Items()[i], node.children[i]);
        }
      };
  walk(root, layout);
  return ids;
}

// The rows as hosts read them: parent id, id and properties, depth first.
struct Read {
  int parent, id;
  QVariantMap properties;
  friend bool operator==(const Read&, const Read&) = default;
};
void PrintTo(const Read& r, std::ostream* os) {
  *os << r.parent << " > " << r.id << " ";
  PrintTo(r.properties, os);
}
// Row by row, so that a failure names the rows that differ.
void ExpectRows(const std::vector<Read>& seen, const std::vector<Read>& want) {
  EXPECT_EQ(seen.size(), want.size());
  for (std::size_t i = 0; i < seen.size() && i < want.size(); ++i)
    EXPECT_EQ(seen[i], want[i]) << "row " << i;
}
// In one GetLayout of the whole tree, as libdbusmenu-glib's hosts read it.
std::vector<Read> WholeLayout(blrqt::DBusMenu& menu) {
  std::vector<Read> rows;
  std::function<void(const blrqt::DBusMenuLayout&)> walk = [&](const auto& node) {
    for (const auto& child : node.children) {
      rows.push_back({node.id, child.id, child.properties});
      walk(child);
    }
  };
  walk(LayoutOf(menu));
  return rows;
}
// One level at a time, each submenu as it opens, as Plasma reads it.
std::vector<Read> LevelByLevel(blrqt::DBusMenu& menu) {
  std::vector<Read> rows;
  std::function<void(int)> level = [&](int parent) {
    const blrqt::DBusMenuLayout layout = LayoutOf(menu, parent, 1);
    for (const auto& child : layout.children) {
      EXPECT_TRUE(child.children.isEmpty()) << child.id;
      rows.push_back({parent, child.id, child.properties});
      if (child.properties.value("children-display") == "submenu") level(child.id);
    }
  };
  level(0);
  return rows;
}

struct DBusMenuTest : ::testing::Test {
  DBusMenuTest() { App(); }
  SinkLog sink;
  blrqt::TaskQueue queue;
  MenuModel model;
  blrqt::DBusMenu menu{sink, queue};
  std::vector<uint> updates;
  std::vector<blrqt::DBusMenuItemList> propertyUpdates;
  void SetUp() override {
    menu.SetRoot(&model.root);
    QObject::connect(&menu, &blrqt::DBusMenu::LayoutUpdated, [this](uint revision, int parent) {
      EXPECT_EQ(parent, 0);
      updates.push_back(revision);
    });
    QObject::connect(&menu, &blrqt::DBusMenu::ItemsPropertiesUpdated,
                     [this](const auto& updated, const auto& removed) {
                       EXPECT_TRUE(removed.isEmpty());
                       propertyUpdates.push_back(updated);
                     });
  }
  blrqt::DBusMenuLayout Layout(int parent = 0, int depth = -1, const QStringList& names = {}) {
    return LayoutOf(menu, parent, depth, names);
  }
  std::map<std::string, int> Ids() { return IdsByName(model.root, Layout()); }
  // The id the layout gives the item of that caption, at any depth.
  int IdOf(const QString& label, const blrqt::DBusMenuLayout& from) {
    for (const auto& child : from.children) {
      if (child.properties.value("label").toString() == label) return child.id;
      if (int id = IdOf(label, child); id > 0) return id;
    }
    return -1;
  }
};

// A caption is shown as it stands there too: dbusmenu's own mark, "_", is the one escaped.
TEST(DBusMenuLabel, CaptionsStandAsTheyAreAndUnderscoresAreDoubled) {
  struct Case {
    const char* caption;
    const char* label;
  } cases[] = {
      {"About Program", "About Program"}, {"&About", "&About"},
      {"Fish & Chips", "Fish & Chips"},   {"Fish && Chips", "Fish && Chips"},
      {"snake_case", "snake__case"},      {"_", "__"},
      {"Timer  Off", "Timer  Off"},       {"Caf\xc3\xa9", "Caf\xc3\xa9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(blrqt::DBusMenuLabel(c.caption), QString::fromUtf8(c.label)) << c.caption;
}

TEST_F(DBusMenuTest, TheLayoutHasTheRowsOfTheMenuWithEveryPropertySaid) {
  const blrqt::DBusMenuLayout root = Layout();
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
  ASSERT_EQ(root.children.size(), 6);
  auto props = [&](int i) { return root.children[i].properties; };
  EXPECT_EQ(props(0), Plain("About & more__info"));
  EXPECT_EQ(props(1), Separator());
  EXPECT_EQ(props(2), Checkmark("Always On Top", true));
  EXPECT_EQ(props(3), Plain("Restore", false));
  EXPECT_EQ(props(4), Submenu("Set Timer"));
  EXPECT_EQ(props(5), Submenu("Locked", false));
  // Every radio item is one, with its bullet or without.
  const auto& radios = root.children[4].children;
  ASSERT_EQ(radios.size(), 3);
  EXPECT_EQ(radios[0].properties, Radio("Two", false));
  EXPECT_EQ(radios[2].properties, Radio("Off", true));
  ASSERT_EQ(root.children[5].children.size(), 1);
  EXPECT_EQ(root.children[5].children[0].properties, Plain("Inner"));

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
  ExpectRows(LevelByLevel(menu), WholeLayout(menu));
  EXPECT_EQ(menu.GetProperty(radios[2].id, "toggle-state").variant(), QVariant(1));
  EXPECT_EQ(menu.GetProperty(radios[0].id, "toggle-state").variant(), QVariant(0));
  EXPECT_EQ(menu.GetProperty(radios[0].id, "enabled").variant(), QVariant(true));
  EXPECT_EQ(menu.GetProperty(radios[0].id, "icon-name").variant(), QVariant(QString()));
  const auto group = menu.GetGroupProperties({radios[0].id, 9999}, {"label"});
  ASSERT_EQ(group.size(), 1);
  EXPECT_EQ(group[0].properties, (QVariantMap{{"label", "Two"}}));
  const auto all = menu.GetGroupProperties({}, {});
  ASSERT_EQ(all.size(), 10);
  for (const blrqt::DBusMenuItem& item : all) EXPECT_TRUE(ids.contains(item.id)) << item.id;
  // However many ids a peer names, each item is answered once: never more rows than the menu has.
  QList<int> many;
  for (int i = 0; i < 100000; ++i) many.push_back(i % 2 ? 1000 + i : all[i / 2 % all.size()].id);
  std::set<int> answered;
  for (const blrqt::DBusMenuItem& item : menu.GetGroupProperties(many, {"label"}))
    EXPECT_TRUE(answered.insert(item.id).second) << item.id;
  EXPECT_EQ(answered, ids);
}

TEST_F(DBusMenuTest, EachChangeMakesOneRevisionTellsKeptItemsAnewAndRenewsWhatHostsMustRebuild) {
  const uint start = menu.Revision();
  auto item = [&](const char* name) { return model.root.Find(name); };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool changes;
    std::set<std::string> updated;  // kept items whose properties ItemsPropertiesUpdated carries
    std::set<std::string> renewed;  // items hosts must build anew: new ids
  } steps[] = {
      {"nothing", [] {}, false, {}, {}},
      {"a check mark", [&] { item("OnTop")->setChecked(false); }, true, {"OnTop"}, {}},
      {"the same mark again", [&] { item("OnTop")->setChecked(false); }, false, {}, {}},
      {"a radio mark", [&] { item("Two")->setChecked(true); }, true, {"Two", "Off"}, {}},
      {"an enabled state", [&] { item("Restore")->Enabled = true; }, true, {"Restore"}, {}},
      {"a caption", [&] { item("About")->Caption = "About"; }, true, {"About"}, {}},
      {"a new row", [&] { model.Add(model.root, "Quit", "Quit"); }, true, {}, {}},
      // A mark where there was never one: the item is a checkmark item from now on.
      {"a plain item checked", [&] { item("Restore")->setChecked(true); }, true, {}, {"Restore"}},
      {"and unchecked", [&] { item("Restore")->setChecked(false); }, true, {"Restore"}, {}},
      // Plasma reads a submenu's rows only while it has none: the submenu is renewed with them.
      {"an item in a submenu checked",
       [&] { item("Inner")->setChecked(true); },
       true,
       {},
       {"Inner", "Locked"}},
      {"a row added to a submenu",
       [&] { model.Add(*item("Timer"), "Ten", "Ten").RadioItem = true; },
       true,
       {},
       {"Timer"}},
      {"a separator made an item", [&] { item("Sep")->Caption = "Sep"; }, true, {}, {"Sep"}},
  };
  uint revision = start;
  std::map<std::string, int> ids = Ids();
  std::set<int> given;
  for (const auto& [name, id] : ids) given.insert(id);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    updates.clear();
    propertyUpdates.clear();
    s.change();
    EXPECT_EQ(menu.Refresh(), s.changes);
    if (s.changes) ++revision;
    EXPECT_EQ(menu.Revision(), revision);
    EXPECT_EQ(updates, s.changes ? std::vector<uint>{revision} : std::vector<uint>{});

    const std::map<std::string, int> now = Ids();
    std::set<std::string> renewed;
    for (const auto& [name, id] : now) {
      if (!ids.contains(name) || ids.at(name) == id) continue;
      renewed.insert(name);
      EXPECT_FALSE(given.contains(id)) << name << " got an id given before";
      EXPECT_TRUE(menu.GetGroupProperties({ids.at(name)}, {}).isEmpty()) << name;
    }
    EXPECT_EQ(renewed, s.renewed);
    for (const auto& [name, id] : now) given.insert(id);

    // Each kept item that changed, once, with all its properties as they are now.
    ASSERT_EQ(propertyUpdates.size(), s.updated.empty() ? 0u : 1u);
    std::set<std::string> updated;
    for (const blrqt::DBusMenuItem& told :
         propertyUpdates.empty() ? blrqt::DBusMenuItemList{} : propertyUpdates[0]) {
      for (const auto& [name, id] : now) {
        if (id == told.id) {
          EXPECT_TRUE(updated.insert(name).second) << name;
        }
      }
      const auto read = menu.GetGroupProperties({told.id}, {});
      ASSERT_EQ(read.size(), 1);
      EXPECT_EQ(told.properties, read[0].properties);
    }
    EXPECT_EQ(updated, s.updated);
    ids = now;
  }
  // What the steps left, as hosts read it now.
  const blrqt::DBusMenuLayout root = Layout();
  EXPECT_EQ(root.children[0].properties, Plain("About"));
  EXPECT_EQ(root.children[1].properties, Plain("Sep"));
  EXPECT_EQ(root.children[2].properties, Checkmark("Always On Top", false));
  EXPECT_EQ(root.children[3].properties, Checkmark("Restore", false));
  EXPECT_EQ(root.children[4].children[3].properties, Radio("Ten", false));
  EXPECT_EQ(root.children[5].children[0].properties, Checkmark("Inner", true));
  EXPECT_EQ(root.children.back().properties, Plain("Quit"));
}

TEST_F(DBusMenuTest, OnlyAClickNamingAnItemReachesTheLayerAndOnlyFromTheLoop) {
  const blrqt::DBusMenuLayout root = Layout();
  const int about = IdOf("About & more__info", root), restore = IdOf("Restore", root);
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
  // One choice at a time, as from a person's menu: clicks that come before the first ran (a
  // clip may hold the program for seconds) choose nothing more.
  sink.events.clear();
  QList<blrqt::DBusMenuEvent> clicks;
  for (int i = 0; i < 1000; ++i) clicks.push_back({i % 2 ? about : restore, "clicked", {}, 0});
  menu.EventGroup(clicks);
  menu.Event(about, "clicked", QDBusVariant(0), 0);
  RunFor(30);
  EXPECT_EQ(sink.events, std::vector<std::string>{"chosen Restore"});
  menu.Event(about, "clicked", QDBusVariant(0), 0);
  RunFor(30);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"chosen Restore", "chosen About"}));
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
  const Call loop = [](blrqt::DBusMenu&) { RunFor(30); };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    int openings;
  } cases[] = {
      {"AboutToShow, then opened", {aboutToShow, opened, closed}, 1},
      {"opened alone", {opened, closed}, 1},
      {"AboutToShow alone, twice", {aboutToShow, loop, aboutToShow}, 2},
      {"opened twice with no AboutToShow", {opened, closed, loop, opened}, 2},
      // Asked again before the loop got to the opening: that opening answers them all.
      {"AboutToShow a thousand times at once", std::vector<Call>(1000, aboutToShow), 1},
      {"opened twice at once", {opened, opened}, 1},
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

// ---- The program's own menu ----

// The program's menu as its window commands leave it. The defaults are the state it starts in:
// Restore greyed, Always On Top checked, "Timer  Off" bulleted.
struct MenuState {
  const char* when;
  const char* choose = nullptr;  // the item a host chooses to get there, by name
  bool about = true, restore = false, minimize = true;  // enabled or greyed
  bool onTop = true;
  const char* timer = "Off1";  // the bulleted timer item
  bool boxOpen = false;        // read while the about box the choice opened is on the screen
};

constexpr const char* kTimerItems[] = {"N2Minutes1", "N5Minutes1", "Random3to9Minutes1", "Off1"};

// Each state follows from the one before it.
const MenuState kMenuStates[] = {
    {.when = "at start"},
    {.when = "after Minimize", .choose = "MenuMinimize", .restore = true, .minimize = false},
    {.when = "after Restore", .choose = "MenuRestore"},
    {.when = "after Always On Top off", .choose = "MenuAlwaysOnTop", .onTop = false},
    {.when = "after Always On Top on", .choose = "MenuAlwaysOnTop"},
    {.when = "after 2 Minutes", .choose = "N2Minutes1", .timer = "N2Minutes1"},
    {.when = "after 5 Minutes", .choose = "N5Minutes1", .timer = "N5Minutes1"},
    {.when = "after Random 3 to 9 Minutes",
     .choose = "Random3to9Minutes1",
     .timer = "Random3to9Minutes1"},
    {.when = "after Timer Off", .choose = "Off1"},
    {.when = "with the about box open", .choose = "AboutProgram1", .about = false, .boxOpen = true},
    {.when = "after the about box closed"},
};

// What an item of the program's menu carries in that state.
QVariantMap Expected(const TMenuItem& item, const MenuState& s) {
  const QString label = blrqt::DBusMenuLabel(item.Caption);
  const std::string& name = item.Name();
  if (item.IsSeparator()) return Separator();
  if (!item.Items().empty()) return Submenu(label);  // Set Timer and the cast
  if (name == "AboutProgram1") return Plain(label, s.about);
  if (name == "MenuRestore") return Plain(label, s.restore);
  if (name == "MenuMinimize") return Plain(label, s.minimize);
  if (name == "MenuAlwaysOnTop") return Checkmark(label, s.onTop);
  if (std::ranges::count(kTimerItems, name)) return Radio(label, name == s.timer);
  return Plain(label);  // the clips and Quit
}

// The program on the simulated backend, its tray menu exported as the Qt tray exports it and a
// host's choices handed to the program as the Qt tray hands them.
struct ProgramMenuTest : ProgramTest {
  ProgramMenuTest() { App(); }
  blrqt::TaskQueue queue;
  std::unique_ptr<blrqt::DBusMenu> menu;
  std::vector<blrqt::DBusMenuItemList> propertyUpdates;
  int layoutUpdates = 0;

  void SetUp() override {
    Start();
    ASSERT_TRUE(sim.tray && sim.tray->menu);
    menu = std::make_unique<blrqt::DBusMenu>(sim.tray->sink(), queue);
    menu->SetRoot(sim.tray->menu);
    QObject::connect(menu.get(), &blrqt::DBusMenu::LayoutUpdated, [this] { ++layoutUpdates; });
    QObject::connect(menu.get(), &blrqt::DBusMenu::ItemsPropertiesUpdated,
                     [this](const auto& updated, const auto& removed) {
                       EXPECT_TRUE(removed.isEmpty());
                       propertyUpdates.push_back(updated);
                     });
  }
  void TearDown() override {
    menu.reset();
    ProgramTest::TearDown();
  }
  // A host's click on the item; once the program has run it, the tray hears that the menu may
  // have changed (the Qt tray's MenuChanged).
  void HostChooses(int id) {
    menu->Event(id, "clicked", QDBusVariant(0), 0);
    bool ran = false;
    queue.Post([&] { ran = true; });  // runs after the click
    ASSERT_TRUE(RunUntil([&] { return ran; }));
    menu->Refresh();
  }
  // Reads the menu as hosts do, checks what they read against the state and what they were
  // told since the last reading (`before`), and returns the reading.
  std::vector<Read> Check(const MenuState& s, const std::map<std::string, int>& ids,
                          const std::vector<Read>& before) {
    std::vector<Read> want;
    std::function<void(const TMenuItem&, int)> walk = [&](const TMenuItem& parent, int parentId) {
      for (const auto& child : parent.Items()) {
        const int id = ids.at(child->Name());  // the ids hosts know from the start
        want.push_back({parentId, id, Expected(*child, s)});
        walk(*child, id);
      }
    };
    walk(f1->PopupMenu1.Items, 0);
    const std::vector<Read> whole = WholeLayout(*menu);
    ExpectRows(whole, want);
    ExpectRows(LevelByLevel(*menu), whole);
    std::map<int, QVariantMap> byId, group;
    for (const Read& r : whole) byId[r.id] = r.properties;
    for (const blrqt::DBusMenuItem& item : menu->GetGroupProperties({}, {}))
      group[item.id] = item.properties;
    EXPECT_EQ(group, byId);
    for (const Read& r : whole) {
      for (auto it = r.properties.begin(); it != r.properties.end(); ++it)
        EXPECT_EQ(menu->GetProperty(r.id, it.key()).variant(), it.value())
            << r.id << " " << it.key().toStdString();
    }

    // Told: every item that changed, once, with all its properties, and one new layout.
    std::map<int, QVariantMap> changed, told;
    for (const Read& r : whole) {
      const auto old = std::ranges::find(before, r.id, &Read::id);
      if (old == before.end() || old->properties != r.properties) changed[r.id] = r.properties;
    }
    for (const blrqt::DBusMenuItemList& list : propertyUpdates) {
      for (const blrqt::DBusMenuItem& item : list)
        EXPECT_TRUE(told.emplace(item.id, item.properties).second) << item.id;
    }
    EXPECT_EQ(told, changed);
    EXPECT_EQ(layoutUpdates, changed.empty() ? 0 : 1);
    propertyUpdates.clear();
    layoutUpdates = 0;
    return whole;
  }
};

TEST_F(ProgramMenuTest, HostsReadEveryItemAsTheWindowCommandsLeftItWhicheverWayTheyAsk) {
  const std::map<std::string, int> ids = IdsByName(f1->PopupMenu1.Items, LayoutOf(*menu));
  std::vector<Read> before = WholeLayout(*menu);
  int checked = 0;
  for (const MenuState& s : kMenuStates) {
    SCOPED_TRACE(s.when);
    auto check = [&] {
      EXPECT_EQ(About().mapped, s.boxOpen);
      before = Check(s, ids, before);
      ++checked;
    };
    if (s.boxOpen) {
      sim.Post(check);
      sim.Post([&] { sim.CloseRequest(f2->Native()); });
    }
    if (s.choose) HostChooses(ids.at(s.choose));
    if (!s.boxOpen) check();
  }
  EXPECT_EQ(checked, std::ssize(kMenuStates));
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
  // Asked again and again before the loop got to it: the layer is asked once, at the last point.
  sink.events.clear();
  for (int i = 0; i < 1000; ++i) {
    item.ContextMenu(i, 2 * i);
    item.Activate(i, i);
  }
  RunFor(30);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"menu at 999,1998", "left"}));
}

// What a host reads: the installed icon by its name, and the pixmaps of a few small sizes for
// hosts that draw those, each drawn at its size.
TEST(SniItem, NamesTheInstalledIconAndCarriesFewSmallPixmaps) {
  App();
  SinkLog sink;
  blrqt::TaskQueue queue;
  blrqt::SniItem item(sink, queue);
  item.SetIcon(blrqt::AppIcon());
  item.SetTip("Blatherby");
  const QVariantMap& all = item.Properties();
  EXPECT_EQ(all.value("IconName").toString(), "org.blatherby.Blatherby");
  EXPECT_EQ(all.value("IconThemePath").toString(), "");
  const auto images = all.value("IconPixmap").value<blrqt::DBusImageList>();
  std::vector<int> sizes;
  for (const blrqt::DBusImage& image : images) {
    EXPECT_EQ(image.width, image.height);
    EXPECT_EQ(image.pixels.size(), image.width * image.height * 4);
    sizes.push_back(image.width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 32, 48}));
  EXPECT_EQ(all.value("ToolTip").value<blrqt::DBusToolTip>().title, "Blatherby");
  EXPECT_EQ(all.value("Menu").value<QDBusObjectPath>().path(), "/MenuBar");
  const QStringList names = {"Category",
                             "Id",
                             "Title",
                             "Status",
                             "WindowId",
                             "IconName",
                             "IconPixmap",
                             "OverlayIconName",
                             "OverlayIconPixmap",
                             "AttentionIconName",
                             "AttentionIconPixmap",
                             "AttentionMovieName",
                             "ToolTip",
                             "IconThemePath",
                             "ItemIsMenu",
                             "Menu"};
  for (const QString& name : names) EXPECT_TRUE(all.contains(name)) << name.toStdString();
  EXPECT_EQ(all.size(), names.size());
}

TEST(PeerBudget, EachPeerMayBurstThenGoesAtTheRateAndOthersAreNotHeldBack) {
  using std::chrono::milliseconds;
  blrqt::PeerBudget budget(4, 2);
  const auto t0 = blrqt::PeerBudget::Clock::time_point{} + std::chrono::hours(1);
  auto takes = [&](const QString& peer, int n, milliseconds at) {
    int taken = 0;
    for (int i = 0; i < n; ++i) taken += budget.Take(peer, t0 + at);
    return taken;
  };
  EXPECT_EQ(takes(":1.7", 100, milliseconds(0)), 4);
  EXPECT_EQ(takes(":1.8", 3, milliseconds(0)), 3);  // another peer has its own
  EXPECT_EQ(takes(":1.7", 100, milliseconds(499)), 0);
  EXPECT_EQ(takes(":1.7", 100, milliseconds(500)), 1);
  EXPECT_EQ(takes(":1.7", 100, milliseconds(2500)), 4);  // never more than the burst
  EXPECT_EQ(takes(":1.8", 100, milliseconds(2500)), 4);
  // Many peers: those that have their whole budget again are forgotten, the others kept.
  for (int i = 0; i < 1000; ++i) takes(QStringLiteral(":2.%1").arg(i), 1, milliseconds(3000));
  EXPECT_EQ(takes(":1.7", 100, milliseconds(3000)), 1);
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

// Signals a host hears on the bus.
class SignalLog : public QObject {
  Q_OBJECT

 public:
  std::vector<QDBusMessage> heard;

 public Q_SLOTS:
  void Heard(const QDBusMessage& signal) { heard.push_back(signal); }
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
          if (wanted && tray && tray->Available()) tray->Place();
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
  ASSERT_TRUE(RunUntil([&] { return tray->Placed(); }));
  EXPECT_EQ(watcher.items, QStringList{tray->ServiceName()});
  EXPECT_TRUE(tray->ServiceName().startsWith(
      QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())));
  EXPECT_TRUE(theirs->interface()->isServiceRegistered(tray->ServiceName()));

  // The watcher goes, and comes back (a desktop restarting): the item registers again.
  WatcherDown();
  ASSERT_TRUE(RunUntil([&] { return !tray->Available(); }));
  EXPECT_FALSE(tray->Placed());
  WatcherUp();
  ASSERT_TRUE(RunUntil([&] { return tray->Placed(); }));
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
  ASSERT_TRUE(RunUntil([&] { return tray->Placing(); }));
  ASSERT_TRUE(RunUntil([&] { return !tray->Available(); }, 10000));
  EXPECT_FALSE(tray->Placed());
  EXPECT_FALSE(tray->Placing());
  // A new watcher is tried again.
  watcher.answers = true;
  WatcherDown();
  WatcherUp();
  ASSERT_TRUE(RunUntil([&] { return tray->Placed(); }));
}

TEST_F(BusTest, AboutToShowIsAnsweredOnceTheOpeningHasRunAndBadCallsRunNothing) {
  WatcherUp();
  MenuModel model;
  StartTray();
  tray->Menu().SetRoot(&model.root);
  ASSERT_TRUE(RunUntil([&] { return tray->Placed(); }));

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

// A peer that sends a thousand GetAll at once (each answer carries the pixmaps) is answered in
// full only as far as its budget goes, and with a short error beyond; a host on another
// connection is answered in full meanwhile, and the flooding peer again a moment later.
TEST_F(BusTest, AFloodFromOnePeerIsAnsweredCheaplyAndHoldsNoOtherPeerBack) {
  WatcherUp();
  StartTray();
  const auto ico = res::Find("ICON", "MAINICON");
  ASSERT_TRUE(ico.has_value());
  tray->SetIcon(blrqt::IconFromIco(ico->bytes));
  ASSERT_TRUE(RunUntil([&] { return tray->Placed(); }));
  static int n = 0;
  QDBusConnection peer = QDBusConnection::connectToBus(address, QStringLiteral("flood%1").arg(n++));
  ASSERT_TRUE(peer.isConnected());
  auto getAll = [&] {
    QDBusMessage m = QDBusMessage::createMethodCall(tray->ServiceName(), "/StatusNotifierItem",
                                                    "org.freedesktop.DBus.Properties", "GetAll");
    m << QStringLiteral("org.kde.StatusNotifierItem");
    return m;
  };
  auto full = [](const QDBusMessage& r) {
    return r.type() == QDBusMessage::ReplyMessage && r.arguments().size() == 1 &&
           qdbus_cast<QVariantMap>(r.arguments()[0]).contains("IconPixmap");
  };
  constexpr int kCalls = 1000;
  int answered = 0, refused = 0, other = 0;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kCalls; ++i) {
    auto* w = new QDBusPendingCallWatcher(peer.asyncCall(getAll(), 20000));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* self) {
      const QDBusMessage r = self->reply();
      if (full(r)) {
        ++answered;
      } else if (r.errorName() == "org.freedesktop.DBus.Error.LimitsExceeded") {
        ++refused;
      } else {
        ++other;
      }
      self->deleteLater();
    });
  }
  QDBusMessage host;
  HostCall("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
           {"org.kde.StatusNotifierItem"}, &host);
  ASSERT_TRUE(RunUntil([&] { return answered + refused + other == kCalls; }, 20000));
  const double seconds = static_cast<double>(clock.elapsed()) / 1000;
  EXPECT_EQ(other, 0);
  EXPECT_GE(answered, 32);
  EXPECT_LE(answered, 32 + static_cast<int>(8 * seconds) + 1) << seconds << " s";
  ASSERT_TRUE(RunUntil([&] { return host.type() != QDBusMessage::InvalidMessage; }));
  EXPECT_TRUE(full(host));

  RunFor(300);
  QDBusMessage again;
  auto* w = new QDBusPendingCallWatcher(peer.asyncCall(getAll(), 5000));
  QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* self) {
    again = self->reply();
    self->deleteLater();
  });
  ASSERT_TRUE(RunUntil([&] { return again.type() != QDBusMessage::InvalidMessage; }));
  EXPECT_TRUE(full(again));
  QDBusConnection::disconnectFromBus(peer.name());
}

TEST_F(BusTest, HostsHearAChangeAsTheItemsNewPropertiesAndAsANewLayout) {
  MenuModel model;
  StartTray();
  tray->Menu().SetRoot(&model.root);
  SignalLog log;
  for (const char* signal : {"ItemsPropertiesUpdated", "LayoutUpdated"}) {
    ASSERT_TRUE(theirs->connect(QString(), "/MenuBar", "com.canonical.dbusmenu", signal, &log,
                                SLOT(Heard(QDBusMessage))));
  }
  // Answered after the bus has taken the host's match rules.
  theirs->interface()->isServiceRegistered(tray->ServiceName());
  const int restore = IdsByName(model.root, LayoutOf(tray->Menu())).at("Restore");

  model.root.Find("Restore")->Enabled = true;
  ASSERT_TRUE(tray->Menu().Refresh());
  ASSERT_TRUE(RunUntil([&] { return log.heard.size() >= 2; }));
  RunFor(50);
  ASSERT_EQ(log.heard.size(), 2u);
  const QDBusMessage& props = log.heard[0];
  EXPECT_EQ(props.member(), "ItemsPropertiesUpdated");
  ASSERT_EQ(props.signature(), "a(ia{sv})a(ias)");
  const auto updated = qdbus_cast<blrqt::DBusMenuItemList>(props.arguments()[0]);
  ASSERT_EQ(updated.size(), 1);
  EXPECT_EQ(updated[0].id, restore);
  EXPECT_EQ(updated[0].properties, Plain("Restore", true));
  EXPECT_TRUE(qdbus_cast<blrqt::DBusMenuItemKeysList>(props.arguments()[1]).isEmpty());
  const QDBusMessage& layout = log.heard[1];
  EXPECT_EQ(layout.member(), "LayoutUpdated");
  ASSERT_EQ(layout.signature(), "ui");
  EXPECT_EQ(layout.arguments(), (QVariantList{tray->Menu().Revision(), 0}));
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
