// Auto-play: the timer commands of "Set Timer", the ticks and their clips, the random intervals
// and their history, what the activation does to them, and a timer that cannot be armed.
#include <algorithm>
#include <set>

#include "program_fixture.h"

using forms::Point;
using forms::TrayAction;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

namespace {

constexpr const char* kTimerItems[] = {"N2Minutes1", "N5Minutes1", "Random3to9Minutes1", "Off1"};
constexpr const char* kNoTimer = "Blatherby: Not enough timers available";

// The ranges of the two draws: the random command's index (3 + index minutes) and the clip.
constexpr int kIndex = 7, kClip = cat::kClipCount;

struct AutoPlayTest : ProgramTest {
  forms::TTimer& Timer() { return f1->Timer1; }
  // The one checked item of "Set Timer"; fails the test if there is not exactly one.
  std::string Mark() {
    std::vector<std::string> checked;
    for (const char* name : kTimerItems)
      if (Item(name).Checked()) checked.push_back(name);
    EXPECT_EQ(checked.size(), 1u) << ::testing::PrintToString(checked);
    return checked.empty() ? "" : checked.front();
  }
  std::vector<std::string> TimerLabels() const {
    return {f1->LabelTimer0.Caption(), f1->LabelTimer1.Caption(), f1->LabelTimer2.Caption()};
  }
  // The start times of the clips played since the play with this index.
  std::vector<milliseconds> PlaysSince(std::size_t from) const {
    std::vector<milliseconds> at;
    for (std::size_t i = from; i < sim.plays.size(); ++i) at.push_back(sim.plays[i].at);
    return at;
  }
  // Whether a clip starts exactly at t: nothing before it, one at it.
  void ExpectTickAt(milliseconds t) {
    SCOPED_TRACE("tick at " + std::to_string(t.count()));
    ASSERT_LT(sim.Now(), t);
    const auto before = sim.plays.size();
    sim.AdvanceTo(t - milliseconds(1));
    ASSERT_EQ(sim.plays.size(), before) << "early";
    sim.AdvanceTo(t);
    ASSERT_EQ(sim.plays.size(), before + 1);
    EXPECT_EQ(sim.plays.back().at, t);
  }
  // A point inside the frame of the picture on show, for a double-click.
  Point OnThePicture() {
    for (auto* p : f1->CastPictures())
      if (p->Visible) return Point{p->Left + 20, std::max(p->Top, 0) + 20};
    throw std::logic_error("no picture on show");
  }
};

TEST_F(AutoPlayTest, TheFixedCommandsSetTheirIntervalClearTheFlagAndMoveOnlyTheMark) {
  struct Case {
    const char* item;
    std::uint32_t interval;
  } cases[] = {{"N2Minutes1", 120000}, {"N5Minutes1", 300000}, {"Off1", 0}};
  sim.draws.Queue(kIndex, {0, 1, 3});  // 3, 4 and 6 minutes: never one of the fixed intervals
  Start();
  EXPECT_EQ(Mark(), "Off1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Choose("Random3to9Minutes1");
    ASSERT_EQ(f1->LabelTimer0.Caption(), "Yes");
    const std::string history1 = f1->LabelTimer1.Caption(), history2 = f1->LabelTimer2.Caption();
    const auto plays = sim.plays.size();
    sim.Advance(seconds(40));
    Choose(c.item);
    EXPECT_EQ(Timer().Interval(), c.interval);
    EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"No", history1, history2}));
    EXPECT_EQ(Mark(), c.item);
    EXPECT_EQ(sim.plays.size(), plays);
    EXPECT_TRUE(sim.messages.empty());
    // A new interval counts from the command.
    if (c.interval == 0)
      EXPECT_FALSE(Timer().Running());
    else
      EXPECT_EQ(Timer().Due(), sim.Now() + milliseconds(c.interval));
  }
}

TEST_F(AutoPlayTest, TheRandomCommandDrawsUntilTheIndexDiffersFromBothHistoryLabels) {
  struct Case {
    const char* label1;
    const char* label2;
    std::deque<int> draws;
    int index;
  } cases[] = {
      {"4", "4", {4, 4, 2}, 2},  // as the activation leaves them
      {"3", "5", {3, 5, 5, 3, 6}, 6},
      {"6", "1", {1, 6, 0}, 0},
      {"0", "", {0, 0, 1}, 1},  // an empty label excludes nothing
      {"", "", {4}, 4},
      {"Yes", "4x", {4}, 4},  // nor does text that is no number
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label1) + "," + c.label2);
    Choose("Off1");
    f1->LabelTimer1.setCaption(c.label1);
    f1->LabelTimer2.setCaption(c.label2);
    sim.draws.Clear();
    sim.draws.Queue(kIndex, c.draws);
    Choose("Random3to9Minutes1");
    EXPECT_EQ(sim.draws.Count(kIndex), static_cast<int>(c.draws.size()));
    EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"Yes", std::to_string(c.index), c.label1}));
    EXPECT_EQ(Timer().Interval(), static_cast<std::uint32_t>((3 + c.index) * 60000));
    EXPECT_TRUE(Timer().Running());
    EXPECT_EQ(Mark(), "Random3to9Minutes1");
  }
  EXPECT_EQ(sim.plays.size(), 1u);  // the command itself plays nothing
}

TEST_F(AutoPlayTest, EachRandomTickPlaysARandomClipAndCountsTheNextIntervalFromItsEnd) {
  sim.draws.Queue(kIndex, {1, 0, 5});  // 4, then 3, then 8 minutes
  Start();
  const milliseconds t0 = sim.Now();
  Choose("Random3to9Minutes1");
  ExpectTickAt(t0 + minutes(4));
  const sim::Played first = sim.plays.back();
  // The clip is a random choice: it went into the clip history.
  EXPECT_EQ(first.name, Stored(cat::ClipByNumber(std::stoi(f1->LabelNumber1.Caption())).resource));
  EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"Yes", "0", "1"}));
  EXPECT_EQ(Mark(), "Random3to9Minutes1");
  ExpectTickAt(first.at + first.length + minutes(3));
  const sim::Played second = sim.plays.back();
  EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"Yes", "5", "0"}));
  ExpectTickAt(second.at + second.length + minutes(8));
}

TEST_F(AutoPlayTest, FixedTicksKeepThePhaseOfTheCommandWhateverTheClipsLast) {
  Start();
  // The second tick plays the fifteen-second story, the others short clips.
  sim.draws.Queue(kClip, {9, 5, 11, 12, 14});
  const milliseconds t0 = sim.Now();
  const auto from = sim.plays.size();
  Choose("N2Minutes1");
  sim.Advance(minutes(10) + seconds(30));
  EXPECT_EQ(PlaysSince(from),
            (std::vector<milliseconds>{t0 + minutes(2), t0 + minutes(4), t0 + minutes(6),
                                       t0 + minutes(8), t0 + minutes(10)}));
  EXPECT_EQ(sim.plays[from + 1].name, "RUMBOLD3");
  EXPECT_GT(sim.plays[from + 1].length, seconds(15));
  // A fixed mode leaves the interval history and the flag alone.
  EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"No", "4", "4"}));
  EXPECT_EQ(Timer().Interval(), 120000u);
  EXPECT_EQ(Mark(), "N2Minutes1");
}

TEST_F(AutoPlayTest, ATickDueDuringAClipComesOnceAfterItAndNeverPilesUp) {
  Start();
  const milliseconds t0 = sim.Now();
  Choose("N2Minutes1");
  // The story starts five seconds before the tick and holds the thread past it.
  sim.AdvanceTo(t0 + minutes(2) - seconds(5));
  Choose("MenuRumboldSub3");
  const milliseconds storyEnd = sim.plays.back().at + sim.plays.back().length;
  ASSERT_GT(storyEnd, t0 + minutes(2));
  const auto from = sim.plays.size();
  sim.Advance(milliseconds(0));
  EXPECT_EQ(PlaysSince(from), std::vector<milliseconds>{storyEnd});
  // Busy over three due times: one tick afterwards, and the phase is still the command's.
  sim.AdvanceTo(t0 + minutes(3));
  sim.clock += std::chrono::duration_cast<std::chrono::microseconds>(seconds(390));
  const milliseconds late = sim.Now();
  sim.Advance(milliseconds(0));
  EXPECT_EQ(PlaysSince(from), (std::vector<milliseconds>{storyEnd, late}));
  ExpectTickAt(t0 + minutes(10));
}

TEST_F(AutoPlayTest, InTheRandomModeATickDueDuringAClipCountsOnFromItsOwnClip) {
  sim.draws.Queue(kIndex, {0, 2});  // 3 minutes, then 5
  Start();
  const milliseconds t0 = sim.Now();
  Choose("Random3to9Minutes1");
  sim.AdvanceTo(t0 + minutes(3) - seconds(5));
  Choose("MenuRumboldSub3");
  const milliseconds storyEnd = sim.plays.back().at + sim.plays.back().length;
  sim.Advance(milliseconds(0));
  ASSERT_EQ(sim.plays.back().at, storyEnd);
  const sim::Played tick = sim.plays.back();
  ExpectTickAt(tick.at + tick.length + minutes(5));
}

TEST_F(AutoPlayTest, ADoubleClickWhoseClipSpansTheDueTimeReArmsInsteadOfTheTick) {
  sim.draws.Queue(kIndex, {0, 2});  // 3 minutes, then 5
  Start();
  const milliseconds t0 = sim.Now();
  Choose("Random3to9Minutes1");
  sim.AdvanceTo(t0 + minutes(3) - seconds(5));
  sim.draws.Queue(kClip, {5});  // the fifteen-second story
  sim.DoubleClick(f1->Native(), OnThePicture());
  const sim::Played story = sim.plays.back();
  ASSERT_EQ(story.name, "RUMBOLD3");
  // The re-arm replaced the count that fell due meanwhile: no tick after the clip.
  ExpectTickAt(story.at + story.length + minutes(5));
}

TEST_F(AutoPlayTest, AnIntervalTheTimerAlreadyHasLeavesTheRunningCountAlone) {
  struct Case {
    const char* first;
    const char* second;
    std::deque<int> indexes;
    std::uint32_t interval;
    const char* flag;
  } cases[] = {
      {"N2Minutes1", "N2Minutes1", {}, 120000, "No"},
      {"Random3to9Minutes1", "N5Minutes1", {2}, 300000, "No"},
      {"N5Minutes1", "Random3to9Minutes1", {2}, 300000, "Yes"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    f1->FormActivate(f1);  // each case from the state an activation leaves
    sim.draws.Clear();
    sim.draws.Queue(kIndex, c.indexes);
    const milliseconds t0 = sim.Now();
    Choose(c.first);
    sim.Advance(seconds(50));
    Choose(c.second);
    EXPECT_EQ(Mark(), c.second);
    EXPECT_EQ(f1->LabelTimer0.Caption(), c.flag);
    EXPECT_EQ(Timer().Interval(), c.interval);
    ExpectTickAt(t0 + milliseconds(c.interval));
  }
}

TEST_F(AutoPlayTest, AutoPlayGoesOnWhileTheWindowIsHidden) {
  Start();
  Choose("MenuMinimize");
  Choose("N5Minutes1", /*fromTray=*/true);
  const auto from = sim.plays.size();
  sim.Advance(minutes(16));
  EXPECT_EQ(PlaysSince(from).size(), 3u);
  EXPECT_FALSE(Main().mapped);
  EXPECT_EQ(sim.Log("paint").size(), 1u);  // only the start-up's: nothing paints while hidden
}

TEST_F(AutoPlayTest, TicksComeInsideTheAboutBoxsLoopInEitherMode) {
  struct Case {
    const char* mode;
    std::size_t ticks;  // in twenty minutes
  } cases[] = {
      {"N2Minutes1", 10},
      {"Random3to9Minutes1", 5},  // 3, 4, 5, 3 and 4 minutes, each after the clip before
  };
  sim.draws.Queue(kIndex, {0, 1, 2, 0, 1, 2});
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Choose(c.mode);
    const auto logFrom = sim.log.size();
    sim.Post([&] { sim.Advance(minutes(20)); });
    sim.Post([&] { sim.LeftClick(f2->Native(), Point{3, 3}); });
    Choose("AboutProgram1");
    // Every tick's clip between the box's showing and its hiding, the main window hidden.
    std::vector<std::string> during;
    for (auto i = logFrom; i < sim.log.size(); ++i)
      during.push_back(sim.log[i].what.starts_with("play ") ? "play" : sim.log[i].what);
    std::vector<std::string> expected{"menu", "hide Blatherby", "show About Blatherby"};
    expected.insert(expected.end(), c.ticks + 1, "play");  // the last one is the box's click
    expected.insert(expected.end(), {"hide About Blatherby", "show Blatherby"});
    EXPECT_EQ(during, expected);
    EXPECT_EQ(Played().back(), "RUMBOLD11");
    EXPECT_TRUE(sim.messages.empty());
  }
}

TEST_F(AutoPlayTest, TheActivationStopsTheTimerResetsTheHistoriesAndLeavesTheMark) {
  sim.draws.Queue(kIndex, {3, 5});
  Start();
  Choose("Random3to9Minutes1");
  sim.Advance(minutes(6) + seconds(10));  // one tick: the history is now 5, 3
  ASSERT_EQ(TimerLabels(), (std::vector<std::string>{"Yes", "5", "3"}));
  const auto from = sim.plays.size();
  // The tray pressed while the about box has the focus: the activation runs before the menu.
  sim.Post([&] {
    sim.ChooseNext("");
    sim.Tray(TrayAction::RightPress);
  });
  sim.Post([&] { sim.Advance(minutes(30)); });
  sim.Post([&] { sim.LeftClick(f2->Native(), Point{3, 3}); });
  Choose("AboutProgram1");
  ASSERT_EQ(sim.plays.size(), from + 2);  // the activation's clip, then the box's; no tick
  EXPECT_NE(sim.plays[from].name, "RUMBOLD11");
  EXPECT_EQ(sim.plays[from + 1].name, "RUMBOLD11");
  EXPECT_EQ(Timer().Interval(), 0u);
  EXPECT_FALSE(Timer().Running());
  EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"No", "4", "4"}));
  EXPECT_EQ(History()[1], "4");
  EXPECT_EQ(History()[2], "8");
  EXPECT_EQ(History()[3], "4");
  EXPECT_EQ(Mark(), "Random3to9Minutes1");
}

TEST_F(AutoPlayTest, TheFirstRandomIntervalAfterAnActivationIsNeverSevenMinutes) {
  Start();
  sim.draws.Queue(kIndex, {4, 4, 4, 6});
  Choose("Random3to9Minutes1");
  EXPECT_EQ(sim.draws.Count(kIndex), 4);
  EXPECT_EQ(Timer().Interval(), 9u * 60000u);
  // With the generator, seeded anew by each activation.
  std::set<std::uint32_t> intervals;
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    sim.wallClockMs = seed * 7919u;
    f1->FormActivate(f1);
    ASSERT_FALSE(Timer().Running());
    f1->SetRandom39(nullptr);
    intervals.insert(Timer().Interval());
  }
  EXPECT_EQ(intervals, (std::set<std::uint32_t>{180000, 240000, 300000, 360000, 480000, 540000}));
}

TEST_F(AutoPlayTest, TheIntervalHistorySurvivesAFixedSpellBetweenRandomRuns) {
  sim.draws.Queue(kIndex, {1});
  Start();
  Choose("Random3to9Minutes1");        // 1: 4 minutes
  sim.draws.Queue(kIndex, {1, 4, 0});  // the tick refuses 1 and 4 and takes 0
  sim.Advance(minutes(4) + seconds(5));
  ASSERT_EQ(TimerLabels(), (std::vector<std::string>{"Yes", "0", "1"}));
  Choose("N2Minutes1");
  sim.Advance(minutes(5));
  EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"No", "0", "1"}));
  sim.draws.Queue(kIndex, {0, 1, 0, 3});
  const int before = sim.draws.Count(kIndex);
  Choose("Random3to9Minutes1");
  EXPECT_EQ(sim.draws.Count(kIndex) - before, 4);
  EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"Yes", "3", "0"}));
}

TEST_F(AutoPlayTest, MenuClipsLeaveTheTimerAloneADoubleClickReArmsOnlyTheRandomMode) {
  struct Case {
    const char* mode;
    bool doubleClick;
    bool reArms;
  } cases[] = {
      {"N2Minutes1", false, false},
      {"N2Minutes1", true, false},
      {"Random3to9Minutes1", false, false},
      {"Random3to9Minutes1", true, true},
      {"Off1", true, false},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.doubleClick ? " double-click" : " menu clip"));
    Choose("Off1");
    Choose(c.mode);
    sim.Advance(seconds(30));
    const auto due = Timer().Due();
    const auto labels = TimerLabels();
    const auto clips = History();
    if (c.doubleClick)
      sim.DoubleClick(f1->Native(), OnThePicture());
    else
      Choose("MenuHollisSub2");
    const sim::Played clip = sim.plays.back();
    if (c.reArms) {
      EXPECT_EQ(TimerLabels()[2], labels[1]);
      EXPECT_NE(TimerLabels()[1], labels[1]);
      EXPECT_EQ(Timer().Due(), clip.at + clip.length + milliseconds(Timer().Interval()));
    } else {
      EXPECT_EQ(TimerLabels(), labels);
      EXPECT_EQ(Timer().Due(), due);
    }
    EXPECT_EQ(History() != clips, c.doubleClick);  // only the random choice is recorded
    EXPECT_EQ(Mark(), c.mode);
  }
}

TEST_F(AutoPlayTest, WhenNoTimerIsLeftTheCommandIsReportedAndGoesNoFurther) {
  struct Case {
    const char* from;
    const char* item;
    bool reported;
    // What the labels and the mark are afterwards; "=" keeps the label's value from before.
    const char* flag;
    const char* mark;
  } cases[] = {
      {"Off1", "N2Minutes1", true, "No", "Off1"},
      {"Random3to9Minutes1", "N5Minutes1", true, "Yes", "Random3to9Minutes1"},
      {"Random3to9Minutes1", "N2Minutes1", true, "Yes", "Random3to9Minutes1"},
      {"N5Minutes1", "Random3to9Minutes1", true, "Yes", "N5Minutes1"},
      {"N2Minutes1", "Off1", false, "No", "Off1"},  // stopping needs no timer
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " then " + c.item);
    sim.failTimers = false;
    f1->FormActivate(f1);
    Choose("Off1");
    // 3 or 4 minutes: a random command here never draws an interval the timer already has.
    sim.draws.Clear();
    sim.draws.Queue(kIndex, {0, 1});
    Choose(c.from);
    const auto labels = TimerLabels();
    const auto messages = sim.messages.size();
    const auto plays = sim.plays.size();
    sim.failTimers = true;
    Choose(c.item);
    EXPECT_FALSE(Timer().Running());
    EXPECT_EQ(sim.messages.size() - messages, c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(sim.messages.back(), kNoTimer);
    }
    EXPECT_EQ(f1->LabelTimer0.Caption(), c.flag);
    EXPECT_EQ(Mark(), c.mark);
    if (std::string(c.item) == "Random3to9Minutes1") {
      // The history moved on before the timer was asked for.
      EXPECT_EQ(TimerLabels()[2], labels[1]);
      EXPECT_NE(TimerLabels()[1], labels[1]);
    } else {
      EXPECT_EQ(TimerLabels()[1], labels[1]);
      EXPECT_EQ(TimerLabels()[2], labels[2]);
    }
    sim.Advance(minutes(20));
    EXPECT_EQ(sim.plays.size(), plays);
    EXPECT_EQ(sim.timersInUse, 0);
  }
}

TEST_F(AutoPlayTest, ATickWhoseReArmFailsPlaysItsClipReportsAndLeavesTheTimerStopped) {
  sim.draws.Queue(kIndex, {0, 3});
  Start();
  Choose("Random3to9Minutes1");
  sim.failTimers = true;
  const auto from = sim.plays.size();
  sim.Advance(minutes(3) + seconds(1));
  ASSERT_EQ(sim.plays.size(), from + 1);
  EXPECT_EQ(sim.messages, std::vector<std::string>{kNoTimer});
  EXPECT_FALSE(Timer().Running());
  EXPECT_EQ(TimerLabels(), (std::vector<std::string>{"Yes", "3", "0"}));
  EXPECT_EQ(Mark(), "Random3to9Minutes1");
  sim.failTimers = false;
  sim.Advance(std::chrono::hours(2));
  EXPECT_EQ(sim.plays.size(), from + 1);
}

// Three days of random auto-play with the generator's draws, every tick checked.
TEST_F(AutoPlayTest, DaysOfRandomAutoPlayKeepEveryRule) {
  sim.wallClockMs = 31415926;
  Start();
  Choose("Random3to9Minutes1");
  std::vector<int> indexes{4, 4, std::stoi(f1->LabelTimer1.Caption())};
  std::vector<int> clips{std::stoi(f1->LabelNumber1.Caption())};
  ASSERT_NE(indexes.back(), 4);  // the first after the activation
  milliseconds lastEnd = sim.Now();
  int ticks = 0;
  while (sim.Now() < std::chrono::hours(72)) {
    const int index = indexes.back();
    const std::size_t n = indexes.size();
    ASSERT_NE(index, indexes[n - 2]);
    ASSERT_NE(index, indexes[n - 3]);
    ASSERT_EQ(Timer().Interval(), static_cast<std::uint32_t>((3 + index) * 60000));
    ASSERT_NO_FATAL_FAILURE(ExpectTickAt(lastEnd + minutes(3 + index)));
    ++ticks;
    lastEnd = sim.Now();
    ASSERT_EQ(lastEnd, sim.plays.back().at + sim.plays.back().length);
    ASSERT_EQ(f1->LabelTimer2.Caption(), std::to_string(index));
    ASSERT_EQ(f1->LabelTimer0.Caption(), "Yes");
    indexes.push_back(std::stoi(f1->LabelTimer1.Caption()));
    clips.push_back(std::stoi(f1->LabelNumber1.Caption()));
    ASSERT_EQ(sim.plays.back().name, Stored(cat::ClipByNumber(clips.back()).resource));
    ASSERT_EQ(VisibleCast().size(), 1u);
    if (clips.size() >= 5) {
      ASSERT_EQ(std::set<int>(clips.end() - 5, clips.end()).size(), 5u);
    }
    ASSERT_EQ(Mark(), "Random3to9Minutes1");
  }
  EXPECT_GT(ticks, 600);
  EXPECT_LT(ticks, 850);
  // Every interval came up.
  EXPECT_EQ(std::set<int>(indexes.begin() + 2, indexes.end()).size(), 7u);
  EXPECT_TRUE(sim.messages.empty());
}

}  // namespace
