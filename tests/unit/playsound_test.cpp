// PlaySoundA on the simulated output: which samples it plays, in which format, for how long on the
// virtual clock, and what it does with missing names, other flags and no output.
#include "sound/playsound.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "sim/sim_audio_out.h"
#include "sound/wave.h"

namespace {

using std::chrono::microseconds;

// Copies out every resource whose type is exactly "WAVE", in the order res::All() yields them.
// Tests pick front() or back() from this list and assert it is non-empty first, so an empty list
// stops a test instead of letting it pass vacuously.
std::vector<res::Resource> Clips() {
  std::vector<res::Resource> clips;
  for (const res::Resource& r : res::All())
    if (r.type == "WAVE") clips.push_back(r);
  return clips;
}

// Each test gets a fresh output and clock. SetUp installs this fixture's output as the one
// PlaySoundA uses. TearDown clears it again, because `out` is destroyed with the fixture and must
// not stay installed.
class PlaySoundTest : public testing::Test {
 protected:
  void SetUp() override { snd::SetAudioOut(&out); }
  void TearDown() override { snd::SetAudioOut(nullptr); }

  // The virtual clock. It moves only when `out` calls the callback below, so a test reads elapsed
  // play time as the difference between two readings.
  microseconds clock{0};
  // The callback captures `this` and adds each reported duration to `clock`. `clock` is declared
  // above `out`, so it is initialised first.
  sim::SimAudioOut out{[this](microseconds d) { clock += d; }};
};

TEST_F(PlaySoundTest, PlaysEachClipsOwnSamplesAtItsFormatForItsLength) {
  const std::vector<res::Resource> clips = Clips();
  ASSERT_FALSE(clips.empty());
  for (const res::Resource& clip : clips) {
    SCOPED_TRACE(std::string(clip.name));
    // Cleared per clip so that index 0 is always this clip's play.
    out.plays.clear();
    const microseconds before = clock;
    // A std::string copy of the name, so that c_str() hands PlaySoundA a terminated string.
    const std::string name(clip.name);
    ASSERT_TRUE(PlaySoundA(name.c_str(), nullptr, SND_RESOURCE));
    ASSERT_EQ(out.plays.size(), 1u);
    const sim::SimPlay& play = out.plays[0];

    const snd::WaveResult read = snd::ReadWave(clip.bytes);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(play.data, read.wave.samples.data());
    EXPECT_EQ(play.size, read.wave.samples.size());
    EXPECT_TRUE(play.Within(clip.bytes));
    ASSERT_TRUE(play.Source());
    EXPECT_EQ(play.Source()->name, clip.name);
    EXPECT_EQ(play.format.sampleRate, read.wave.format.sampleRate);
    EXPECT_EQ(play.format.channels, read.wave.format.channels);
    EXPECT_EQ(play.format.bitsPerSample, read.wave.format.bitsPerSample);
    EXPECT_EQ(play.frames, read.wave.frames);

    // frames / rate seconds, to the microsecond above.
    const double exact = 1e6 * static_cast<double>(play.frames) / play.format.sampleRate;
    const auto moved = static_cast<double>((clock - before).count());
    EXPECT_GE(moved, exact);
    EXPECT_LT(moved, exact + 1.0);
    // The duration recorded on the play is the same amount the clock moved, so playback is charged
    // to the clock once and in full.
    EXPECT_EQ(clock - before, play.duration);
  }
}

TEST_F(PlaySoundTest, NamesIgnoreCase) {
  const std::vector<res::Resource> clips = Clips();
  ASSERT_FALSE(clips.empty());
  const res::Resource& clip = clips.back();
  std::string lower(clip.name), mixed(clip.name);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // This lowers only the even positions, so "ABCD" becomes "aBcD". Together with the untouched and
  // fully lowered names, that gives three spellings of the same clip.
  for (std::size_t i = 0; i < mixed.size(); i += 2)
    mixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
  for (const std::string& name : {std::string(clip.name), lower, mixed}) {
    SCOPED_TRACE(name);
    out.plays.clear();
    EXPECT_TRUE(PlaySoundA(name.c_str(), nullptr, SND_RESOURCE));
    ASSERT_EQ(out.plays.size(), 1u);
    // Playing from inside this clip's bytes shows that all three spellings found the same
    // resource.
    EXPECT_TRUE(out.plays[0].Within(clip.bytes));
  }
}

TEST_F(PlaySoundTest, AMissingNamePlaysTheAlertAndReturnsFalse) {
  // The alert may not be among the resources. In that case a miss must play nothing at all, which
  // the branch below checks.
  const std::optional<res::Resource> alert = res::Find("SOUND", "ALERT");
  // "ALERT" is a SOUND, not a WAVE: asking for it by name is a miss like any other.
  for (const char* name : {"NoSuchClip", "", "ALERT", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name ? name : "(null)");
    out.plays.clear();
    const microseconds before = clock;
    // The call returns false even when the alert does play, so a caller can still tell the named
    // clip was not found.
    EXPECT_FALSE(PlaySoundA(name, nullptr, SND_RESOURCE));
    if (!alert) {
      EXPECT_TRUE(out.plays.empty());
      continue;
    }
    ASSERT_EQ(out.plays.size(), 1u);
    EXPECT_TRUE(out.plays[0].Within(alert->bytes));
    // The alert's play is charged to the clock in full, just as a found clip's is.
    EXPECT_EQ(clock - before, out.plays[0].duration);
  }
}

TEST_F(PlaySoundTest, FlagsOtherThanResourceAloneAreRefused) {
  const std::vector<res::Resource> clips = Clips();
  ASSERT_FALSE(clips.empty());
  const std::string name(clips.front().name);
  constexpr DWORD kAsync = 0x0001, kLoop = 0x0008, kMemory = 0x0004, kFilename = 0x00020000;
  // The cases cover no flags, each named flag alone, SND_RESOURCE combined with another flag, and
  // a bare value. Only SND_RESOURCE on its own is accepted.
  for (DWORD flags : {DWORD{0}, kAsync, kMemory, kFilename, SND_RESOURCE | kAsync,
                      SND_RESOURCE | kLoop, DWORD{0x00040000}}) {
    SCOPED_TRACE(flags);
    EXPECT_FALSE(PlaySoundA(name.c_str(), nullptr, flags));
    EXPECT_FALSE(PlaySoundA("NoSuchClip", nullptr, flags));
  }
  EXPECT_TRUE(out.plays.empty());
  EXPECT_EQ(clock, microseconds{0});
}

TEST_F(PlaySoundTest, WithNoOutputItReturnsFalseAtOnce) {
  // This undoes the install done in SetUp, so the test runs with no output at all.
  snd::SetAudioOut(nullptr);
  const std::vector<res::Resource> clips = Clips();
  ASSERT_FALSE(clips.empty());
  const std::string name(clips.front().name);
  EXPECT_FALSE(PlaySoundA(name.c_str(), nullptr, SND_RESOURCE));
  EXPECT_FALSE(PlaySoundA("NoSuchClip", nullptr, SND_RESOURCE));
  // PlayWaveFile is refused too, even with well-formed bytes.
  EXPECT_FALSE(snd::PlayWaveFile(clips.front().bytes));
  EXPECT_TRUE(out.plays.empty());
  EXPECT_EQ(clock, microseconds{0});
}

TEST_F(PlaySoundTest, AFailingOutputMakesItReturnFalse) {
  const std::vector<res::Resource> clips = Clips();
  ASSERT_FALSE(clips.empty());
  const std::string name(clips.front().name);
  out.result = false;
  EXPECT_FALSE(PlaySoundA(name.c_str(), nullptr, SND_RESOURCE));
  EXPECT_EQ(out.plays.size(), 1u);
  EXPECT_EQ(clock, microseconds{0});
}

TEST_F(PlaySoundTest, AFileThatDoesNotParsePlaysNothing) {
  const std::vector<res::Resource> clips = Clips();
  ASSERT_FALSE(clips.empty());
  const std::span<const std::byte> good = clips.front().bytes;
  // The buffer is as long as the good file, but every byte is 'x', so only its content can make it
  // fail.
  const std::vector<std::byte> notRiff(good.size(), std::byte{'x'});
  EXPECT_FALSE(snd::PlayWaveFile(good.first(30)));  // cut inside the header chunks
  EXPECT_FALSE(snd::PlayWaveFile(notRiff));
  EXPECT_TRUE(out.plays.empty());
  // The unaltered bytes still play. This shows that the two false results above came from parsing
  // and not from the setup.
  EXPECT_TRUE(snd::PlayWaveFile(good));
  EXPECT_EQ(out.plays.size(), 1u);
}

TEST(FramesDuration, RoundsUpToTheMicrosecond) {
  const struct {
    std::size_t frames;
    int rate;
    long long us;
  } cases[] = {
      {0, 8000, 0},
      {8000, 8000, 1'000'000},
      {1, 8000, 125},
      {1, 11127, 90},
      {11127, 11127, 1'000'000},
      {11128, 11127, 1'000'090},
      {81840, 44100, 1'855'783},
      {1, 0, 0},
      {std::size_t{1} << 40, 44100, 24'932'236'457'506},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " at " + std::to_string(c.rate));
    // Worked examples: 1 frame at 11127 Hz is 89.87 µs and comes out as 90. 11128 frames is
    // 1'000'089.87 µs and comes out as 1'000'090. 81840 frames at 44100 Hz is 1'855'782.3 µs and
    // comes out as 1'855'783. A rate of 0 gives 0, and 2^40 frames must still come out exact.
    EXPECT_EQ(snd::FramesDuration(c.frames, c.rate).count(), c.us);
  }
}

}  // namespace
