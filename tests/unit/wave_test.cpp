// The WAVE reader: every chunk layout the clips use, every kind of broken file, every prefix of a
// valid file, the real clips, and the fuzzer's corpus.
#include "sound/wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/resources.h"

namespace {

using Bytes = std::vector<std::byte>;

// Writes the low 16 bits of v, low byte first, as RIFF stores its numbers: 0x1234 goes in as 0x34
// then 0x12.
void PutU16(Bytes& b, unsigned v) {
  b.push_back(std::byte(v & 0xff));
  b.push_back(std::byte((v >> 8) & 0xff));
}

// Little-endian like PutU16, byte i taking bits 8i to 8i+7: 8000 (0x1F40) is written as 40 1F 00
// 00.
void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::byte((v >> (8 * i)) & 0xff));
}

// Copies the tag's characters with no length or terminator, so a four-character tag takes exactly
// four bytes.
void PutTag(Bytes& b, std::string_view tag) {
  for (char c : tag) b.push_back(std::byte(c));
}

// The fields of a format chunk's body in file order, defaulting to 8-bit mono PCM at 8000 Hz; the
// byte rate is not held but derived by Fmt.
struct FmtFields {
  unsigned tag = 1;
  unsigned channels = 1;
  std::uint32_t rate = 8000;
  unsigned blockAlign = 1;
  unsigned bits = 8;
  bool extension = false;  // the 18-byte form, ending with an extension size of 0
};

// Builds a 16-byte format body, or 18 bytes with the extension; the byte rate is rate times
// blockAlign, e.g. 22050 × 4 = 88200 for kStereo16.
Bytes Fmt(const FmtFields& f) {
  Bytes b;
  PutU16(b, f.tag);
  PutU16(b, f.channels);
  PutU32(b, f.rate);
  PutU32(b, f.rate * f.blockAlign);
  PutU16(b, f.blockAlign);
  PutU16(b, f.bits);
  if (f.extension) PutU16(b, 0);
  return b;
}

// Sample bytes that are i*7+1 truncated to a byte; since 7 is odd, any 256 consecutive bytes are
// all different.
Bytes Ramp(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::byte(i * 7 + 1);
  return b;
}

// A RIFF file built chunk by chunk, remembering where each chunk's body starts.
class Riff {
 public:
  // The 12-byte header; its size field is left 0 here and filled in by Build from the final
  // length.
  Riff() {
    PutTag(bytes_, "RIFF");
    PutU32(bytes_, 0);
    PutTag(bytes_, "WAVE");
  }
  // declared: the size written in the chunk header, when it should differ from the payload's.
  Riff& Chunk(std::string_view tag, const Bytes& payload, bool pad = true,
              std::optional<std::uint32_t> declared = std::nullopt) {
    // The size field is the payload's length unless declared overrides it; the payload is written
    // whole either way, so a file can claim more or less than it holds.
    PutTag(bytes_, tag);
    PutU32(bytes_, declared.value_or(static_cast<std::uint32_t>(payload.size())));
    // Records the offset just past the 8-byte chunk header, so BodyOf gives where the payload
    // begins, which is what the reader's samples are expected to point at.
    bodies_.emplace(std::string(tag), bytes_.size());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    // An odd payload gets a zero pad byte that the size field does not count; pad=false leaves it
    // out, as at the end of a file.
    if (pad && payload.size() % 2 == 1) bytes_.push_back(std::byte{0});
    return *this;
  }
  // Offsets 0 and 8 are the RIFF identifier and the form type; Overwrite checks no bounds, so only
  // these header offsets are used.
  Riff& Tag(std::string_view tag) { return Overwrite(0, tag); }
  Riff& Form(std::string_view tag) { return Overwrite(8, tag); }
  // The RIFF size: by default what the file holds; riffAdjust shifts it (e.g. -1, one short).
  Bytes Build(std::int64_t riffAdjust = 0) const {
    Bytes b = bytes_;
    // File length minus the 8 bytes of the RIFF tag and size, then shifted and cut to 32 bits: a
    // bare header gives 12 − 8 = 4.
    const auto size =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(b.size()) - 8 + riffAdjust);
    for (int i = 0; i < 4; ++i) b[4 + i] = std::byte((size >> (8 * i)) & 0xff);
    return b;
  }
  // The first chunk of that tag.
  std::size_t BodyOf(const std::string& tag) const { return bodies_.lower_bound(tag)->second; }

 private:
  Riff& Overwrite(std::size_t at, std::string_view tag) {
    for (char c : tag) bytes_[at++] = std::byte(c);
    return *this;
  }
  Bytes bytes_;
  std::multimap<std::string, std::size_t> bodies_;
};

// In each of these, blockAlign is channels × bits / 8: 2 × 16 / 8 = 4 for kStereo16.
const FmtFields kMono8{1, 1, 8000, 1, 8};
const FmtFields kMono16{1, 1, 44100, 2, 16};
const FmtFields kStereo16{1, 2, 22050, 4, 16};
const FmtFields kStereo8{1, 2, 11025, 2, 8};
const FmtFields kOdd11127{1, 1, 11127, 1, 8};

Bytes FactOf(std::uint32_t frames) {
  Bytes b;
  PutU32(b, frames);
  return b;
}

// frames is the count the reader must report, which can differ from the payload's size over
// blockAlign when the data chunk is cut or misdeclared.
struct ValidCase {
  const char* name;
  Riff riff;
  std::int64_t riffAdjust;
  FmtFields fmt;
  std::size_t frames;
};

std::vector<ValidCase> ValidCases() {
  std::vector<ValidCase> cases;
  auto add = [&](const char* name, const FmtFields& f, const Riff& r, std::size_t frames,
                 std::int64_t adjust = 0) {
    cases.push_back({name, r, adjust, f, frames});
  };
  add("plain 8-bit mono", kMono8, Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(100)), 100);
  add("16-bit mono", kMono16, Riff().Chunk("fmt ", Fmt(kMono16)).Chunk("data", Ramp(200)), 100);
  add("16-bit stereo", kStereo16, Riff().Chunk("fmt ", Fmt(kStereo16)).Chunk("data", Ramp(400)),
      100);
  add("8-bit stereo", kStereo8, Riff().Chunk("fmt ", Fmt(kStereo8)).Chunk("data", Ramp(200)), 100);
  add("11127 Hz kept as written", kOdd11127,
      Riff().Chunk("fmt ", Fmt(kOdd11127)).Chunk("data", Ramp(64)), 64);
  add("fact between fmt and data", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("fact", FactOf(50)).Chunk("data", Ramp(50)), 50);
  FmtFields ext = kMono8;
  ext.extension = true;
  add("18-byte fmt with extension size 0", ext,
      Riff().Chunk("fmt ", Fmt(ext)).Chunk("fact", FactOf(30)).Chunk("data", Ramp(30)), 30);
  add("alia and mark chunks after data", kMono8,
      Riff()
          .Chunk("fmt ", Fmt(kMono8))
          .Chunk("data", Ramp(41))
          .Chunk("alia", Bytes(34))
          .Chunk("mark", Bytes(66)),
      41);
  add("odd data at the end without pad byte", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(77), /*pad=*/false), 77);
  add("RIFF size one short of the file", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(77)), 77, -1);
  add("RIFF size far past the file", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(10)), 10, 100000);
  add("odd unknown chunk skipped with its pad byte", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("LIST", Ramp(5)).Chunk("data", Ramp(9)), 9);
  // The format comes after the data, yet the 20 data bytes are read at blockAlign 2: 10 frames.
  add("data before fmt", kMono16, Riff().Chunk("data", Ramp(20)).Chunk("fmt ", Fmt(kMono16)), 10);
  add("unknown chunk before fmt", kMono8,
      Riff().Chunk("junk", Ramp(12)).Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(3)), 3);
  // Declared 1000 but the file ends after 25 unpadded bytes, so only those 25 are read.
  add("data claiming more than remains is cut to it", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(25), false, 1000), 25);
  add("data claiming 4 GiB", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(25), false, 0xffffffffu), 25);
  // 43 bytes remain at blockAlign 4: 10 whole frames take 40, and the last 3 bytes are dropped.
  add("cut data ends on a whole frame", kStereo16,
      Riff().Chunk("fmt ", Fmt(kStereo16)).Chunk("data", Ramp(43), false, 4000), 10);
  add("empty data", kMono8, Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Bytes{}), 0);
  add("the first data chunk wins", kMono8,
      Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(6)).Chunk("data", Ramp(8)), 6);
  return cases;
}

TEST(WaveReader, ReadsEveryLayoutWhereItLies) {
  for (const ValidCase& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.riff.Build(c.riffAdjust);
    const snd::WaveResult r = snd::ReadWave(file);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r.wave.format.channels, static_cast<int>(c.fmt.channels));
    EXPECT_EQ(r.wave.format.sampleRate, static_cast<int>(c.fmt.rate));
    EXPECT_EQ(r.wave.format.bitsPerSample, static_cast<int>(c.fmt.bits));
    EXPECT_EQ(r.wave.frames, c.frames);
    EXPECT_EQ(r.wave.samples.size(), c.frames * c.fmt.blockAlign);
    // No copy: the samples are the data chunk's own bytes.
    EXPECT_EQ(r.wave.samples.data(), file.data() + c.riff.BodyOf("data"));
  }
}

// Every prefix of every valid file, each in an allocation of its own size so that the sanitizer
// sees any read past its end. A prefix reads exactly when it holds the 16 bytes of the format and
// the data chunk's header, and then holds the whole frames that are there.
TEST(WaveReader, EveryPrefixOfAValidFileIsSafeAndReadsWhatIsThere) {
  // needed is where the later of the two must-haves ends: for plain 8-bit mono the format body
  // runs 20 to 36 and the data body starts at 44, so 44; for "data before fmt" the data body
  // starts at 20 but the format body ends at 64.
  for (const ValidCase& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    const Bytes full = c.riff.Build(c.riffAdjust);
    const std::size_t fmtEnd = c.riff.BodyOf("fmt ") + 16;
    const std::size_t dataAt = c.riff.BodyOf("data");
    const std::size_t needed = std::max(fmtEnd, dataAt);
    // Stops short of the full length, which the layout test already reads.
    for (std::size_t len = 0; len < full.size(); ++len) {
      SCOPED_TRACE(len);
      // A separate vector of exactly len bytes, so a read past the prefix leaves its allocation.
      const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
      const snd::WaveResult r = snd::ReadWave(prefix);
      ASSERT_EQ(r.ok(), len >= needed) << r.message();
      if (!r.ok()) continue;
      // len ≥ needed ≥ dataAt here, so this is not negative; 7 bytes of 16-bit stereo give one
      // frame, and the expected count never exceeds the case's own frames.
      const std::size_t present = (len - dataAt) / c.fmt.blockAlign;
      EXPECT_EQ(r.wave.frames, std::min(c.frames, present));
      EXPECT_EQ(r.wave.samples.data(), prefix.data() + dataAt);
    }
  }
}

TEST(WaveReader, RefusesBrokenFilesWithTheReason) {
  using E = snd::WaveError;
  // A valid file apart from the given format fields, so each case trips only the check it names.
  auto with = [](FmtFields f) {
    return Riff().Chunk("fmt ", Fmt(f)).Chunk("data", Ramp(16)).Build();
  };
  FmtFields float32{3, 1, 8000, 4, 32};
  FmtFields extensible{0xfffe, 1, 8000, 2, 16};
  // blockAlign 0 with no channels, so the channel count and not the alignment is what fails.
  FmtFields noChannels{1, 0, 8000, 0, 8};
  FmtFields threeChannels{1, 3, 8000, 3, 8};
  FmtFields zeroRate{1, 1, 0, 1, 8};
  // 0x80000000 does not fit the int that the format's sampleRate is compared as.
  FmtFields hugeRate{1, 1, 0x80000000u, 1, 8};
  FmtFields bits24{1, 1, 8000, 3, 24};
  FmtFields bits12{1, 1, 8000, 2, 12};
  FmtFields alignTwoForMono8{1, 1, 8000, 2, 8};
  FmtFields alignOneForStereo16{1, 2, 8000, 1, 16};
  // Cut to 14 bytes, which drops the bits-per-sample field.
  Bytes fmt14 = Fmt(kMono8);
  fmt14.resize(14);
  // Just the 12 bytes of RIFF, size and WAVE, with a size field of 4.
  const Bytes header = Riff().Build();

  const struct {
    const char* name;
    Bytes file;
    E error;
  } cases[] = {
      {"empty", {}, E::kTruncatedHeader},
      {"11 bytes of a header", Bytes(header.begin(), header.begin() + 11), E::kTruncatedHeader},
      {"not RIFF", Riff().Tag("RIFX").Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(4)).Build(),
       E::kNotRiff},
      {"not WAVE", Riff().Form("AVI ").Chunk("fmt ", Fmt(kMono8)).Chunk("data", Ramp(4)).Build(),
       E::kNotWave},
      {"header only", header, E::kNoFormat},
      {"no fmt", Riff().Chunk("data", Ramp(4)).Build(), E::kNoFormat},
      {"fmt tag in lower case", Riff().Chunk("FMT ", Fmt(kMono8)).Chunk("data", Ramp(4)).Build(),
       E::kNoFormat},
      {"chunk before fmt claims 4 GiB",
       Riff().Chunk("junk", Ramp(4), true, 0xffffffffu).Chunk("fmt ", Fmt(kMono8)).Build(),
       E::kNoFormat},
      {"fmt of 14 bytes", Riff().Chunk("fmt ", fmt14).Chunk("data", Ramp(4)).Build(),
       E::kTruncatedFormat},
      {"fmt cut by the end of the file", Riff().Chunk("fmt ", Ramp(10), true, 16).Build(),
       E::kTruncatedFormat},
      {"no data", Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("fact", FactOf(4)).Build(), E::kNoData},
      {"data header cut",
       [] {
         // An empty data chunk is only its 8-byte header at the very end; cutting one byte leaves
         // an incomplete header.
         Bytes b = Riff().Chunk("fmt ", Fmt(kMono8)).Chunk("data", Bytes{}).Build();
         b.resize(b.size() - 1);
         return b;
       }(),
       E::kNoData},
      {"format tag 3 (float)", with(float32), E::kNotPcm},
      {"extensible format tag", with(extensible), E::kNotPcm},
      {"zero channels", with(noChannels), E::kBadChannels},
      {"three channels", with(threeChannels), E::kBadChannels},
      {"zero rate", with(zeroRate), E::kBadRate},
      {"rate past 2^31-1", with(hugeRate), E::kBadRate},
      {"24-bit", with(bits24), E::kBadBitsPerSample},
      {"12-bit", with(bits12), E::kBadBitsPerSample},
      {"block align 2 for 8-bit mono", with(alignTwoForMono8), E::kBadBlockAlign},
      {"block align 1 for 16-bit stereo", with(alignOneForStereo16), E::kBadBlockAlign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file;  // exact-size allocation, for the sanitizer
    const snd::WaveResult r = snd::ReadWave(file);
    EXPECT_EQ(r.error, c.error) << r.message();
    EXPECT_FALSE(r.ok());
    // A refusal must also carry a reason to show, not just an error code.
    EXPECT_STRNE(r.message(), "");
  }
}

// The data chunk of a clip, found by a plain search rather than the reader's chunk walk.
struct Scanned {
  std::uint32_t rate = 0;
  unsigned blockAlign = 0;
  unsigned bits = 0;
  std::size_t dataBytes = 0;
};

// Folds bytes from the highest down, so bytes 40 1F give 0x1F40 = 8000; there is no bounds check,
// and callers must ensure at + n is within b.
std::uint32_t LeAt(std::span<const std::byte> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(b[at + i]);
  return v;
}

// Finds the first occurrence anywhere, sample bytes included, and accepts it only when 8 bytes,
// tag and size, fit from there.
std::optional<std::size_t> Search(std::span<const std::byte> b, std::string_view tag) {
  const auto* chars = reinterpret_cast<const char*>(b.data());
  const std::string_view text(chars, b.size());
  const std::size_t at = text.find(tag);
  if (at == std::string_view::npos || at + 8 > b.size()) return std::nullopt;
  return at;
}

std::optional<Scanned> Scan(std::span<const std::byte> b) {
  const auto fmt = Search(b, "fmt ");
  const auto data = Search(b, "data");
  // 24 bytes from the format tag reach the end of the bits field, the last one read.
  if (!fmt || !data || *fmt + 24 > b.size()) return std::nullopt;
  Scanned s;
  s.rate = LeAt(b, *fmt + 12, 4);
  s.blockAlign = LeAt(b, *fmt + 20, 2);
  s.bits = LeAt(b, *fmt + 22, 2);
  // The declared size, cut to what follows the data header, as the reader is expected to do.
  s.dataBytes = std::min<std::size_t>(LeAt(b, *data + 4, 4), b.size() - *data - 8);
  return s;
}

TEST(WaveReader, ReadsEveryClipOfTheProgram) {
  int clips = 0;
  for (const res::Resource& r : res::All()) {
    if (r.type != "WAVE" && r.type != "SOUND") continue;
    SCOPED_TRACE(std::string(r.type) + "/" + std::string(r.name));
    ++clips;
    const snd::WaveResult read = snd::ReadWave(r.bytes);
    ASSERT_TRUE(read.ok()) << read.message();
    const std::optional<Scanned> scan = Scan(r.bytes);
    ASSERT_TRUE(scan);
    const snd::PcmFormat& f = read.wave.format;
    EXPECT_EQ(f.sampleRate, static_cast<int>(scan->rate));
    EXPECT_EQ(f.bitsPerSample, static_cast<int>(scan->bits));
    // Whole frames of the scanned size, so any trailing partial frame is dropped on both sides.
    EXPECT_EQ(read.wave.frames, scan->dataBytes / scan->blockAlign);
    EXPECT_EQ(read.wave.samples.size(),
              read.wave.frames * static_cast<std::size_t>(f.blockAlign()));
    // The program's clips are between about a second and a quarter of a minute long.
    const double seconds = static_cast<double>(read.wave.frames) / f.sampleRate;
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 20.0);
  }
  EXPECT_GT(clips, 0) << "no clip is compiled in";
}

// The inputs the fuzzer found interesting, replayed on every build, the sanitizer one included.
TEST(WaveReader, ReplaysTheFuzzCorpus) {
  // Found from this source file's own path, two directories up, so it depends on __FILE__ still
  // naming a path where the corpus lies.
  const std::filesystem::path dir =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // Copied into a vector of exactly the file's size, so a read past the end leaves the
    // allocation.
    Bytes file(chars.size());
    std::transform(chars.begin(), chars.end(), file.begin(), [](char c) { return std::byte(c); });
    ++files;
    const snd::WaveResult r = snd::ReadWave(file);
    // A refused input passes as long as nothing crashed; an accepted one must have its samples
    // inside the file and a whole number of frames.
    if (!r.ok()) continue;
    const std::span<const std::byte> all(file);
    EXPECT_GE(r.wave.samples.data(), all.data());
    EXPECT_LE(r.wave.samples.data() + r.wave.samples.size(), all.data() + all.size());
    EXPECT_EQ(r.wave.samples.size(),
              r.wave.frames * static_cast<std::size_t>(r.wave.format.blockAlign()));
  }
  EXPECT_GT(files, 0);
}

}  // namespace
