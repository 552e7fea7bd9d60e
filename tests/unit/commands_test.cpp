// The window commands (Always On Top, Minimize, Restore, About Program), the about box, and the
// roads to the program's end.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "program_fixture.h"

using forms::Point;
using forms::TrayAction;

namespace {

enum class Window { kHidden, kShown };
enum class Item { kGreyed, kEnabled };

// The main window on the screen or not, and the items that the window commands switch.
struct MainState {
  Window window;
  Item minimize, restore, about;
  friend bool operator==(const MainState&, const MainState&) = default;
};

void PrintTo(const MainState& s, std::ostream* os) {
  auto item = [](Item i) { return i == Item::kEnabled ? " enabled" : " greyed"; };
  *os << (s.window == Window::kShown ? "shown" : "hidden") << ", Minimize" << item(s.minimize)
      << ", Restore" << item(s.restore) << ", About" << item(s.about);
}

// As the program starts.
constexpr MainState kShown{.window = Window::kShown,
                           .minimize = Item::kEnabled,
                           .restore = Item::kGreyed,
                           .about = Item::kEnabled};
// After Minimize.
constexpr MainState kHidden{.window = Window::kHidden,
                            .minimize = Item::kGreyed,
                            .restore = Item::kEnabled,
                            .about = Item::kEnabled};
// The about box open (About greyed) over a shown window, which it hid, and over a hidden one.
constexpr MainState kBoxOverShown{.window = Window::kHidden,
                                  .minimize = Item::kEnabled,
                                  .restore = Item::kGreyed,
                                  .about = Item::kGreyed};
constexpr MainState kBoxOverHidden{.window = Window::kHidden,
                                   .minimize = Item::kGreyed,
                                   .restore = Item::kEnabled,
                                   .about = Item::kGreyed};
// Restore chosen from the tray while the box is open.
constexpr MainState kRestoredOverBox{.window = Window::kShown,
                                     .minimize = Item::kEnabled,
                                     .restore = Item::kGreyed,
                                     .about = Item::kGreyed};
// Minimize chosen from the tray while the box is open over the shown window: the box's closing
// shows the window again, and the items stay as Minimize left them.
constexpr MainState kShownAsMinimized{.window = Window::kShown,
                                      .minimize = Item::kGreyed,
                                      .restore = Item::kEnabled,
                                      .about = Item::kEnabled};

struct CommandsTest : ProgramTest {
  MainState State() {
    auto item = [](bool enabled) { return enabled ? Item::kEnabled : Item::kGreyed; };
    return MainState{Main().mapped ? Window::kShown : Window::kHidden,
                     item(f1->MenuMinimize->Enabled), item(f1->MenuRestore->Enabled),
                     item(f1->AboutProgram1->Enabled)};
  }
  // The log from that entry on.
  std::vector<std::string> LogSince(std::size_t from) const {
    std::vector<std::string> out;
    for (auto i = from; i < sim.log.size(); ++i) out.push_back(sim.log[i].what);
    return out;
  }
  void ClickAbout(Point p) { sim.LeftClick(f2->Native(), p); }
  // A point of the about box that no label covers.
  static constexpr Point kFree{3, 3};
  Point Middle(const forms::TControl& c) {
    return Point{c.Left + c.Width / 2, c.Top + c.Height / 2};
  }
  // Opens the about box and closes it again: its labels fit their text as it first shows.
  void ShowAboutOnce() {
    sim.Post([&] { sim.CloseRequest(f2->Native()); });
    Choose("AboutProgram1");
  }
  void TrayChoose(const std::string& item) {
    sim.ChooseNext(item);
    sim.Tray(TrayAction::RightPress);
  }
};

TEST_F(CommandsTest, AlwaysOnTopTogglesMarkStyleAndHintAtOnceAndNothingElse) {
  Start();
  const Point position = Main().position;
  const auto cast = VisibleCast();
  const auto maps = Main().maps;
  ASSERT_TRUE(Main().stayOnTop);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const bool onTop = i % 2 == 0;  // twice gives the start state
    Choose("MenuAlwaysOnTop", /*fromTray=*/i > 2);
    EXPECT_EQ(f1->MenuAlwaysOnTop->Checked(), onTop);
    EXPECT_EQ(f1->FormStyle(),
              onTop ? forms::TFormStyle::fsStayOnTop : forms::TFormStyle::fsNormal);
    EXPECT_EQ(Main().stayOnTop, onTop);
    EXPECT_TRUE(Main().mapped);
    EXPECT_EQ(Main().maps, maps);  // not shown anew
    EXPECT_EQ(Main().position, position);
    EXPECT_EQ(VisibleCast(), cast);
    EXPECT_EQ(sim.plays.size(), 1u);  // no activation
    // The tray menu still opens, and shows the new mark.
    const auto menus = sim.menus.size();
    TrayChoose("");
    ASSERT_EQ(sim.menus.size(), menus + 1);
    EXPECT_EQ(sim.menus.back().Item("MenuAlwaysOnTop"),
              (sim::ShownItem{.name = "MenuAlwaysOnTop", .checked = onTop, .enabled = true}));
  }
  EXPECT_TRUE(sim.messages.empty());
}

TEST_F(CommandsTest, MinimizeAndRestoreSwitchTheWindowAndTheirItems) {
  struct Step {
    const char* item;
    bool fromTray;
    MainState state;
  } steps[] = {
      {"MenuRestore", false, kShown},    // greyed while shown: nothing happens
      {"MenuMinimize", false, kHidden},  // from the window
      {"MenuMinimize", true, kHidden},   // greyed while hidden
      {"MenuRestore", true, kShown},     // from the tray
      {"MenuMinimize", true, kHidden},   // both from the tray
      {"MenuRestore", true, kShown},     // and back
  };
  Start();
  const auto cast = VisibleCast();
  EXPECT_EQ(State(), kShown);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.item) + (s.fromTray ? " from the tray" : ""));
    Choose(s.item, s.fromTray);
    EXPECT_EQ(State(), s.state);
    EXPECT_EQ(f1->Visible(), Main().mapped);
    EXPECT_EQ(VisibleCast(), cast);
  }
  EXPECT_EQ(sim.plays.size(), 1u);  // no clip, no activation
}

TEST_F(CommandsTest, RestoreShowsTheWindowWhereTheUserLeftItWithItsPicture) {
  Start();
  const auto cast = VisibleCast();
  Choose("MenuMinimize");
  Main().position = Point{5, 600};  // moved by the user before it was hidden
  const auto from = sim.log.size();
  Choose("MenuRestore", /*fromTray=*/true);
  EXPECT_EQ(Main().position, (Point{5, 600}));
  EXPECT_EQ(LogSince(from),
            (std::vector<std::string>{"menu", "show Blatherby", "paint Blatherby"}));
  EXPECT_EQ(VisibleCast(), cast);
  ASSERT_EQ(Main().ops.size(), 2u);  // the background and the same picture
  EXPECT_EQ(Main().ops[1].bitmap, &f1->Picture(cast.at(0))->Picture());
}

// Nothing but the tray icon brings a minimized window back: no icon in a notification area, no
// Minimize, and a window minimized when the icon goes comes back. A window manager's own
// minimize (a title-bar button the window did not ask for) counts as Minimize.
constexpr MainState kShownWithoutTray{.window = Window::kShown,
                                      .minimize = Item::kGreyed,
                                      .restore = Item::kGreyed,
                                      .about = Item::kEnabled};

enum class TrayAct { kMinimize, kWmMinimize, kRestore, kTaken, kLost };
struct TrayStep {
  TrayAct act;
  MainState state;
};
struct TrayCase {
  const char* name;
  bool trayAtStart;
  std::vector<TrayStep> steps;
};
void PrintTo(const TrayCase& c, std::ostream* os) {
  *os << c.name;
}

const TrayCase kTrayCases[] = {
    {"no tray at start", false, {{TrayAct::kMinimize, kShownWithoutTray}}},
    {"tray appears", false, {{TrayAct::kTaken, kShown}, {TrayAct::kMinimize, kHidden}}},
    {"tray lost while hidden",
     true,
     {{TrayAct::kMinimize, kHidden},
      {TrayAct::kLost, kShownWithoutTray},
      {TrayAct::kTaken, kShown}}},
    {"tray lost while shown",
     true,
     {{TrayAct::kLost, kShownWithoutTray}, {TrayAct::kMinimize, kShownWithoutTray}}},
    {"window manager minimizes, tray restores",
     true,
     {{TrayAct::kWmMinimize, kHidden},
      {TrayAct::kMinimize, kHidden},
      {TrayAct::kRestore, kShown},
      {TrayAct::kWmMinimize, kHidden},
      {TrayAct::kRestore, kShown}}},
    {"window manager minimizes with no tray", false, {{TrayAct::kWmMinimize, kShownWithoutTray}}},
    {"window manager minimizes, tray lost",
     true,
     {{TrayAct::kWmMinimize, kHidden}, {TrayAct::kLost, kShownWithoutTray}}},
    {"lost and taken twice",
     true,
     {{TrayAct::kLost, kShownWithoutTray},
      {TrayAct::kTaken, kShown},
      {TrayAct::kMinimize, kHidden},
      {TrayAct::kLost, kShownWithoutTray},
      {TrayAct::kTaken, kShown}}},
};

struct TrayPlacementTest : CommandsTest, ::testing::WithParamInterface<TrayCase> {};

TEST_P(TrayPlacementTest, MinimizeNeedsTheIconAndAWindowHiddenWhenItGoesComesBack) {
  const TrayCase& c = GetParam();
  sim.trayHost = c.trayAtStart;
  Start();
  EXPECT_EQ(State(), c.trayAtStart ? kShown : kShownWithoutTray);
  EXPECT_EQ(f1->TrayIcon1.Placed(), c.trayAtStart);
  const auto cast = VisibleCast();
  std::optional<Point> hiddenAt;
  for (const TrayStep& step : c.steps) {
    switch (step.act) {
      case TrayAct::kMinimize:
      case TrayAct::kWmMinimize:
        if (step.act == TrayAct::kMinimize) {
          Choose("MenuMinimize");
        } else {
          sim.Minimize(f1->Native());
        }
        if (!Main().mapped && !hiddenAt) {
          Main().position = Point{5, 600};  // moved by the user before it was hidden
          hiddenAt = Main().position;
        }
        break;
      case TrayAct::kRestore:
        Choose("MenuRestore", /*fromTray=*/true);
        if (hiddenAt) {
          EXPECT_EQ(Main().position, *hiddenAt);
        }
        hiddenAt.reset();
        break;
      case TrayAct::kTaken:
        sim.TrayPlaced(true);
        break;
      case TrayAct::kLost:
        sim.TrayPlaced(false);
        // Back where it was, as Restore brings it.
        if (hiddenAt) {
          EXPECT_EQ(Main().position, *hiddenAt);
        }
        hiddenAt.reset();
        break;
    }
    EXPECT_EQ(State(), step.state);
    EXPECT_EQ(f1->Visible(), Main().mapped);
  }
  EXPECT_EQ(VisibleCast(), cast);
  EXPECT_EQ(sim.plays.size(), 1u);  // no clip, no activation
  EXPECT_TRUE(sim.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayPlacementTest, ::testing::ValuesIn(kTrayCases));

TEST_F(CommandsTest, TheAboutBoxMinimizedByTheWindowManagerComesBackAtOnce) {
  Start();
  sim.Post([&] {
    sim.Minimize(f2->Native());
    EXPECT_TRUE(About().mapped);
    EXPECT_TRUE(f2->Visible());
    EXPECT_FALSE(f1->AboutProgram1->Enabled);
    ClickAbout(kFree);
  });
  Choose("AboutProgram1");
  EXPECT_EQ(State(), kShown);
  EXPECT_EQ(f1->MenuMinimize->Enabled, true);
}

TEST_F(CommandsTest, ATrayLostWhileTheAboutBoxIsOpenLeavesNoWindowHiddenAfterIt) {
  struct Case {
    bool minimizedBefore;
    MainState inside;
  } cases[] = {
      // The box hid the window and shows it again as it closes.
      {false,
       {.window = Window::kHidden,
        .minimize = Item::kGreyed,
        .restore = Item::kGreyed,
        .about = Item::kGreyed}},
      // Restored over the box, as Restore chosen there would be.
      {true,
       {.window = Window::kShown,
        .minimize = Item::kGreyed,
        .restore = Item::kGreyed,
        .about = Item::kGreyed}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimizedBefore ? "minimized" : "shown");
    sim.TrayPlaced(true);
    if (c.minimizedBefore) Choose("MenuMinimize");
    MainState inside{};
    sim.Post([&] {
      sim.TrayPlaced(false);
      inside = State();
    });
    sim.Post([&] { sim.CloseRequest(f2->Native()); });
    Choose("AboutProgram1");
    EXPECT_EQ(inside, c.inside);
    EXPECT_EQ(State(), kShownWithoutTray);
    EXPECT_FALSE(About().mapped);
  }
}

TEST_F(CommandsTest, TheAboutBoxHidesTheShownWindowAndShowsItAgainWhenItCloses) {
  Start();
  MainState inside{};
  bool boxShown = false;
  sim.Post([&] {
    inside = State();
    boxShown = About().mapped;
  });
  sim.Post([&] { ClickAbout(kFree); });
  const auto from = sim.log.size();
  Choose("AboutProgram1");
  EXPECT_EQ(inside, kBoxOverShown);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(State(), kShown);
  EXPECT_EQ(f2->ModalResult, forms::mrOk);
  // The click's clip plays with the box on the screen, then it hides.
  EXPECT_EQ(LogSince(from),
            (std::vector<std::string>{"menu", "hide Blatherby", "show About Blatherby",
                                      "play RUMBOLD11", "hide About Blatherby", "show Blatherby"}));
  EXPECT_EQ(Played(), (std::vector<std::string>{Played().front(), "RUMBOLD11"}));
}

TEST_F(CommandsTest, TheAboutBoxOpenedFromTheTrayLeavesAHiddenWindowHidden) {
  Start();
  Choose("MenuMinimize");
  MainState inside{};
  bool boxShown = false;
  sim.Post([&] {
    inside = State();
    boxShown = About().mapped;
  });
  sim.Post([&] { ClickAbout(kFree); });
  Choose("AboutProgram1", /*fromTray=*/true);
  EXPECT_EQ(inside, kBoxOverHidden);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(State(), kHidden);
  EXPECT_FALSE(About().mapped);
  EXPECT_EQ(Played().back(), "RUMBOLD11");
  EXPECT_EQ(sim.plays.size(), 2u);
}

TEST_F(CommandsTest, TheTrayRunsTheActivationOnlyWhileTheAboutBoxHasTheFocus) {
  Start();
  Choose("Random3to9Minutes1");
  // Outside the box, shown or hidden: no activation.
  TrayChoose("");
  Choose("MenuMinimize", /*fromTray=*/true);
  TrayChoose("");
  Choose("MenuRestore", /*fromTray=*/true);
  EXPECT_EQ(sim.plays.size(), 1u);
  ASSERT_TRUE(f1->Timer1.Running());

  std::vector<std::size_t> playsAfterPress;
  std::size_t menuAt = 0, activationAt = 0;
  auto press = [&] {
    TrayChoose("");
    playsAfterPress.push_back(sim.plays.size());
  };
  sim.Post([&] {
    const auto from = sim.log.size();
    press();  // the box has the focus: the activation, then the menu
    const auto log = LogSince(from);
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] == "menu") menuAt = i + 1;
      if (log[i].starts_with("play ")) activationAt = i + 1;
    }
  });
  sim.Post(press);  // the main window has it now
  // The user clicks the box's title bar, twice round: the desktop reports the focus entering the
  // box only because the box gave it up when the hidden window took it.
  for (int round = 0; round < 2; ++round) {
    sim.Post([&] { sim.ClickFrame(f2->Native()); });
    sim.Post(press);  // so the next press activates again
  }
  sim.Post([&] { sim.ClickFrame(f2->Native()); });
  sim.Post([&] { sim.ClickFrame(f2->Native()); });  // it has the focus: nothing to report
  sim.Post(press);
  sim.Post(press);
  sim.Post([&] { sim.CloseRequest(f2->Native()); });
  Choose("AboutProgram1");
  EXPECT_EQ(playsAfterPress, (std::vector<std::size_t>{2, 2, 3, 4, 5, 5}));
  EXPECT_GT(activationAt, 0u);
  EXPECT_LT(activationAt, menuAt);
  // What the activation leaves: timer stopped, mark kept, histories reset.
  EXPECT_FALSE(f1->Timer1.Running());
  EXPECT_TRUE(f1->Random3to9Minutes1->Checked());
  EXPECT_EQ(f1->LabelTimer0.Caption(), "No");
  EXPECT_EQ(f1->LabelTimer1.Caption(), "4");
  EXPECT_EQ(f1->LabelTimer2.Caption(), "4");
  EXPECT_EQ(History()[1], "4");
  EXPECT_EQ(History()[2], "8");
  EXPECT_EQ(History()[3], "4");
  EXPECT_EQ(State(), kShown);
  EXPECT_EQ(f2->ModalResult, forms::mrCancel);
}

TEST_F(CommandsTest, MinimizeAndRestoreFromTheTrayWhileTheBoxIsOpenActOnTheMainWindow) {
  struct Case {
    bool shownBefore;
    std::vector<const char*> items;  // chosen from the tray while the box is open
    MainState stateInside;           // after the items
    MainState stateAfter;
  } cases[] = {
      {true, {}, kBoxOverShown, kShown},
      {true, {"MenuMinimize"}, kBoxOverHidden, kShownAsMinimized},
      {true, {"MenuRestore"}, kBoxOverShown, kShown},  // greyed: the window was shown
      {true, {"MenuMinimize", "MenuRestore"}, kRestoredOverBox, kShown},
      {false, {}, kBoxOverHidden, kHidden},
      {false, {"MenuRestore"}, kRestoredOverBox, kShown},
      {false, {"MenuRestore", "MenuMinimize"}, kBoxOverHidden, kHidden},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shownBefore ? "shown" : "hidden") + " then " +
                 std::to_string(c.items.size()) + " items");
    // From the start state, or the hidden one.
    const MainState start = c.shownBefore ? kShown : kHidden;
    if (State() != start) Choose(c.shownBefore ? "MenuRestore" : "MenuMinimize", true);
    ASSERT_EQ(State(), start);
    MainState inside{};
    for (const char* item : c.items) sim.Post([this, item] { TrayChoose(item); });
    sim.Post([&] { inside = State(); });
    sim.Post([&] { ClickAbout(kFree); });
    Choose("AboutProgram1", /*fromTray=*/true);
    EXPECT_EQ(inside, c.stateInside);
    EXPECT_EQ(State(), c.stateAfter);
    EXPECT_FALSE(About().mapped);
  }
  EXPECT_TRUE(sim.messages.empty());
}

TEST_F(CommandsTest, TheAboutBoxIsADialogOfElevenOpaqueLabelsCentredOnTheirPlaces) {
  Start();
  auto& box = About();
  EXPECT_EQ(box.caption, "About Blatherby");
  EXPECT_EQ(box.client, (forms::Size{321, 242}));
  EXPECT_TRUE(box.frame.dialog);
  EXPECT_FALSE(box.frame.captionButtons);
  EXPECT_FALSE(box.stayOnTop);
  EXPECT_EQ(f2->FormStyle(), forms::TFormStyle::fsNormal);
  EXPECT_EQ(f2->Color, forms::clInfoBk);

  std::vector<std::string> order;
  for (auto* c : f2->Controls()) order.push_back(c->Name());
  EXPECT_EQ(order,
            (std::vector<std::string>{"Label1", "Label2", "Label3", "Label4", "Label5", "Label6",
                                      "Label8", "Label9", "Label10", "Label11", "Label7"}));
  EXPECT_EQ(f2->Label1.Caption(), "Blatherby");
  EXPECT_EQ(f2->Label9.Caption(), "Look for updates to this program at:");
  EXPECT_EQ(f2->Label11.Caption(), "Version " BLATHERBY_VERSION);
  // Character heights and weights; the title is regular.
  const std::vector<std::pair<int, bool>> faces = {{35, false}, {13, true}, {11, true}, {11, true},
                                                   {11, true},  {11, true}, {11, true}, {11, false},
                                                   {19, false}, {11, true}, {11, true}};
  std::vector<std::pair<int, bool>> seen;
  for (auto* c : f2->Controls()) {
    const auto& font = dynamic_cast<forms::TLabel&>(*c).Font;
    seen.emplace_back(font.Height, font.Bold);
  }
  EXPECT_EQ(seen, faces);

  ShowAboutOnce();
  for (auto* c : f2->Controls()) {
    SCOPED_TRACE(c->Name());
    auto& label = dynamic_cast<forms::TLabel&>(*c);
    EXPECT_TRUE(label.Visible);
    EXPECT_FALSE(label.Transparent);
    EXPECT_EQ(label.Color, forms::clInfoBk);
    EXPECT_EQ((forms::Size{label.Width, label.Height}),
              sim.TextExtent(label.Font, label.Caption()));
    // A text of another width keeps the label's middle and its top.
    const int middle = label.Left + label.Width / 2, top = label.Top;
    const std::string text = label.Caption();
    for (const char* other : {"x", "a much longer line than any of them"}) {
      label.setCaption(other);
      EXPECT_EQ(label.Left + label.Width / 2, middle) << other;
      EXPECT_EQ(label.Top, top);
      EXPECT_EQ(label.Width, sim.TextExtent(label.Font, other).width);
    }
    label.setCaption(text);
  }

  // Painted: the background, then each label's own box and text, in order.
  std::vector<sim::DrawOp> ops;
  sim.Post([&] {
    f2->Repaint();
    ops = About().ops;
  });
  sim.Post([&] { sim.CloseRequest(f2->Native()); });
  Choose("AboutProgram1");
  ASSERT_EQ(ops.size(), 1 + 2 * f2->Controls().size());
  EXPECT_EQ(ops[0].rect, (forms::Rect{0, 0, 321, 242}));
  for (std::size_t i = 0; i < f2->Controls().size(); ++i) {
    const auto* c = f2->Controls()[i];
    SCOPED_TRACE(c->Name());
    EXPECT_EQ(ops[1 + 2 * i].kind, sim::DrawOp::kFill);
    EXPECT_EQ(ops[1 + 2 * i].rect, c->BoundsRect());
    EXPECT_EQ(ops[2 + 2 * i].kind, sim::DrawOp::kText);
    EXPECT_EQ(ops[2 + 2 * i].text, dynamic_cast<const forms::TLabel*>(c)->Caption());
  }
}

TEST_F(CommandsTest, TheAboutBoxMeasuresItsTextOnlyAsItFirstShows) {
  Start();
  // Made at start-up, after the first clip, it has measured nothing yet: no font was needed.
  for (auto* c : f2->Controls()) {
    EXPECT_EQ((forms::Size{c->Width, c->Height}), (forms::Size{0, 0})) << c->Name();
  }
  std::vector<forms::Size> whileShown;
  sim.Post([&] {
    for (auto* c : f2->Controls()) whileShown.push_back(forms::Size{c->Width, c->Height});
  });
  sim.Post([&] { sim.CloseRequest(f2->Native()); });
  Choose("AboutProgram1");
  ASSERT_EQ(whileShown.size(), f2->Controls().size());
  for (std::size_t i = 0; i < whileShown.size(); ++i) {
    const auto& label = dynamic_cast<const forms::TLabel&>(*f2->Controls()[i]);
    EXPECT_EQ(whileShown[i], sim.TextExtent(label.Font, label.Caption())) << label.Name();
  }
}

TEST_F(CommandsTest, ALeftClickAnywhereOnTheBoxPlaysItsClipThenClosesIt) {
  Start();
  ShowAboutOnce();
  std::vector<std::pair<std::string, Point>> targets{{"the free part", kFree},
                                                     {"the bottom right corner", {320, 241}}};
  for (const auto& t : targets) ASSERT_EQ(f2->ControlAt(t.second), nullptr) << t.first;
  for (auto* c : f2->Controls()) targets.emplace_back(c->Name(), Middle(*c));
  for (const auto& [what, at] : targets) {
    SCOPED_TRACE(what);
    bool shownAtThePlay = false;
    std::size_t playsAtClick = 0;
    sim.Post([&, at = at] {
      playsAtClick = sim.plays.size();
      ClickAbout(at);
      shownAtThePlay = sim.plays.size() == playsAtClick + 1 && About().mapped;
    });
    Choose("AboutProgram1");
    EXPECT_EQ(f2->ModalResult, forms::mrOk);
    EXPECT_TRUE(shownAtThePlay);  // the box hides once its modal loop has ended
    EXPECT_EQ(Played().back(), "RUMBOLD11");
    EXPECT_EQ(sim.plays.size(), playsAtClick + 1);
    EXPECT_FALSE(About().mapped);
    EXPECT_TRUE(Main().mapped);
  }
}

TEST_F(CommandsTest, WhatIsNoClickLeavesTheBoxOpenAndACloseRequestCancelsIt) {
  Start();
  ShowAboutOnce();
  const std::size_t menusBefore = sim.menus.size();
  auto& s = About().sink();
  const Point label1 = Middle(f2->Label1), label2 = Middle(f2->Label2);
  struct Case {
    const char* what;
    std::function<void()> input;
  } cases[] = {
      {"a right click on a label", [&] { sim.RightClick(f2->Native(), label1); }},
      {"a right click on the free part", [&] { sim.RightClick(f2->Native(), kFree); }},
      {"from one label to another",
       [&] {
         s.NativeMouseDown(forms::TMouseButton::mbLeft, label1);
         s.NativeMouseUp(forms::TMouseButton::mbLeft, label2);
       }},
      {"from a label to the free part",
       [&] {
         s.NativeMouseDown(forms::TMouseButton::mbLeft, label1);
         s.NativeMouseUp(forms::TMouseButton::mbLeft, kFree);
       }},
      {"from the free part to a label",
       [&] {
         s.NativeMouseDown(forms::TMouseButton::mbLeft, kFree);
         s.NativeMouseUp(forms::TMouseButton::mbLeft, label2);
       }},
      {"a release with no press", [&] { s.NativeMouseUp(forms::TMouseButton::mbLeft, kFree); }},
      {"the context key", [&] { sim.ContextKey(f2->Native()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plays = sim.plays.size();
    bool stillOpen = false;
    sim.Post(c.input);
    sim.Post([&] { stillOpen = About().mapped && f2->ModalResult == forms::mrNone; });
    sim.Post([&] { sim.CloseRequest(f2->Native()); });
    Choose("AboutProgram1");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(f2->ModalResult, forms::mrCancel);
    EXPECT_EQ(sim.plays.size(), plays);
    EXPECT_FALSE(About().mapped);
    EXPECT_TRUE(Main().mapped);
  }
  EXPECT_EQ(sim.menus.size() - menusBefore, std::size(cases));  // no menu opened on the box
}

TEST_F(CommandsTest, TheBoxOpensCentredTheFirstTimeAndWhereItWasLeftAfterwards) {
  Start();
  std::vector<Point> openedAt;
  const forms::Size outer = About().OuterSize();
  for (int i = 0; i < 3; ++i) {
    sim.Post([&] { openedAt.push_back(About().position); });
    sim.Post([&] { About().position = Point{40 + 10 * i, 60}; });  // the user drags it
    sim.Post([&] { ClickAbout(kFree); });
    Choose("AboutProgram1", /*fromTray=*/i == 2);
  }
  EXPECT_EQ(openedAt,
            (std::vector<Point>{
                {(1024 - outer.width) / 2, (768 - outer.height) / 2}, {40, 60}, {50, 60}}));
}

// ---- The end ----

struct Road {
  const char* name;
  bool minimizedFirst = false;
  // Queued for the event loop of Run: the user's input.
  std::function<void(CommandsTest&)> input;
  bool closingSequence = true;
  bool activation = false;  // the tray pressed while the about box has the focus
  bool paintsEnd = false;   // the window is on the screen when the closing clip starts
  bool shownAfter = true;
};

void PrintTo(const Road& r, std::ostream* os) {
  *os << r.name;
}

// The tray's "Quit" from inside the about box, opened from the window or from the tray.
void QuitInTheBox(CommandsTest& t, bool fromTray) {
  t.sim.Post([&t] { t.TrayChoose("Quit1"); });
  t.Choose("AboutProgram1", fromTray);
}

const Road kRoads[] = {
    {.name = "Quit from the window",
     .input = [](CommandsTest& t) { t.Choose("Quit1"); },
     .paintsEnd = true},
    {.name = "Quit from the tray",
     .input = [](CommandsTest& t) { t.Choose("Quit1", true); },
     .paintsEnd = true},
    {.name = "a close request",
     .input = [](CommandsTest& t) { t.sim.CloseRequest(t.f1->Native()); },
     .paintsEnd = true},
    {.name = "Quit while hidden",
     .minimizedFirst = true,
     .input = [](CommandsTest& t) { t.Choose("Quit1", true); },
     .shownAfter = false},
    {.name = "Quit from the tray in the about box",
     .input = [](CommandsTest& t) { QuitInTheBox(t, false); },
     .activation = true},
    {.name = "Quit from the tray in the about box while hidden",
     .minimizedFirst = true,
     .input = [](CommandsTest& t) { QuitInTheBox(t, true); },
     .activation = true,
     .shownAfter = false},
    {.name = "a close request to the window restored over the about box",
     .minimizedFirst = true,
     .input =
         [](CommandsTest& t) {
           t.sim.Post([&t] { t.TrayChoose("MenuRestore"); });
           t.sim.Post([&t] { t.sim.CloseRequest(t.f1->Native()); });
           t.Choose("AboutProgram1", true);
         },
     .activation = true,
     .paintsEnd = true},
    {.name = "the session's end",
     .input = [](CommandsTest& t) { t.sim.SessionEnd(); },
     .closingSequence = false},
    {.name = "the session's end in the about box",
     .input =
         [](CommandsTest& t) {
           t.sim.Post([&t] { t.sim.SessionEnd(); });
           t.Choose("AboutProgram1");
         },
     .closingSequence = false},
};

struct EndTest : CommandsTest, ::testing::WithParamInterface<Road> {};

TEST_P(EndTest, EachRoadEndsTheRunWithTheClosingSequenceAtMostOnce) {
  const Road& road = GetParam();
  Start();
  if (road.minimizedFirst) Choose("MenuMinimize");
  const auto from = sim.log.size();
  const auto playsFrom = sim.plays.size();
  sim.Post([&] { road.input(*this); });
  application->Run();  // returns once terminated; a road that does not end stalls the loop

  EXPECT_TRUE(application->Terminated());
  EXPECT_EQ(application->SessionEnded(), !road.closingSequence);
  std::vector<std::string> played;
  for (auto i = playsFrom; i < sim.plays.size(); ++i) played.push_back(sim.plays[i].name);
  std::vector<std::string> expected;
  if (road.activation) expected.push_back(played.empty() ? "" : played.front());
  if (road.closingSequence) expected.push_back("END");
  EXPECT_EQ(played, expected);
  if (road.activation && !played.empty()) {
    EXPECT_NE(played.front(), "END");
  }

  EXPECT_EQ(f1->ImageEnd.Visible, road.closingSequence);
  if (road.closingSequence) {
    EXPECT_TRUE(VisibleCast().empty());
  }
  EXPECT_EQ(Main().mapped, road.shownAfter);
  EXPECT_FALSE(About().mapped);
  EXPECT_TRUE(sim.messages.empty());
  // A shown window paints the closing picture, alone, before the closing clip starts.
  const auto log = LogSince(from);
  const auto end = std::find(log.begin(), log.end(), "play END");
  if (road.paintsEnd) {
    ASSERT_NE(end, log.begin());
    EXPECT_EQ(*(end - 1), "paint Blatherby");
    ASSERT_EQ(Main().ops.size(), 2u);
    EXPECT_EQ(Main().ops[1].bitmap, &f1->ImageEnd.Picture());
  } else {
    EXPECT_EQ(std::count(log.begin(), end, "paint Blatherby"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, EndTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// ---- Input behind the end ----

// Input that was queued when the program was told to end reaches it after the end: in the same
// batch as a signal, or behind Quit's closing clip. None of it runs a handler or opens a menu.
struct Ending {
  const char* name;
  std::function<void(CommandsTest&)> end;
};
void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}
const Ending kEndings[] = {
    {"the session's end", [](CommandsTest& t) { t.sim.SessionEnd(); }},
    {"Quit", [](CommandsTest& t) { t.Choose("Quit1"); }},
    {"a close request", [](CommandsTest& t) { t.sim.CloseRequest(t.f1->Native()); }},
};

struct BehindTheEndTest : CommandsTest, ::testing::WithParamInterface<Ending> {};

TEST_P(BehindTheEndTest, QueuedInputRunsNoHandlerAndOpensNoMenu) {
  struct Input {
    const char* what;
    std::function<void()> send;
  } inputs[] = {
      {"a right release on the window",
       [&] {
         sim.RightClick(f1->Native(), Point{60, 50});
       }},
      {"the context-menu key", [&] { sim.ContextKey(f1->Native()); }},
      {"a double-click on a picture",
       [&] {
         f1->ImageFenn.Visible = true;  // one that plays, whatever the end showed
         sim.DoubleClick(f1->Native(), Point{60, 50});
       }},
      {"a right press on the tray icon", [&] { sim.Tray(TrayAction::RightPress); }},
      {"a host asking for the menu",
       [&] {
         sim.TrayMenuAt(Point{700, 740});
       }},
      {"a host opening its copy", [&] { sim.TrayMenuOpening(); }},
      {"a host choosing a clip", [&] { sim.TrayMenuChosen(Item("MenuFennSub1")); }},
      {"a host choosing About Program", [&] { sim.TrayMenuChosen(Item("AboutProgram1")); }},
      {"a close request", [&] { sim.CloseRequest(f1->Native()); }},
      {"the window manager's minimize", [&] { sim.Minimize(f1->Native()); }},
      {"the timer's tick", [&] { sim.Advance(std::chrono::minutes(3)); }},
  };
  Start();
  Choose("N2Minutes1");
  GetParam().end(*this);
  ASSERT_TRUE(application->Terminated());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.what);
    const auto from = sim.log.size();
    input.send();
    EXPECT_EQ(LogSince(from), std::vector<std::string>{});
  }
  EXPECT_TRUE(sim.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Endings, BehindTheEndTest, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
