// The forms layer's own rules on the simulated backend: timer semantics, the activation rule,
// modal showing, painting and hit testing, centring, radio items, clicks, closing, bitmaps,
// random draws.
#include <gtest/gtest.h>

#include <vector>

#include "forms/forms.h"
#include "sim/sim_backend.h"

using namespace forms;
using std::chrono::milliseconds;

namespace {

// Each test gets a fresh simulated backend and an application bound to it. Members are built in
// declaration order, so `sim` exists before `app` is constructed from it and outlives it on
// destruction.
struct Fixture : ::testing::Test {
  sim::SimBackend sim;
  TApplication app{sim};
};

// A form with a 100 x 80 client area, captioned with its own name, that counts its OnActivate
// calls. Loaded runs last in the constructor, after every property above is set; a true `visible`
// makes the form start shown.
class Box : public TForm {
 public:
  Box(TApplication& app, std::string name, bool visible = false) : TForm(app, std::move(name)) {
    ClientWidth = 100;
    ClientHeight = 80;
    Caption = Name();
    OnActivate = [this](TObject*) { ++activations; };
    Loaded(visible);
  }
  int activations = 0;
};

// ---- TTimer ----

struct TimerTest : Fixture {
  // A timer named "T" owned by the fixture's application. The tests below start it by giving it a
  // non-zero interval.
  TTimer timer{app, "T"};
  std::vector<long long> ticks;
  // How long each tick keeps the thread busy (a clip playing).
  long long busyMs = 0;
  // The interval is set to 0 before the handler is attached, so each test starts with the timer
  // stopped and sets its own interval.
  void SetUp() override {
    timer.setInterval(0);
    timer.setOnTimer([this](TObject* sender) {
      EXPECT_EQ(sender, &timer);
      // Records the simulated time of each tick in milliseconds, checked against the expected
      // lists below.
      ticks.push_back(sim.Now().count());
      // Moving the simulated clock forward inside the handler stands for the thread being busy for
      // `busyMs` during the tick.
      sim.clock += std::chrono::milliseconds(busyMs);
    });
  }
};

// The count starts at the assignment at 300, so ticks fall at 1300, 2300 and 3300; the next, at
// 4300, lies beyond 3400.
TEST_F(TimerTest, TicksEveryIntervalFromTheAssignment) {
  sim.AdvanceTo(milliseconds(300));
  timer.setInterval(1000);
  sim.AdvanceTo(milliseconds(3400));
  EXPECT_EQ(ticks, (std::vector<long long>{1300, 2300, 3300}));
}

// Ticks at 1000 and 2000 show that re-assigning 1000 at 1500 did not restart the count, or the
// second tick would be at 2500. The 700 set at 2100 gives 2800 and 3500; 4200 lies past 3600.
TEST_F(TimerTest, SameIntervalKeepsTheCountANewOneRestartsIt) {
  timer.setInterval(1000);
  sim.AdvanceTo(milliseconds(1500));
  timer.setInterval(1000);  // nothing happens
  sim.AdvanceTo(milliseconds(2100));
  timer.setInterval(700);  // restarts from 2100
  sim.AdvanceTo(milliseconds(3600));
  EXPECT_EQ(ticks, (std::vector<long long>{1000, 2000, 2800, 3500}));
}

// After the zero, nothing ticks up to 10000, and the backend reports no timer still held.
TEST_F(TimerTest, ZeroStopsIt) {
  timer.setInterval(1000);
  sim.AdvanceTo(milliseconds(1500));
  timer.setInterval(0);
  EXPECT_FALSE(timer.Running());
  sim.AdvanceTo(milliseconds(10000));
  EXPECT_EQ(ticks, (std::vector<long long>{1000}));
  EXPECT_EQ(sim.timersInUse, 0);
}

// Ticks due at 2000 and 3000 pass while the thread is busy until 3500. They are delivered once, at
// 3500. Later ticks keep the original phase (4000, 5000) rather than counting from 3500.
TEST_F(TimerTest, ATickDueWhileBusyComesOnceAfterwardsAndThePhaseIsKept) {
  timer.setInterval(1000);
  busyMs = 2500;  // the tick at 1000 holds the thread until 3500
  sim.AdvanceTo(milliseconds(1000));
  busyMs = 0;
  sim.AdvanceTo(milliseconds(5000));
  // The ticks due at 2000 and 3000 come as one, at 3500; then on the old phase.
  EXPECT_EQ(ticks, (std::vector<long long>{1000, 3500, 4000, 5000}));
}

// The failing assignment still records the new interval, but the timer ends up stopped. Not even
// the old 1000 ms schedule fires afterwards.
TEST_F(TimerTest, NoTimerLeftStopsTheTimerAndRaises) {
  timer.setInterval(1000);
  sim.failTimers = true;
  EXPECT_THROW(timer.setInterval(2000), EOutOfResources);
  EXPECT_EQ(timer.Interval(), 2000u);
  EXPECT_FALSE(timer.Running());
  sim.AdvanceTo(milliseconds(5000));
  EXPECT_TRUE(ticks.empty());
}

// Dispatch catches the exception and reports it as the title, ": ", then the message. The rest of
// the throwing callable never runs.
TEST_F(Fixture, AnErrorInAHandlerIsReportedWithTheTitleAndGoesNoFurther) {
  app.Title = "Blatherby";
  bool after = false;
  app.Dispatch([&] {
    throw EOutOfResources("Not enough timers available");
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_EQ(sim.messages, (std::vector<std::string>{"Blatherby: Not enough timers available"}));
}

// With the only timer stopped, the first loop ends once the posted callback has run. The second
// has nothing left to wake it, so the backend throws Stalled instead of waiting forever.
TEST_F(Fixture, AnIdleApplicationAsksForNoWakeUp) {
  TTimer timer(app, "T");
  timer.setOnTimer([](TObject*) {});
  timer.setInterval(0);
  bool woke = false;
  sim.Post([&] { woke = true; });
  sim.ProcessEventsUntil([&] { return woke; });
  EXPECT_THROW(sim.ProcessEventsUntil([] { return false; }), sim::Stalled);
}

// A zero or negative range yields 0 without asking the backend or consuming a queued draw. The
// queued 5 is still there for the Random(10) call.
TEST_F(Fixture, ADrawOverAnEmptyRangeIsZeroAndAsksTheBackendNothing) {
  sim.draws.Queue({5});
  EXPECT_EQ(app.Random(0), 0);
  EXPECT_EQ(app.Random(-3), 0);
  EXPECT_TRUE(sim.draws.ranges.empty());
  EXPECT_EQ(app.Random(10), 5);
}

// ---- The activation rule ----

TEST_F(Fixture, ActivationComesOnlyWhenTheFocusEntersAnotherForm) {
  Box a(app, "A"), b(app, "B");
  a.Show();  // showing activates
  EXPECT_EQ(a.activations, 1);
  // A focus report for the form that already has the focus is not a new entry, so no activation is
  // counted.
  sim.FocusIn(a.Native());  // the desktop reports the same focus again: nothing
  a.Hide();
  a.Show();  // hiding and showing leave the focused form alone
  EXPECT_EQ(a.activations, 1);
  // Showing b activates it once. The first report for a then counts as entering a (2). The
  // repeated report adds nothing.
  b.Show();
  sim.FocusIn(a.Native());
  sim.FocusIn(a.Native());
  EXPECT_EQ(b.activations, 1);
  EXPECT_EQ(a.activations, 2);
  EXPECT_EQ(app.FocusedForm(), &a);
}

// Main was activated once by its initial showing. The late focus report for the hidden main,
// arriving during the dialog's modal loop, must leave that count at 1.
TEST_F(Fixture, AFocusReportForAHiddenFormIsStaleAndActivatesNothing) {
  Box main(app, "Main", true), dialog(app, "Dialog");
  main.Hide();
  sim.Post([&] {
    sim.FocusIn(main.Native());  // the desktop's late report of the focus it had before
    dialog.ModalResult = mrOk;
  });
  dialog.ShowModal();
  EXPECT_EQ(main.activations, 1);
}

// Inside the modal loop the dialog is the focused form; afterwards main is again. Neither
// OnActivate runs, the counts staying at 1 and 0, and the dialog ends hidden.
TEST_F(Fixture, ModalShowingSwapsTheFocusedFormSilentlyAndPutsItBack) {
  Box main(app, "Main", true), dialog(app, "Dialog");
  ASSERT_EQ(main.activations, 1);
  TForm* focusedInside = nullptr;
  sim.Post([&] {
    focusedInside = app.FocusedForm();
    dialog.ModalResult = mrOk;
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(focusedInside, &dialog);
  EXPECT_EQ(app.FocusedForm(), &main);
  EXPECT_FALSE(dialog.Visible());
  EXPECT_EQ(main.activations, 1);
  EXPECT_EQ(dialog.activations, 0);
}

// Unlike the silent modal swap, bringing main to the foreground during the loop is a real focus
// entry and counts as its second activation.
TEST_F(Fixture, FocusEnteringTheMainFormDuringAModalLoopActivatesIt) {
  Box main(app, "Main", true), dialog(app, "Dialog");
  sim.Post([&] { app.BringToForeground(main); });
  sim.Post([&] { dialog.ModalResult = mrOk; });
  dialog.ShowModal();
  EXPECT_EQ(main.activations, 2);
}

// A close request for the modal dialog ends the loop with mrCancel and bypasses its OnClose
// handler.
TEST_F(Fixture, ACloseRequestEndsAModalLoopWithCancelAndNoCloseHandler) {
  Box main(app, "Main", true), dialog(app, "Dialog");
  bool closeHandler = false;
  dialog.OnClose = [&](TObject*, TCloseAction&) { closeHandler = true; };
  sim.Post([&] { sim.CloseRequest(dialog.Native()); });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_FALSE(closeHandler);
}

TEST_F(Fixture, TerminatingEndsTheModalLoopToo) {
  Box main(app, "Main", true), dialog(app, "Dialog");
  sim.Post([&] { app.Terminate(); });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

// The handler receives caHide as the proposed action. Closing the application's main form then
// also terminates the application.
TEST_F(Fixture, ClosingTheMainFormRunsItsHandlerThenEndsTheApplication) {
  Box main(app, "Main", true);
  app.MainForm = &main;
  TCloseAction seen = TCloseAction::caNone;
  main.OnClose = [&](TObject*, TCloseAction& action) { seen = action; };
  sim.CloseRequest(main.Native());
  EXPECT_EQ(seen, TCloseAction::caHide);
  EXPECT_TRUE(app.Terminated());
}

// ---- Showing ----

TEST_F(Fixture, CentredOnTheFirstShowingOnlyRoundedDownAndNeverNegative) {
  // Each case pairs a screen size with the window position expected on the first showing.
  struct Case {
    Size screen;
    Point expected;
  } cases[] = {
      {{1024, 768}, {(1024 - 106) / 2, (768 - 106) / 2}},
      {{1025, 769}, {459, 331}},  // odd differences round down
      {{50, 40}, {0, 0}},         // a screen smaller than the window
  };
  // Worked values: 1024 - 106 = 918 halves to 459. With 1025 the difference 919 also gives 459,
  // rounded down. On a 50 x 40 screen the negative difference is held at 0.
  for (const Case& c : cases) {
    sim.screen = c.screen;
    // The form is built inside the loop, so each case's first Show is that form's first showing.
    Box box(app, "Box");
    box.Position = TPosition::poScreenCenter;
    box.Show();
    auto& w = sim::SimBackend::Of(box.Native());
    EXPECT_EQ(w.position, c.expected) << c.screen.width << "x" << c.screen.height;
    box.Hide();
    // Moving the window by hand and showing it again must not re-centre it: centring applies only
    // once.
    w.position = Point{7, 9};  // the user moved it
    box.Show();
    EXPECT_EQ(w.position, (Point{7, 9}));
  }
}

// ---- Painting and hit testing ----

Bitmap Solid(int w, int h, Color c) {
  // A 24-bit bitmap of `w` by `h` pixels, all set to colour `c`. The product w*h is formed as int
  // before the conversion to size_t.
  Bitmap b;
  b.width = w;
  b.height = h;
  b.bitsPerPixel = 24;
  b.pixels.assign(static_cast<std::size_t>(w * h), c);
  return b;
}

// Under's frame spans 10..59 on both axes, cutting its 60-pixel bitmap at 60. Over's frame spans x
// 40..69 and y -5..24; its centred 21-pixel bitmap starts at (44, -1) and covers x 44..64. At (43,
// 12) under still shows; at (50, 12) over is painted on top.
TEST_F(Fixture, ControlsPaintInChildOrderClippedToTheirFramesAndTheClientArea) {
  Box box(app, "Box");
  TImage under(box, "Under"), over(box, "Over");
  under.Left = 10, under.Top = 10, under.Width = 50, under.Height = 50;
  under.setPicture(Solid(60, 60, 0x0000FF));  // larger than its frame
  over.Left = 40, over.Top = -5, over.Width = 30, over.Height = 30;
  over.Center = true;
  over.setPicture(Solid(21, 21, 0xFF0000));  // centred: (30-21)/2 = 4 each way
  box.Show();
  box.Repaint();
  auto& w = sim::SimBackend::Of(box.Native());
  EXPECT_EQ(w.PixelAt(9, 10), clBlack);
  EXPECT_EQ(w.PixelAt(10, 10), 0x0000FFu);
  EXPECT_EQ(w.PixelAt(59, 59), 0x0000FFu);
  EXPECT_EQ(w.PixelAt(60, 59), clBlack);   // the frame clips the bitmap
  EXPECT_EQ(w.PixelAt(44, 0), 0xFF0000u);  // centred at (44, -1); the client clips row -1
  EXPECT_EQ(w.PixelAt(43, 12), 0x0000FFu);
  EXPECT_EQ(w.PixelAt(50, 12), 0xFF0000u);  // the later control is drawn over the earlier
  EXPECT_EQ(over.BitmapOrigin(), (Point{44, -1}));

  EXPECT_EQ(box.ControlAt(Point{50, 12}), &over);  // the later one wins
  // The point (50, 30) lies below over's frame (y up to 24) but inside under's.
  EXPECT_EQ(box.ControlAt(Point{50, 30}), &under);
  EXPECT_EQ(box.ControlAt(Point{5, 5}), nullptr);
  over.Visible = false;
  EXPECT_EQ(box.ControlAt(Point{50, 12}), &under);    // hidden controls take no mouse
  // With a 100-wide client area, x = 100 is already outside it.
  EXPECT_EQ(box.ControlAt(Point{100, 12}), nullptr);  // outside the client area
}

// Assigning a resource name makes the picture that resource's bitmap, compared pixel for pixel
// with a direct load.
TEST_F(Fixture, APictureNamedByItsResourceIsThatBitmapUnlessAnotherIsGivenAfter) {
  Box box(app, "Box", true);
  TImage image(box, "I");
  image.setPictureResource("ImageFenn");
  const Bitmap fenn = LoadBitmapResource("ImageFenn");
  ASSERT_FALSE(fenn.empty());
  EXPECT_EQ(image.Picture().pixels, fenn.pixels);
  // A resource not read yet gives way to a bitmap given after it, and the other way round.
  image.setPictureResource("ImageOrrin");
  image.setPicture(Solid(2, 2, 0xFF0000));
  EXPECT_EQ(image.Picture().width, 2);
  image.setPictureResource("NoSuchPicture");
  EXPECT_TRUE(image.Picture().empty());
}

// Left press and release on the label make one label click. The second pair lands at different
// points, but both are on the form, so it is one form click. Pressing on the label and releasing
// off it clicks nothing, and the right button never clicks.
TEST_F(Fixture, AClickStartsAndEndsOnTheSameThing) {
  Box box(app, "Box", true);
  TLabel label(box, "L");
  label.AutoSize = false;
  label.Left = 10, label.Top = 10, label.Width = 20, label.Height = 10;
  std::vector<std::string> clicks;
  label.OnClick = [&](TObject*) { clicks.push_back("label"); };
  box.OnClick = [&](TObject*) { clicks.push_back("form"); };
  auto& s = sim::SimBackend::Of(box.Native()).sink();
  s.NativeMouseDown(TMouseButton::mbLeft, Point{15, 15});
  s.NativeMouseUp(TMouseButton::mbLeft, Point{15, 15});
  s.NativeMouseDown(TMouseButton::mbLeft, Point{50, 50});
  s.NativeMouseUp(TMouseButton::mbLeft, Point{60, 60});
  s.NativeMouseDown(TMouseButton::mbLeft, Point{15, 15});
  s.NativeMouseUp(TMouseButton::mbLeft, Point{50, 50});  // pressed on the label, released off it
  s.NativeMouseDown(TMouseButton::mbRight, Point{15, 15});
  s.NativeMouseUp(TMouseButton::mbRight, Point{15, 15});  // not a click
  EXPECT_EQ(clicks, (std::vector<std::string>{"label", "form"}));
}

// Before the form's first showing, the label keeps its set bounds with zero size. From then on,
// its size is the measured text extent and its left edge is CentreX minus half the width. A text
// 41 wide, for example, sits at left 50 - 20 = 30.
TEST_F(Fixture, AnAutoSizeLabelFitsItsTextFromItsFormsFirstShowingOn) {
  Box box(app, "Box");
  TLabel label(box, "L");
  label.Left = 10, label.Top = 20;
  label.CentreX = 50;
  label.Font = TFont{"Face", 12, false, clWindowText};
  label.setCaption("made hidden");
  // Nothing measured while the form has never shown: the box is as it was set.
  EXPECT_EQ(label.BoundsRect(), (Rect{10, 20, 0, 0}));
  box.Show();
  const Size shown = sim.TextExtent(label.Font, "made hidden");
  EXPECT_EQ(label.BoundsRect(), (Rect{50 - shown.width / 2, 20, shown.width, shown.height}));
  // From then on, hidden again or not, each new text is measured at once.
  box.Hide();
  label.setCaption("x");
  const Size x = sim.TextExtent(label.Font, "x");
  EXPECT_EQ(label.BoundsRect(), (Rect{50 - x.width / 2, 20, x.width, x.height}));
}

// ---- Menus ----

TEST(Menu, CheckingARadioItemClearsItsGroupOnly) {
  // Items a and b are radio items in group 0, c is a radio item in group 1, and d is group 0 but
  // not a radio item. Checking b clears only a; c, in the other group, and d, not a radio item,
  // stay checked.
  TMenuItem root("root", "");
  auto add = [&](const char* name, bool radio, int group) -> TMenuItem& {
    TMenuItem& i = root.Add(std::make_unique<TMenuItem>(name, name));
    i.RadioItem = radio;
    i.GroupIndex = group;
    return i;
  };
  TMenuItem &a = add("a", true, 0), &b = add("b", true, 0), &c = add("c", true, 1),
            &d = add("d", false, 0);
  a.setChecked(true);
  c.setChecked(true);
  d.setChecked(true);
  b.setChecked(true);
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
  EXPECT_TRUE(c.Checked());
  EXPECT_TRUE(d.Checked());
}

// Of the four choices, Greyed is disabled, Group has a child, and "" chooses nothing. Only Leaf's
// handler runs. Its check compares the backend's menu log with the menus it recorded, from inside
// the handler.
TEST_F(Fixture, OnlyAnEnabledBoundLeafRunsAndOnlyAfterTheMenuClosed) {
  Box box(app, "Box", true);
  TPopupMenu menu(box, "M");
  std::vector<std::string> ran;
  auto& leaf = menu.Items.Add(std::make_unique<TMenuItem>("Leaf", "Leaf"));
  leaf.OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &leaf);
    EXPECT_EQ(sim.Log("menu").size(), sim.menus.size());
    ran.push_back("Leaf");
  };
  auto& greyed = menu.Items.Add(std::make_unique<TMenuItem>("Greyed", "Greyed"));
  greyed.Enabled = false;
  greyed.OnClick = [&](TObject*) { ran.push_back("Greyed"); };
  auto& group = menu.Items.Add(std::make_unique<TMenuItem>("Group", "Group"));
  group.OnClick = [&](TObject*) { ran.push_back("Group"); };
  group.Add(std::make_unique<TMenuItem>("Child", "Child"));
  for (const char* choice : {"Greyed", "Group", "", "Leaf"}) {
    sim.ChooseNext(choice);
    menu.Popup(10, 10);
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"Leaf"}));
}

// ---- Bitmaps ----

std::vector<std::byte> Dib(int w, int h, int bpp, const std::vector<std::uint8_t>& rows,
                           int paletteEntries = 0) {
  // Builds a 40-byte header little-endian: header size at 0, width at 4, height at 8, one plane at
  // 12, depth at 14, palette count at 32. Palette entries of four bytes (i, 0x10+i, 0x20+i, 0) and
  // the raw rows follow it.
  std::vector<std::uint8_t> b(40, 0);
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, static_cast<std::uint32_t>(w), 4);
  put(8, static_cast<std::uint32_t>(h), 4);
  put(12, 1, 2);
  put(14, static_cast<std::uint32_t>(bpp), 2);
  put(32, static_cast<std::uint32_t>(paletteEntries), 4);
  for (int i = 0; i < paletteEntries; ++i)
    for (std::uint8_t v :
         {std::uint8_t(i), std::uint8_t(0x10 + i), std::uint8_t(0x20 + i), std::uint8_t(0)})
      b.push_back(v);
  b.insert(b.end(), rows.begin(), rows.end());
  std::vector<std::byte> out;
  for (auto v : b) out.push_back(std::byte(v));
  return out;
}

// The first stored row is the bottom one, so bytes 1, 2, 3 become pixel (0, 1) as 0x030201, with
// the first byte lowest. In the 8-bit case the three indices pad to four bytes, and index 2's
// entry (2, 0x12, 0x22) reads as 0x221202.
TEST(Bitmap, DecodesBottomUpRowsWithTheirPaddingAndPalettes) {
  // 2 x 2, 24-bit: each row 6 bytes padded to 8; the bottom row comes first.
  auto b24 = DecodeDib(Dib(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  ASSERT_TRUE(b24);
  EXPECT_EQ(b24->at(0, 1), 0x030201u);
  EXPECT_EQ(b24->at(1, 1), 0x060504u);
  EXPECT_EQ(b24->at(0, 0), 0x090807u);
  // Negative height: top-down.
  auto top = DecodeDib(Dib(2, -2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->at(0, 0), 0x030201u);
  // 8-bit with a palette: index i is (0x20+i, 0x10+i, i).
  auto b8 = DecodeDib(Dib(3, 1, 8, {0, 2, 1, 0}, 3));
  ASSERT_TRUE(b8);
  EXPECT_EQ(b8->at(1, 0), 0x221202u);
  EXPECT_EQ(b8->bitsPerPixel, 8);
}

// Every strict prefix of a valid image is refused. So are a pixel index of 5 against a two-entry
// palette and a 32-bit depth.
TEST(Bitmap, RefusesWhatItCannotReadWithoutReadingPastTheEnd) {
  const auto good = Dib(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(DecodeDib(std::span(good).first(n))) << "prefix of " << n;
  EXPECT_FALSE(DecodeDib(Dib(1, 1, 8, {5, 0, 0, 0}, 2)));  // index past the palette
  EXPECT_FALSE(DecodeDib(Dib(1, 1, 32, {0, 0, 0, 0})));    // a depth we do not use
}

}  // namespace
