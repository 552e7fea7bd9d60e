// The clip handlers and the random choice.
#include <algorithm>
#include <set>

#include "program_fixture.h"

namespace {

// Calls each catalogue clip's handler directly, then checks that only that clip's cast picture is
// visible, that ImageEnd keeps the visibility it had, and that the log since the call holds one
// repaint followed by the clip's stored resource.
TEST_F(ProgramTest, EveryClipHandlerShowsOnlyItsCastMemberPaintsThenPlaysItsClip) {
  Start();
  for (const cat::Clip& clip : cat::Clips()) {
    SCOPED_TRACE(clip.handler);
    // Even clip numbers start with ImageEnd shown and odd ones with it hidden, so both starting
    // states are covered.
    const bool endShown = clip.number % 2 == 0;  // the handlers leave ImageEnd as it is
    f1->ImageEnd.Visible = endShown;
    const auto logAt = sim.log.size();
    f1->Handler(clip.handler)(nullptr);
    EXPECT_EQ(VisibleCast(), std::vector<std::string>{std::string(cat::CastOf(clip).picture)});
    EXPECT_EQ(f1->ImageEnd.Visible, endShown);
    std::vector<std::string> after;
    for (auto i = logAt; i < sim.log.size(); ++i) after.push_back(sim.log[i].what);
    EXPECT_EQ(after,
              (std::vector<std::string>{"paint Blatherby", "play " + Stored(clip.resource)}));
  }
}

TEST_F(ProgramTest, AClipPlayedWhileHiddenLeavesItsPictureForTheNextShowing) {
  Start();
  f1->Hide();
  f1->PlaySound(0, nullptr);
  // The start-up clip is plays[0], so the clip played while hidden is plays[1].
  ASSERT_EQ(sim.plays.size(), 2u);
  EXPECT_EQ(sim.plays[1].name, "TUPPENCE1");
  f1->Show();
  EXPECT_EQ(VisibleCast(), std::vector<std::string>{"ImageMrTuppence"});
}

// How many of the 45 numbers the next draw accepts with this history: a refused number is
// drawn again, so it never ends up as the newest entry.
int Candidates(ProgramTest& t, const std::vector<std::string>& history) {
  // Each n from 0 to kClipCount-1 is tried alone; the four labels are rewritten every time because
  // PlayRandom shifts them.
  int accepted = 0;
  for (int n = 0; n < cat::kClipCount; ++n) {
    t.f1->LabelNumber1.setCaption(history[0]);
    t.f1->LabelNumber2.setCaption(history[1]);
    t.f1->LabelNumber3.setCaption(history[2]);
    t.f1->LabelNumber4.setCaption(history[3]);
    t.sim.draws.Clear();
    t.sim.draws.Queue({n});
    t.f1->PlayRandom(nullptr);
    // n counts only if it became the newest entry.
    if (t.f1->LabelNumber1.Caption() == std::to_string(n)) ++accepted;
  }
  return accepted;
}

TEST_F(ProgramTest, TheDrawRefusesTheFourRecentClips43Then42Then41Candidates) {
  sim.draws.Queue({4, 8, 4, 17});  // the activation's clip: 4 and 8 are refused
  Start();
  EXPECT_EQ(Played(), std::vector<std::string>{"MARLOWE1"});
  EXPECT_EQ(sim.draws.ranges, (std::vector<int>{45, 45, 45, 45}));
  EXPECT_EQ(History(), (std::vector<std::string>{"17", "4", "8", "4"}));

  // Worked numbers: 4,8,4,8 holds two distinct numbers, so 45-2=43; 17,4,8,4 holds three, so 42;
  // 22,17,4,8 holds four, so 41.
  EXPECT_EQ(Candidates(*this, {"4", "8", "4", "8"}), 43);
  EXPECT_EQ(Candidates(*this, {"17", "4", "8", "4"}), 42);
  EXPECT_EQ(Candidates(*this, {"22", "17", "4", "8"}), 41);
}

TEST_F(ProgramTest, TheHistoryShiftsOldestEndFirstAndMenuClipsAreNotRecorded) {
  sim.draws.Queue({17, 22});
  Start();
  f1->PlaySound(30, nullptr);  // from the menu: not recorded
  f1->PlayRandom(nullptr);
  // 22 was drawn after 17; the oldest entry fell off the end, and the menu's clip 30 left no
  // trace.
  EXPECT_EQ(History(), (std::vector<std::string>{"22", "17", "4", "8"}));
  EXPECT_EQ(Played(), (std::vector<std::string>{"MARLOWE1", "POLICE2", "ANSEL1"}));
}

TEST_F(ProgramTest, AnyFiveConsecutiveRandomChoicesAreFiveDifferentClips) {
  Start();
  std::vector<int> drawn{std::stoi(f1->LabelNumber1.Caption())};
  // 3000 draws plus the start-up clip give 3001 choices, about 67 per clip over 45 clips.
  for (int i = 0; i < 3000; ++i) {
    f1->PlayRandom(nullptr);
    drawn.push_back(std::stoi(f1->LabelNumber1.Caption()));
    ASSERT_EQ(VisibleCast().size(), 1u);
    ASSERT_FALSE(f1->ImageEnd.Visible);
  }
  std::vector<int> counts(cat::kClipCount, 0);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    ASSERT_GE(drawn[i], 0);
    ASSERT_LT(drawn[i], cat::kClipCount);
    ++counts[static_cast<std::size_t>(drawn[i])];
    // j stops below i+5, so each choice is compared with the next four.
    for (std::size_t j = i + 1; j < std::min(drawn.size(), i + 5); ++j)
      ASSERT_NE(drawn[i], drawn[j]) << "choices " << i << " and " << j;
  }
  // Every clip comes up, and none dominates: about 67 each.
  EXPECT_GT(*std::min_element(counts.begin(), counts.end()), 30);
  EXPECT_LT(*std::max_element(counts.begin(), counts.end()), 110);
}

TEST_F(ProgramTest, HistoryTextThatIsNoNumberExcludesNothing) {
  Start();
  f1->LabelNumber2.setCaption("LabelNumber2");
  f1->LabelNumber3.setCaption("");
  sim.draws.Queue({8});
  // The label texts that are no number or are empty exclude nothing, so the queued 8 becomes the
  // newest entry.
  f1->PlayRandom(nullptr);
  EXPECT_EQ(f1->LabelNumber1.Caption(), "8");
}

}  // namespace
