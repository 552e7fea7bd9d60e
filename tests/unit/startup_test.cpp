// Start-up and the main window: what the program does before the event loop runs, what the
// activation handler leaves behind, the pictures' places and the double-click.
#include <set>

#include "program_fixture.h"
#include "resources/resources.h"

using forms::Point;

namespace {

TEST_F(ProgramTest, StartUpPlacesTheTrayShowsTheWindowAndPlaysOneClipBeforeTheLoop) {
  sim.draws.Queue({17});
  Start();
  // Tray before the first showing; the picture painted before its clip plays.
  EXPECT_EQ(sim.Log(), (std::vector<std::string>{"tray placed", "show Blatherby", "paint Blatherby",
                                                 "play MARLOWE1"}));
  EXPECT_EQ(VisibleCast(), (std::vector<std::string>{"ImageMarlowe"}));
  EXPECT_FALSE(f1->ImageEnd.Visible);
  EXPECT_EQ(application->Title, "Blatherby");
  EXPECT_EQ(application->MainForm, f1);
  ASSERT_NE(f2, nullptr);
  EXPECT_FALSE(f2->Visible());
}

TEST_F(ProgramTest, TheActivationHandlerResetsTheStateAndTouchesNoMenuItem) {
  sim.draws.Queue({17});
  Start();
  EXPECT_EQ(History(), (std::vector<std::string>{"17", "4", "8", "4"}));
  EXPECT_EQ(f1->LabelTimer0.Caption(), "No");
  EXPECT_EQ(f1->LabelTimer1.Caption(), "4");
  EXPECT_EQ(f1->LabelTimer2.Caption(), "4");
  EXPECT_EQ(f1->Timer1.Interval(), 0u);
  EXPECT_FALSE(f1->Timer1.Running());
  EXPECT_TRUE(f1->Off1->Checked());
  EXPECT_TRUE(f1->MenuAlwaysOnTop->Checked());
  EXPECT_FALSE(f1->MenuRestore->Enabled);
  // The 12-second count of the definition never fires.
  sim.Advance(std::chrono::minutes(10));
  EXPECT_EQ(sim.plays.size(), 1u);
}

TEST_F(ProgramTest, TheWindowIsCentredOnTopWithNoTaskbarButtonAndNoCaptionButtons) {
  Start();
  auto& w = Main();
  EXPECT_EQ(w.caption, "Blatherby");
  EXPECT_EQ(w.client, (forms::Size{134, 105}));
  const forms::Size outer = w.OuterSize();
  EXPECT_EQ(w.position, (Point{(1024 - outer.width) / 2, (768 - outer.height) / 2}));
  EXPECT_TRUE(w.stayOnTop);
  EXPECT_TRUE(w.skipTaskbar);
  EXPECT_TRUE(w.skipTaskbarAtEveryMap);
  EXPECT_FALSE(w.frame.captionButtons);
  EXPECT_FALSE(w.frame.dialog);
  EXPECT_EQ(w.tooltip, "Blatherby");
  EXPECT_TRUE(About().skipTaskbar);
  ASSERT_NE(sim.tray, nullptr);
  EXPECT_EQ(sim.tray->tip, "Blatherby");
  EXPECT_TRUE(sim.tray->visible);
  EXPECT_EQ(sim.tray->icon.data(), res::Find("ICON", "MAINICON")->bytes.data());
}

TEST_F(ProgramTest, TheActivationHandlerSeedsFromTheWallClock) {
  auto first = [&](std::uint32_t ms) {
    sim::SimBackend other;
    other.wallClockMs = ms;
    forms::TApplication a(other);
    app::StartProgram(a);
    return other.plays.at(0).name;
  };
  EXPECT_EQ(first(1000), first(1000));
  std::set<std::string> seen;
  for (std::uint32_t ms = 0; ms < 40; ++ms) seen.insert(first(ms * 1000));
  EXPECT_GT(seen.size(), 5u);
}

// Where each picture draws its bitmap, and the frame that takes its double-click. Written out from
// the window definition's pictures and the bitmaps' sizes, not taken from main.cpp's table.
struct Placement {
  const char* picture;
  Point bitmapAt;
  forms::Rect frame;
  int bitmapWidth;
};
constexpr Placement kPlacements[] = {
    {"ImageRumbold", {16, 8}, {16, 8, 134, 116}, 100},
    {"ImageFenn", {24, 8}, {24, 8, 105, 105}, 88},
    {"ImageMarlowe", {18, 10}, {16, 8, 105, 105}, 100},
    {"ImageAnsel", {24, 8}, {24, 8, 105, 105}, 77},
    {"ImageOrrin", {18, 2}, {16, 0, 105, 105}, 100},
    {"ImageOsric", {18, 2}, {16, 0, 105, 105}, 100},
    {"ImageBertram", {18, 2}, {16, 0, 105, 105}, 100},
    {"ImageMrQuince", {10, 2}, {8, 0, 105, 105}, 100},
    {"ImageOfficer", {18, -6}, {16, -8, 105, 105}, 100},
    {"ImageHollis", {18, 2}, {16, 0, 105, 105}, 100},
    {"ImageMrTuppence", {16, 0}, {16, 0, 105, 105}, 100},
    {"ImageEnd", {16, 0}, {16, 0, 105, 105}, 100},
};

TEST_F(ProgramTest, EachPictureDrawsItsBitmapAtItsPlaceAndNothingElseIsDrawn) {
  Start();
  const forms::Rect client{0, 0, 134, 105};
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.picture);
    for (auto* c : f1->Controls()) c->Visible = false;
    forms::TImage* image = f1->Picture(p.picture);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Picture().width, p.bitmapWidth);
    ASSERT_EQ(image->Picture().height, 100);
    image->Visible = true;
    f1->Repaint();
    auto& w = Main();
    ASSERT_EQ(w.ops.size(), 2u);  // the black background, then the one bitmap
    EXPECT_EQ(w.ops[0].kind, sim::DrawOp::kFill);
    EXPECT_EQ(w.ops[0].rect, client);
    EXPECT_EQ(w.ops[1].kind, sim::DrawOp::kBitmap);
    EXPECT_EQ((Point{w.ops[1].rect.left, w.ops[1].rect.top}), p.bitmapAt);
    EXPECT_EQ(w.ops[1].clip, p.frame.Intersected(client));
    // On the screen: the bitmap's own pixels where it lies, black elsewhere.
    const forms::Bitmap& b = image->Picture();
    for (int y = 0; y < 105; ++y)
      for (int x = 0; x < 134; ++x) {
        const int bx = x - p.bitmapAt.x, by = y - p.bitmapAt.y;
        const bool inside = bx >= 0 && by >= 0 && bx < b.width && by < b.height;
        ASSERT_EQ(w.PixelAt(x, y), inside ? b.at(bx, by) : forms::clBlack) << x << "," << y;
      }
  }
}

TEST_F(ProgramTest, ADoubleClickInTheVisiblePicturesFramePlaysAClipOutsideItNothing) {
  struct Case {
    const char* visible;
    Point at;
    bool plays;
  } cases[] = {
      {"ImageRumbold", {16, 8}, true},
      {"ImageRumbold", {133, 104}, true},  // past its bitmap, inside its frame
      {"ImageRumbold", {15, 50}, false},
      {"ImageRumbold", {50, 7}, false},
      {"ImageFenn", {128, 104}, true},
      {"ImageFenn", {23, 50}, false},
      {"ImageOfficer", {16, 0}, true},
      {"ImageOfficer", {16, 96}, true},
      {"ImageOfficer", {16, 97}, false},  // its frame ends 97 pixels down
      {"ImageMrQuince", {8, 0}, true},
      {"ImageMrQuince", {113, 50}, false},
      {"ImageEnd", {50, 50}, false},  // the closing picture has no double-click
      {"ImageMrTuppence", {2, 50}, false},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.visible) + " at " + std::to_string(c.at.x) + "," +
                 std::to_string(c.at.y));
    for (auto* p : f1->CastPictures()) p->Visible = false;
    f1->ImageEnd.Visible = false;
    f1->Picture(c.visible)->Visible = true;
    const auto before = sim.plays.size();
    sim.DoubleClick(f1->Native(), c.at);
    EXPECT_EQ(sim.plays.size() - before, c.plays ? 1u : 0u);
  }
}

}  // namespace
