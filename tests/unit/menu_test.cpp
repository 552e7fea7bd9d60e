// The context menu and the tray icon: the menu model against the window definition, and how
// the two places open it.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program_fixture.h"

using forms::Point;
using forms::TrayAction;

namespace {

struct Row {
  const char* name;
  const char* caption;
  const char* state;    // "" ordinary, "checked", "disabled", "radio", "radio checked"
  const char* handler;  // "" none; otherwise the handler it must be bound to
  int children;
};

// These tables are written out from the window definition's menu, not taken from main.cpp's.
constexpr Row kTopLevel[] = {
    {"AboutProgram1", "About Program", "", "AboutProgram1Click", 0},
    {"N3", "-", "", "", 0},
    {"SetTimer1", "Set Timer", "", "", 4},
    {"MenuAlwaysOnTop", "Always On Top", "checked", "MenuAlwaysOnTopClick", 0},
    {"MenuRestore", "Restore", "disabled", "MenuRestoreClick", 0},
    {"MenuMinimize", "Minimize", "", "MenuMinimizeClick", 0},
    {"N1", "-", "", "", 0},
    {"MenuRumbold", "Rumbold", "", "", 15},
    {"MenuOsric", "Osric", "", "", 2},
    {"MenuBertram", "Bertram", "", "", 4},
    {"MenuHollis", "Hollis", "", "", 4},
    {"MenuMarlowe", "Marlowe", "", "", 5},
    {"MenuFenn", "Fenn", "", "", 2},
    {"MenuAnsel", "Ansel", "", "", 3},
    {"MenuOrrin", "Orrin", "", "", 3},
    {"MenuMrQuince", "Mr. Quince", "", "", 4},
    {"MenuMrTuppence", "Mr. Tuppence", "", "", 1},
    {"MenuOfficer", "Officer Dunmore", "", "", 2},
    {"N2", "-", "", "", 0},
    {"Quit1", "Quit", "", "Quit1Click", 0},
};

constexpr Row kTimerItems[] = {
    {"N2Minutes1", "2 Minutes", "radio", "SetRandom2", 0},
    {"N5Minutes1", "5 Minutes", "radio", "SetRandom5", 0},
    {"Random3to9Minutes1", "Random 3 to 9 Minutes", "radio", "SetRandom39", 0},
    {"Off1", "Timer  Off", "radio checked", "SetRandomOff", 0},
};

// Each group's items in order, by the clip handler each calls, as the window definition has them.
const std::vector<std::pair<const char*, std::vector<int>>> kGroups = {
    {"MenuRumbold", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 43}},
    {"MenuOsric", {25, 44}},
    {"MenuBertram", {26, 27, 28, 40}},
    {"MenuHollis", {31, 32, 33, 34}},
    {"MenuMarlowe", {17, 18, 19, 38, 39}},
    {"MenuFenn", {1, 2}},
    {"MenuAnsel", {22, 23, 24}},
    {"MenuOrrin", {36, 37, 41}},
    {"MenuMrQuince", {20, 21, 35, 42}},
    {"MenuMrTuppence", {0}},
    {"MenuOfficer", {29, 30}},
};

void ExpectRow(const forms::TMenuItem& item, const Row& row) {
  SCOPED_TRACE(row.name);
  const std::string state = row.state;
  EXPECT_EQ(item.Name(), row.name);
  EXPECT_EQ(item.Caption, row.caption);
  EXPECT_EQ(item.Checked(), state.find("checked") != std::string::npos);
  EXPECT_EQ(item.Enabled, state != "disabled");
  EXPECT_EQ(item.RadioItem, state.starts_with("radio"));
  EXPECT_EQ(item.GroupIndex, 0);
  EXPECT_EQ(item.Items().size(), static_cast<std::size_t>(row.children));
  EXPECT_EQ(static_cast<bool>(item.OnClick), *row.handler != '\0');
}

TEST_F(ProgramTest, TheMenuIsBuiltAsTheDefinitionGivesIt) {
  Start();
  const auto& top = f1->PopupMenu1.Items.Items();
  ASSERT_EQ(top.size(), std::size(kTopLevel));
  for (std::size_t i = 0; i < top.size(); ++i) ExpectRow(*top[i], kTopLevel[i]);
  const auto& timer = Item("SetTimer1").Items();
  for (std::size_t i = 0; i < timer.size(); ++i) ExpectRow(*timer[i], kTimerItems[i]);
  EXPECT_EQ(f1->PopupMenu1.Alignment, forms::TPopupAlignment::paRight);
  EXPECT_TRUE(f1->PopupMenu1.AutoPopup);

  std::set<int> bound;
  for (const auto& [group, clips] : kGroups) {
    SCOPED_TRACE(group);
    const auto& items = Item(group).Items();
    ASSERT_EQ(items.size(), clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const cat::Clip& clip = cat::ClipByNumber(clips[i]);
      EXPECT_EQ(items[i]->Name(), clip.menuItem);
      EXPECT_EQ(items[i]->Caption, clip.caption);
      EXPECT_TRUE(items[i]->Enabled);
      EXPECT_FALSE(items[i]->Checked());
      EXPECT_FALSE(items[i]->RadioItem);
      EXPECT_LE(items[i]->Caption.size(), 40u);
      // The item plays its clip.
      items[i]->OnClick(items[i].get());
      EXPECT_EQ(Played().back(), Stored(clip.resource));
      bound.insert(clips[i]);
    }
  }
  EXPECT_EQ(bound.size(), 45u);
  EXPECT_EQ(Item("MenuPoliceSub1").Parent()->Name(), "MenuOfficer");
}

TEST_F(ProgramTest, TheWindowMenuOpensOnARightReleaseAtThePointerAndOnTheContextKey) {
  Start();
  auto& s = Main().sink();
  s.NativeMouseDown(forms::TMouseButton::mbRight, Point{40, 30});
  EXPECT_TRUE(sim.menus.empty());  // not on the press
  s.NativeMouseUp(forms::TMouseButton::mbRight, Point{40, 30});
  ASSERT_EQ(sim.menus.size(), 1u);
  EXPECT_EQ(sim.menus[0].point, Main().ClientToScreen(Point{40, 30}));
  EXPECT_EQ(sim.menus[0].alignment, forms::TPopupAlignment::paRight);

  sim.ContextKey(f1->Native());
  ASSERT_EQ(sim.menus.size(), 2u);
  EXPECT_EQ(sim.menus[1].point, Main().ClientToScreen(Point{0, 0}));
  for (forms::TShiftState held :
       {forms::TShiftState{true, false, false}, forms::TShiftState{false, true, false},
        forms::TShiftState{false, false, true}})
    sim.ContextKey(f1->Native(), held);
  EXPECT_EQ(sim.menus.size(), 2u);
}

TEST_F(ProgramTest, ClipItemsPlayTheirClipFromTheWindowAndFromTheTray) {
  Start();
  const auto history = History();
  Choose("MenuFennSub2");
  Choose("MenuPoliceSub1", /*fromTray=*/true);
  const auto played = Played();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[1], "FENN2");
  EXPECT_EQ(played[2], "POLICE1");
  EXPECT_EQ(VisibleCast(), std::vector<std::string>{"ImageOfficer"});
  EXPECT_EQ(History(), history);  // menu clips leave the history alone
}

TEST_F(ProgramTest, TheTrayOpensTheMenuOnARightPressAtThePointerAndIgnoresTheRest) {
  Start();
  sim.cursor = Point{1000, 5};
  for (TrayAction a : {TrayAction::LeftPress, TrayAction::LeftDoubleClick, TrayAction::Other})
    sim.Tray(a);
  EXPECT_TRUE(sim.menus.empty());
  f1->MenuMinimizeClick(nullptr);
  sim.Tray(TrayAction::LeftDoubleClick);  // a double-click does not bring the window back
  EXPECT_FALSE(f1->Visible());
  sim.Tray(TrayAction::RightPress);  // hidden: nothing to raise, the menu opens all the same
  ASSERT_EQ(sim.menus.size(), 1u);
  EXPECT_EQ(sim.menus[0].point, (Point{1000, 5}));
  EXPECT_TRUE(sim.Log("raise").empty());
  EXPECT_EQ(sim.plays.size(), 1u);  // no activation: the main window was the focused form
}

TEST_F(ProgramTest, AStateChangedThroughOnePlaceShowsInTheOther) {
  Start();
  Choose("MenuAlwaysOnTop", /*fromTray=*/true);
  Choose("");  // the window's menu, closed again
  const sim::MenuShown& menu = sim.menus.back();
  EXPECT_EQ(menu.Item("MenuAlwaysOnTop"),
            (sim::ShownItem{.name = "MenuAlwaysOnTop", .checked = false, .enabled = true}));
  EXPECT_EQ(menu.Item("MenuRestore"),
            (sim::ShownItem{.name = "MenuRestore", .checked = false, .enabled = false}));
}

// ---- Hosts that show the menu themselves ----

TEST_F(ProgramTest, AHostsChoiceRunsOnlyWhatAPersonCouldChooseInTheMenu) {
  Start();
  int strayRuns = 0;
  forms::TMenuItem stray("MenuFennSub1", "Lovely weather for ducks.");
  stray.OnClick = [&](forms::TObject*) { ++strayRuns; };
  struct Case {
    const char* what;
    const forms::TMenuItem* item;
    std::vector<std::string> played;  // after the program's first clip
  } cases[] = {
      {"a clip item", &Item("MenuFennSub1"), {"FENN1"}},
      {"a greyed item", &Item("MenuRestore"), {}},
      {"a submenu", &Item("MenuRumbold"), {}},
      {"a separator", &Item("N1"), {}},
      {"the menu itself", &f1->PopupMenu1.Items, {}},
      {"an item of no menu", &stray, {}},
      {"an item in a greyed submenu", &Item("N2Minutes1"), {}},
  };
  Item("SetTimer1").Enabled = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto log = sim.log.size();
    sim.TrayMenuChosen(*c.item);
    const auto all = Played();
    EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.end()), c.played);
    sim.plays.resize(1);
    if (c.played.empty()) {
      EXPECT_EQ(sim.log.size(), log);
    }
  }
  EXPECT_EQ(strayRuns, 0);
  EXPECT_FALSE(f1->Timer1.Running());
  EXPECT_TRUE(Item("Off1").Checked());
  EXPECT_TRUE(sim.menus.empty());  // the program opened no menu of its own

  Item("SetTimer1").Enabled = true;
  sim.TrayMenuChosen(Item("N2Minutes1"));
  EXPECT_TRUE(f1->Timer1.Running());
  EXPECT_TRUE(Item("N2Minutes1").Checked());
}

TEST_F(ProgramTest, AHostOpeningTheMenuRunsWhatARightPressRunsBeforeItsMenuOpens) {
  Start();
  // The main window has the focus: it is raised, nothing plays.
  const auto from = sim.log.size();
  sim.TrayMenuOpening();
  ASSERT_EQ(sim.log.size(), from + 1);
  EXPECT_EQ(sim.log.back().what, "raise Blatherby");
  EXPECT_EQ(sim.plays.size(), 1u);

  // The about box has it: the main window takes it, and its activation plays a clip, all before
  // the host's menu opens (before the call returns).
  std::size_t playsAfter = 0;
  sim.Post([&] {
    sim.TrayMenuOpening();
    playsAfter = sim.plays.size();
  });
  sim.Post([&] { sim.CloseRequest(f2->Native()); });
  Choose("AboutProgram1");
  EXPECT_EQ(playsAfter, 2u);
  EXPECT_EQ(f1->LabelTimer0.Caption(), "No");  // what the activation leaves
  EXPECT_EQ(sim.menus.size(), 1u);             // only the window menu that opened the box
}

TEST_F(ProgramTest, AHostAskingForTheProgramsMenuGetsItsTopRightCornerAtThePoint) {
  Start();
  sim.cursor = Point{10, 10};
  const auto from = sim.log.size();
  sim.TrayMenuAt(Point{700, 740});
  ASSERT_EQ(sim.menus.size(), 1u);
  EXPECT_EQ(sim.menus[0].point, (Point{700, 740}));
  EXPECT_EQ(sim.menus[0].alignment, forms::TPopupAlignment::paRight);
  std::vector<std::string> log;
  for (auto i = from; i < sim.log.size(); ++i) log.push_back(sim.log[i].what);
  EXPECT_EQ(log, (std::vector<std::string>{"raise Blatherby", "menu"}));

  sim.ChooseNext("MenuMrTuppenceSub1");
  sim.TrayMenuAt(Point{0, 0});
  EXPECT_EQ(Played().back(), "TUPPENCE1");
}

TEST_F(ProgramTest, HostsAreToldOfEveryChangeToTheMenuBeforeTheProgramWaits) {
  Start();
  ASSERT_NE(sim.tray, nullptr);
  EXPECT_EQ(sim.tray->menu, &f1->PopupMenu1.Items);
  auto told = [&] { return sim.tray->exported == sim::ShownItems(f1->PopupMenu1.Items); };
  EXPECT_TRUE(told());
  for (const char* item : {"MenuAlwaysOnTop", "MenuMinimize", "MenuRestore", "N5Minutes1",
                           "Random3to9Minutes1", "MenuAlwaysOnTop"}) {
    SCOPED_TRACE(item);
    const auto before = sim.tray->exported;
    sim.TrayMenuChosen(Item(item));
    EXPECT_NE(sim.tray->exported, before);
    EXPECT_TRUE(told());
  }
  sim.TrayPlaced(false);  // Minimize greyed
  EXPECT_TRUE(told());
  sim.TrayPlaced(true);
  EXPECT_TRUE(told());

  // The about box's own wait: About Program is greyed while it is open.
  bool toldInside = false;
  std::optional<sim::ShownItem> aboutInside;
  sim.Post([&] {
    toldInside = told();
    for (const auto& i : sim.tray->exported)
      if (i.name == "AboutProgram1") aboutInside = i;
  });
  sim.Post([&] { sim.CloseRequest(f2->Native()); });
  sim.TrayMenuChosen(Item("AboutProgram1"));
  EXPECT_TRUE(toldInside);
  EXPECT_EQ(aboutInside,
            (sim::ShownItem{.name = "AboutProgram1", .checked = false, .enabled = false}));
  EXPECT_TRUE(told());

  application.reset();  // the items go with the program, and the tray is told first
}

TEST_F(ProgramTest, ChoosingAGreyedItemOrASubmenuRunsNothing) {
  Start();
  const auto before = sim.log.size();
  Choose("MenuRestore");
  Choose("SetTimer1");
  Choose("MenuRumbold", true);
  EXPECT_TRUE(f1->Visible());
  EXPECT_EQ(sim.plays.size(), 1u);
  std::vector<std::string> after;
  for (auto i = before; i < sim.log.size(); ++i) after.push_back(sim.log[i].what);
  // Three menus opened (the tray's raising the window first), and nothing else happened.
  EXPECT_EQ(after, (std::vector<std::string>{"menu", "menu", "raise Blatherby", "menu"}));
}

// ---- One menu at a time ----

// What can come while a menu is open, from a person or from any program on the session bus, and
// any number of times: each would open a second menu, or run a handler, inside the open one's loop.
struct Request {
  const char* what;
  std::function<void(ProgramTest&)> send;
};
const Request kRequests[] = {
    {"a right release on the window",
     [](ProgramTest& t) {
       t.sim.RightClick(t.f1->Native(), Point{60, 50});
     }},
    {"the context-menu key", [](ProgramTest& t) { t.sim.ContextKey(t.f1->Native()); }},
    {"a right press on the tray icon", [](ProgramTest& t) { t.sim.Tray(TrayAction::RightPress); }},
    {"a host asking for the menu",
     [](ProgramTest& t) {
       t.sim.TrayMenuAt(Point{700, 740});
     }},
    {"a host opening its copy", [](ProgramTest& t) { t.sim.TrayMenuOpening(); }},
    {"a host choosing a clip",
     [](ProgramTest& t) { t.sim.TrayMenuChosen(t.Item("MenuFennSub1")); }},
    {"a host choosing About Program",
     [](ProgramTest& t) { t.sim.TrayMenuChosen(t.Item("AboutProgram1")); }},
};

// The menus that can be open when they come; `during` runs while the menu of interest is open.
struct Opener {
  const char* what;
  std::function<void(ProgramTest&, std::function<void()> during)> open;
  std::size_t menus;  // opened in all
};
const Opener kOpeners[] = {
    {"the window's menu",
     [](ProgramTest& t, std::function<void()> during) {
       t.sim.WhileNextMenu(std::move(during));
       t.Choose("");
     },
     1},
    {"the tray's menu",
     [](ProgramTest& t, std::function<void()> during) {
       t.sim.WhileNextMenu(std::move(during));
       t.Choose("", /*fromTray=*/true);
     },
     1},
    {"the tray's menu over the about box",
     [](ProgramTest& t, std::function<void()> during) {
       t.sim.Post([&t, during = std::move(during)] {
         t.sim.WhileNextMenu(during);
         t.Choose("", /*fromTray=*/true);
       });
       t.sim.Post([&t] { t.sim.CloseRequest(t.f2->Native()); });
       t.Choose("AboutProgram1");
     },
     2},
};

TEST_F(ProgramTest, WhileAMenuIsOpenNothingOpensAnotherOrRunsInItsLoop) {
  Start();
  for (const Opener& opener : kOpeners) {
    for (const Request& request : kRequests) {
      SCOPED_TRACE(std::string(request.what) + " while " + opener.what + " is open");
      const auto menus = sim.menus.size();
      std::vector<std::string> during;
      opener.open(*this, [&] {
        const auto from = sim.log.size();
        for (int i = 0; i < 3; ++i) request.send(*this);
        for (auto i = from; i < sim.log.size(); ++i) during.push_back(sim.log[i].what);
      });
      EXPECT_EQ(during, std::vector<std::string>{});
      EXPECT_EQ(sim.menus.size(), menus + opener.menus);
      EXPECT_FALSE(f2->Visible());
      // Closed, the menu opens again as before.
      Choose("");
      EXPECT_EQ(sim.menus.size(), menus + opener.menus + 1);
    }
  }
  EXPECT_TRUE(sim.messages.empty());
}

TEST_F(ProgramTest, WithNoNotificationAreaTheProgramRunsWithoutTheIcon) {
  sim.noTray = true;
  Start();
  EXPECT_FALSE(f1->TrayIcon1.Placed());
  EXPECT_TRUE(sim.messages.empty());
  Choose("MenuFennSub1");
  EXPECT_EQ(Played().back(), "FENN1");
}

TEST_F(ProgramTest, TheTrayIconIsRemovedWhenTheProgramEnds) {
  Start();
  bool alive = true;
  sim.tray->alive = &alive;
  ASSERT_TRUE(sim.tray->visible);
  application.reset();
  EXPECT_FALSE(alive);
}

}  // namespace
