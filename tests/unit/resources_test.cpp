// The compiled-in resources, read back through res::Find as the program reads them: every clip's
// format and chunk layout, the pictures, the icon, and the catalogue's one-to-one mappings.
// Parses the bytes with its own small readers, apart from the product's WAVE and DIB readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"
#include "resources/resources.h"

namespace {

using Bytes = std::span<const std::byte>;

// Assembles n bytes starting at at as a little-endian value, taking the highest byte first and
// shifting it up. For example, the bytes 44 AC 00 00 with n = 4 give 0xAC44, which is 44100. The
// callers pass n from 1 to 4 and keep at + n within b.
std::uint32_t Le(Bytes b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(b[at + i]);
  return v;
}

// Copies four bytes as characters. It serves the RIFF chunk ids and also the "BM" bitmap
// signature, where only the first two are compared.
std::string Id(Bytes b, std::size_t at) {
  std::string s(4, ' ');
  for (std::size_t i = 0; i < 4; ++i) s[i] = static_cast<char>(b[at + i]);
  return s;
}

// Changes only ASCII a to z. Stored resource names come back upper-case (FENN1 for fenn1), so
// names from the tables are passed through this before they are compared with stored names.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// One chunk header as it sits in the file. size is the declared payload length and leaves out any
// pad byte.
struct Chunk {
  std::string id;
  std::uint32_t size;
  std::size_t at;  // of the payload
};

struct Riff {
  std::uint32_t riffSize = 0;
  std::vector<Chunk> chunks;
  bool lastUnpadded = false;  // an odd last chunk with the file ending at its last payload byte

  // Returns the first chunk with that id, or nullptr. The pointer points into chunks and lasts as
  // long as this Riff.
  const Chunk* Find(std::string_view id) const {
    for (const Chunk& c : chunks)
      if (c.id == id) return &c;
    return nullptr;
  }
  // "fmt 16|fact 4|data|alia 34": the data size varies from clip to clip, so it is left out.
  std::string Layout() const {
    std::string s;
    for (const Chunk& c : chunks) {
      if (!s.empty()) s += '|';
      // Drops the trailing space of the fmt id, so a 16-byte fmt chunk reads "fmt 16".
      const std::string id = c.id == "fmt " ? "fmt" : c.id;
      s += id == "data" ? id : id + " " + std::to_string(c.size);
    }
    return s;
  }
};

// Walks the chunks as they lie in the file; nullopt if one runs past the end.
std::optional<Riff> ParseRiff(Bytes b) {
  // riffSize is only recorded here and is not used to bound the walk. The walk goes by the real
  // byte count, so CheckClip can compare the declared size with the file length on its own, which
  // is how the kShortRiff clips are checked.
  if (b.size() < 12 || Id(b, 0) != "RIFF" || Id(b, 8) != "WAVE") return std::nullopt;
  Riff r;
  r.riffSize = Le(b, 4, 4);
  std::size_t at = 12;
  while (at < b.size()) {
    // A chunk header needs 8 bytes: a four-character id and a 32-bit size.
    if (b.size() - at < 8) return std::nullopt;
    Chunk c{Id(b, at), Le(b, at + 4, 4), at + 8};
    // Compares the size with the bytes left after the header, so a size larger than the file is
    // refused and the offset is never advanced past the end.
    if (c.size > b.size() - c.at) return std::nullopt;
    at = c.at + c.size;
    // An odd-sized payload is followed by one zero pad byte, which keeps the next chunk on an even
    // offset. For example, a 7 byte payload at offset 44 ends at 51, and the next header starts at
    // 52. When the odd payload ends exactly at the end of the file, there is no pad byte, and that
    // case is recorded instead of rejected.
    if (c.size % 2 == 1) {
      if (at == b.size())
        r.lastUnpadded = true;
      else if (b[at++] != std::byte{0})
        return std::nullopt;
    }
    r.chunks.push_back(c);
  }
  return r;
}

// Sorts the clips by data length. kEven means an even data length. kPadded means odd data with a
// zero pad byte that the RIFF size counts. kNoPad means odd data that ends the file with no pad
// byte. kShortRiff means odd data with the pad byte present, but a RIFF size one byte short of the
// file.
enum class Odd { kEven, kPadded, kNoPad, kShortRiff };

// One expected clip: its resource name, bits per sample, sample rate, chunk layout as Riff::Layout
// spells it, and its padding case.
struct ClipCase {
  const char* name;
  int bits;
  int rate;
  const char* layout;
  Odd odd;
};

// The sizes in these layouts are payload lengths. The data size is left out because it differs
// between clips.
constexpr const char* kPlain = "fmt 16|data";
constexpr const char* kFact = "fmt 16|fact 4|data";
constexpr const char* kTrailing = "fmt 16|data|alia 34|mark 66";

// Written out from the clip table the clips were made from (tools/clip_table.py).
constexpr ClipCase kClips[] = {
    {"tuppence1", 8, 8000, kPlain, Odd::kEven},
    {"fenn1", 8, 8000, kPlain, Odd::kEven},
    {"fenn2", 8, 8000, kPlain, Odd::kPadded},
    {"rumbold1", 8, 11025, kPlain, Odd::kEven},
    {"rumbold2", 8, 8000, kPlain, Odd::kPadded},
    {"rumbold3", 8, 8000, kPlain, Odd::kEven},
    {"rumbold4", 8, 8000, kPlain, Odd::kEven},
    {"rumbold5", 16, 44100, kPlain, Odd::kEven},
    {"rumbold6", 8, 8000, kPlain, Odd::kEven},
    {"rumbold7", 8, 8000, kFact, Odd::kEven},
    {"rumbold8", 8, 8000, kPlain, Odd::kPadded},
    {"rumbold9", 8, 11127, kPlain, Odd::kPadded},
    {"rumbold10", 8, 11025, kFact, Odd::kEven},
    {"rumbold11", 8, 11025, kPlain, Odd::kEven},
    {"rumbold12", 8, 8000, kPlain, Odd::kEven},
    {"rumbold13", 8, 8000, kFact, Odd::kEven},
    {"rumbold14", 8, 8000, kFact, Odd::kPadded},
    {"Marlowe1", 8, 8000, kPlain, Odd::kPadded},
    {"Marlowe2", 8, 8000, kPlain, Odd::kEven},
    {"Marlowe3", 8, 11025, kPlain, Odd::kShortRiff},
    {"Quince1", 8, 8000, kPlain, Odd::kNoPad},
    {"Quince2", 8, 8000, kPlain, Odd::kNoPad},
    {"Ansel1", 8, 11025, kPlain, Odd::kEven},
    {"Ansel2", 8, 11025, kPlain, Odd::kEven},
    {"Ansel3", 8, 8000, kPlain, Odd::kNoPad},
    {"Osric1", 8, 8000, kPlain, Odd::kPadded},
    {"Bertram1", 8, 11127, kPlain, Odd::kEven},
    {"Bertram2", 8, 22050, "fmt 18|fact 4|data", Odd::kEven},
    {"Bertram3", 8, 8000, kPlain, Odd::kEven},
    {"Police1", 8, 11025, kPlain, Odd::kEven},
    {"Police2", 8, 11025, kPlain, Odd::kPadded},
    {"Hollis1", 8, 11025, kPlain, Odd::kShortRiff},
    {"Hollis2", 8, 8000, kPlain, Odd::kEven},
    {"Hollis3", 8, 8000, kPlain, Odd::kEven},
    {"Hollis4", 8, 8000, kPlain, Odd::kPadded},
    {"Quince3", 8, 11127, kPlain, Odd::kEven},
    {"Orrin1", 8, 11025, kPlain, Odd::kPadded},
    {"Orrin2", 8, 8000, kPlain, Odd::kEven},
    {"Marlowe4", 8, 11025, kTrailing, Odd::kPadded},
    {"Marlowe5", 8, 11025, kTrailing, Odd::kEven},
    {"Bertram4", 8, 8000, kPlain, Odd::kNoPad},
    {"Orrin3", 8, 8000, kPlain, Odd::kEven},
    {"Quince4", 8, 8000, kPlain, Odd::kEven},
    {"Rumbold15", 8, 11025, kPlain, Odd::kPadded},
    {"Osric2", 8, 8000, kPlain, Odd::kEven},
    {"End", 8, 8000, kFact, Odd::kEven},
};

// Measured facts for one clip. On a parse failure CheckClip returns it zero-filled.
struct ClipFacts {
  std::size_t fileSize;
  std::uint32_t frames;
  double seconds;
};

// Checks one clip's header, chunks and pad byte; returns its size and length.
ClipFacts CheckClip(const ClipCase& c, Bytes b) {
  // Uses ADD_FAILURE and EXPECT rather than ASSERT, because gtest's ASSERT macros only work in
  // functions returning void. A bad clip therefore reports its failure and returns zeros, and the
  // caller's loop moves on to the next clip.
  const std::optional<Riff> riff = ParseRiff(b);
  if (!riff) {
    ADD_FAILURE() << "not a well-formed RIFF WAVE";
    return {};
  }
  EXPECT_EQ(riff->Layout(), c.layout);
  const Chunk* fmt = riff->Find("fmt ");
  const Chunk* data = riff->Find("data");
  // The fields read below reach offset 16 of the fmt payload, so a shorter fmt chunk cannot be
  // checked.
  if (!fmt || !data || fmt->size < 16) {
    ADD_FAILURE() << "no usable fmt or data chunk";
    return {};
  }
  // Bytes per frame for a single channel: 1 at 8 bits, 2 at 16 bits.
  const int align = c.bits / 8;
  EXPECT_EQ(Le(b, fmt->at, 2), 1u) << "PCM";
  EXPECT_EQ(Le(b, fmt->at + 2, 2), 1u) << "one channel";
  EXPECT_EQ(Le(b, fmt->at + 4, 4), static_cast<std::uint32_t>(c.rate));
  // The fmt payload holds, in order: format tag, channels, sample rate, byte rate, block align and
  // bits. For rumbold5 (16 bits at 44100 Hz) the byte rate must be 88200 and the block align 2.
  EXPECT_EQ(Le(b, fmt->at + 8, 4), static_cast<std::uint32_t>(c.rate * align)) << "byte rate";
  EXPECT_EQ(Le(b, fmt->at + 12, 2), static_cast<std::uint32_t>(align)) << "block align";
  EXPECT_EQ(Le(b, fmt->at + 14, 2), static_cast<std::uint32_t>(c.bits));
  // Only Bertram2 has the 18-byte form. Its extra field counts further format bytes and must be
  // zero.
  if (fmt->size == 18) {
    EXPECT_EQ(Le(b, fmt->at + 16, 2), 0u) << "cbSize";
  }

  const std::uint32_t frames = data->size / static_cast<std::uint32_t>(align);
  EXPECT_EQ(data->size % static_cast<std::uint32_t>(align), 0u);
  // The fact chunk's first 32-bit value is the sample count, which must agree with the data chunk.
  if (const Chunk* fact = riff->Find("fact")) {
    EXPECT_EQ(Le(b, fact->at, 4), frames);
  }
  // Marlowe4 and Marlowe5 carry these trailing chunks, and their payloads must hold only zeros.
  for (const char* id : {"alia", "mark"}) {
    if (const Chunk* extra = riff->Find(id)) {
      const Bytes payload = b.subspan(extra->at, extra->size);
      EXPECT_TRUE(std::all_of(payload.begin(), payload.end(),
                              [](std::byte v) { return v == std::byte{0}; }))
          << id << " is all zero";
    }
  }

  // A 16-bit clip must have an even data length (checked above), so only 8-bit clips can fall into
  // the odd cases.
  EXPECT_EQ(data->size % 2 == 1, c.odd != Odd::kEven) << "data length " << data->size;
  EXPECT_EQ(riff->lastUnpadded, c.odd == Odd::kNoPad);
  switch (c.odd) {
    case Odd::kNoPad:
      // data came from Find, which returns the first data chunk. It equals the last chunk only
      // when the data chunk ends the file.
      EXPECT_EQ(&riff->chunks.back(), data) << "the unpadded data ends the file";
      // The RIFF size counts everything after the id and the size field itself, which is the file
      // length minus 8.
      EXPECT_EQ(riff->riffSize, b.size() - 8);
      break;
    case Odd::kShortRiff:
      EXPECT_EQ(riff->riffSize, b.size() - 9) << "pad byte present, RIFF size one short";
      break;
    default:
      EXPECT_EQ(riff->riffSize, b.size() - 8);
  }
  // For example, End has 18000 frames at 8000 Hz, which gives 2.25 seconds.
  return {b.size(), frames, static_cast<double>(frames) / c.rate};
}

TEST(ClipResources, EachHasItsFormatChunkLayoutAndPadding) {
  for (const ClipCase& c : kClips) {
    SCOPED_TRACE(c.name);
    // Clips are looked up under the WAVE type by their table names. 1033 is the US English
    // language id.
    const std::optional<res::Resource> r = res::Find("WAVE", c.name);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->language, 1033);
    CheckClip(c, r->bytes);
  }
}

// Checks the extremes: the smallest file (Hollis3), the largest file (rumbold5), the shortest clip
// (rumbold11) and the longest clip (rumbold3). Every other clip must lie strictly inside these
// limits, so a tie with an extreme also fails.
TEST(ClipResources, TheSmallestLargestShortestAndLongestAreTheNamedOnes) {
  std::map<std::string, ClipFacts> facts;
  for (const ClipCase& c : kClips) {
    SCOPED_TRACE(c.name);
    const std::optional<res::Resource> r = res::Find("WAVE", c.name);
    ASSERT_TRUE(r);
    facts[c.name] = CheckClip(c, r->bytes);
  }
  EXPECT_EQ(facts["Hollis3"].fileSize, 7474u);
  EXPECT_EQ(facts["rumbold5"].fileSize, 163724u);
  EXPECT_EQ(facts["rumbold11"].frames, 9922u);   // 0.90 s at 11025 Hz
  EXPECT_EQ(facts["rumbold3"].frames, 120640u);  // 15.08 s at 8000 Hz
  EXPECT_EQ(facts["End"].frames, 18000u);        // 2.25 s
  for (const auto& [name, f] : facts) {
    SCOPED_TRACE(name);
    if (name != "Hollis3" && name != "rumbold5") {
      EXPECT_GT(f.fileSize, 7474u);
      EXPECT_LT(f.fileSize, 163724u);
    }
    if (name != "rumbold11" && name != "rumbold3") {
      EXPECT_GT(f.seconds, 9922.0 / 11025);
      // 15.08 is rumbold3's length: 120640 / 8000. The lower limit is rumbold11's length: 9922 /
      // 11025, about 0.90 s.
      EXPECT_LT(f.seconds, 15.08);
    }
  }
}

TEST(ClipResources, UseTheSampleRangeWithoutClipping) {
  for (const ClipCase& c : kClips) {
    SCOPED_TRACE(c.name);
    const std::optional<res::Resource> r = res::Find("WAVE", c.name);
    ASSERT_TRUE(r);
    const std::optional<Riff> riff = ParseRiff(r->bytes);
    ASSERT_TRUE(riff);
    const Chunk* data = riff->Find("data");
    ASSERT_TRUE(data);
    const std::size_t align = static_cast<std::size_t>(c.bits / 8);
    // full is the size of the most negative code. Samples span from -full to full - 1, that is
    // -128..127 or -32768..32767.
    const std::int32_t full = c.bits == 8 ? 128 : 32768;
    std::int32_t peak = 0;
    int onEndCodes = 0;
    // Reads whole frames only. A trailing partial frame would fail at + align <= end and is
    // skipped.
    for (std::size_t at = data->at; at + align <= data->at + data->size; at += align) {
      const std::uint32_t raw = Le(r->bytes, at, c.bits / 8);
      const std::int32_t v =
          c.bits == 8 ? static_cast<std::int32_t>(raw) - 128 : static_cast<std::int16_t>(raw);
      peak = std::max(peak, v < 0 ? -v : v);
      if (v == -full || v == full - 1) ++onEndCodes;
    }
    // The generator keeps the loudest sample a step or two inside the range: one on an end code
    // was clipped.
    EXPECT_EQ(onEndCodes, 0);
    // The peak must exceed 30 percent of full: more than 38 for 8-bit clips and more than 9830 for
    // 16-bit clips.
    EXPECT_GT(peak, full * 3 / 10) << "too quiet";
  }
}

TEST(ClipResources, ExactlyTheClipsAreCompiledInAndAllInUsEnglish) {
  std::set<std::string> expected, found;
  for (const ClipCase& c : kClips) expected.insert(Upper(c.name));
  for (const res::Resource& r : res::All()) {
    EXPECT_EQ(r.language, 1033) << r.type << "/" << r.name;
    // Compares stored names as they are, against the upper-cased table names. This also checks
    // that every stored WAVE name is upper-case and that no clip is missing or extra.
    if (r.type == "WAVE") found.insert(std::string(r.name));
  }
  EXPECT_EQ(found, expected);
}

TEST(ClipResources, TheAlertIsAShortChime) {
  // The alert is stored under SOUND, not WAVE. The lookup test checks that WAVE/Alert is not
  // found.
  const std::optional<res::Resource> r = res::Find("SOUND", "Alert");
  ASSERT_TRUE(r);
  const std::optional<Riff> riff = ParseRiff(r->bytes);
  ASSERT_TRUE(riff);
  EXPECT_EQ(riff->Layout(), kPlain);
  // The layout was just checked to be kPlain, so chunks[0] is fmt and chunks[1] is data.
  const Chunk& fmt = riff->chunks[0];
  const std::uint32_t rate = Le(r->bytes, fmt.at + 4, 4), bits = Le(r->bytes, fmt.at + 14, 2);
  EXPECT_EQ(Le(r->bytes, fmt.at, 2), 1u);
  EXPECT_EQ(Le(r->bytes, fmt.at + 2, 2), 1u);
  ASSERT_TRUE(bits == 8 || bits == 16);
  // Data bytes divided by bytes per sample and then by the rate gives seconds. This relies on the
  // single channel expected just above.
  const double seconds = static_cast<double>(riff->chunks[1].size) / (bits / 8) / rate;
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 0.4);
}

TEST(ResourceLookup, IgnoresCaseAndMatchesWholeNamesOnly) {
  const std::optional<res::Resource> r15 = res::Find("WAVE", "Rumbold15");
  ASSERT_TRUE(r15);
  for (auto [type, name] :
       {std::pair{"WAVE", "RUMBOLD15"}, {"wave", "rumbold15"}, {"Wave", "rUMBOLD15"}}) {
    SCOPED_TRACE(std::string(type) + "/" + name);
    const std::optional<res::Resource> r = res::Find(type, name);
    ASSERT_TRUE(r);
    // The same data pointer shows that every spelling resolves to the one stored resource.
    EXPECT_EQ(r->bytes.data(), r15->bytes.data());
    EXPECT_EQ(r->bytes.size(), r15->bytes.size());
  }
  const std::optional<res::Resource> fenn = res::Find("WAVE", "fenn1");
  ASSERT_TRUE(fenn);
  // The stored name is upper-case whatever case the lookup used.
  EXPECT_EQ(fenn->name, "FENN1");
  EXPECT_EQ(fenn->type, "WAVE");
  // These names must not match: prefixes, trailing spaces, a clip's name under another type, a
  // picture name used as a clip, and the SOUND alert looked up as a WAVE.
  for (auto [type, name] : {std::pair{"WAVE", "NoSuchClip"},
                            {"WAVE", "rumbold"},
                            {"WAVE", "rumbold15 "},
                            {"WAVE", ""},
                            {"BITMAP", "rumbold1"},
                            {"WAVE", "ImageRumbold"},
                            {"WAVE", "Alert"}}) {
    SCOPED_TRACE(std::string(type) + "/" + name);
    EXPECT_FALSE(res::Find(type, name).has_value());
  }
}

TEST(Catalogue, ClipsAreNumberedInOrderWithTheirHandlers) {
  const auto clips = cat::Clips();
  ASSERT_EQ(clips.size(), 45u);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    EXPECT_EQ(clips[i].number, static_cast<int>(i));
    // For example, clip 13 has handler PlaySound13. The address comparison checks that
    // ClipByNumber hands back the very entry in Clips, not a copy.
    EXPECT_EQ(clips[i].handler, "PlaySound" + std::to_string(i));
    EXPECT_EQ(&cat::ClipByNumber(static_cast<int>(i)), &clips[i]);
  }
  EXPECT_EQ(cat::ClipByNumber(13).resource, "rumbold11");
  // Clip 13's resource is also the one used for kAboutResource.
  EXPECT_EQ(cat::kAboutResource, cat::ClipByNumber(13).resource);
}

TEST(Catalogue, EveryClipResourceIsRequestedByExactlyOneClip) {
  std::map<std::string, int> requests;
  std::set<std::string_view> items;
  for (const cat::Clip& c : cat::Clips()) {
    SCOPED_TRACE(c.handler);
    EXPECT_TRUE(res::Find("WAVE", c.resource).has_value()) << c.resource;
    EXPECT_FALSE(res::EqualsNoCase(c.resource, cat::kEndResource)) << "the end clip has no number";
    // Keys are upper-cased to match the stored names that the loop below looks up.
    ++requests[Upper(c.resource)];
    EXPECT_TRUE(items.insert(c.menuItem).second) << "menu item " << c.menuItem << " twice";
  }
  for (const res::Resource& r : res::All()) {
    if (r.type != "WAVE" || res::EqualsNoCase(r.name, cat::kEndResource)) continue;
    // For a WAVE that no clip requests, operator[] inserts a zero. That fails here, and it also
    // pushes the map past the 45 entries checked next.
    EXPECT_EQ(requests[std::string(r.name)], 1) << r.name;
  }
  // There are 45 distinct requests. Together with the End clip, which has no number, this matches
  // the 46 entries of kClips.
  EXPECT_EQ(requests.size(), 45u);
  EXPECT_TRUE(res::Find("WAVE", cat::kEndResource).has_value());
}

TEST(Catalogue, EachCastMemberHasClipsNumberedOneToKAndAPicture) {
  std::map<int, std::vector<int>> numbers;
  for (const cat::Clip& c : cat::Clips()) {
    SCOPED_TRACE(c.handler);
    const cat::CastMember& who = cat::CastOf(c);
    ASSERT_TRUE(c.menuItem.starts_with(who.itemPrefix)) << c.menuItem;
    // A menu item is its cast member's prefix followed by a decimal number. from_chars must
    // consume every remaining character, so a suffix after the digits fails.
    const std::string_view digits = c.menuItem.substr(who.itemPrefix.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    ASSERT_TRUE(ec == std::errc{} && end == digits.data() + digits.size()) << c.menuItem;
    numbers[c.cast].push_back(n);
  }
  const auto cast = cat::Cast();
  ASSERT_EQ(cast.size(), 11u);
  for (std::size_t i = 0; i < cast.size(); ++i) {
    SCOPED_TRACE(std::string(cast[i].name));
    // c.cast indexes Cast(). A member with no clips gets an empty vector here, and the next
    // assertion catches it.
    std::vector<int>& got = numbers[static_cast<int>(i)];
    ASSERT_FALSE(got.empty());
    std::sort(got.begin(), got.end());
    // After sorting, a member's numbers must run 1, 2, ..., k with no gaps or duplicates.
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], static_cast<int>(k) + 1);
    EXPECT_TRUE(res::Find("BITMAP", cast[i].picture).has_value()) << cast[i].picture;
  }
}

struct PictureCase {
  const char* name;
  int width;
  int bits;
};

// Written out from the pictures as the generators in tools/ draw them.
constexpr PictureCase kPictures[] = {
    {"ImageRumbold", 100, 24}, {"ImageFenn", 88, 24},       {"ImageMarlowe", 100, 24},
    {"ImageAnsel", 77, 24},    {"ImageOrrin", 100, 24},     {"ImageOsric", 100, 24},
    {"ImageBertram", 100, 24}, {"ImageMrQuince", 100, 24},  {"ImageOfficer", 100, 24},
    {"ImageHollis", 100, 24},  {"ImageMrTuppence", 100, 8}, {"ImageEnd", 100, 24},
};

TEST(PictureResources, AreUncompressedBottomUpBitmapsOfTheirSizeAndDepth) {
  for (const PictureCase& p : kPictures) {
    SCOPED_TRACE(p.name);
    const std::optional<res::Resource> r = res::Find("BITMAP", p.name);
    ASSERT_TRUE(r);
    const Bytes b = r->bytes;
    ASSERT_GE(b.size(), 54u);
    // Only 8-bit pictures carry a colour table: 256 entries of 4 bytes each.
    const std::uint32_t palette = p.bits == 8 ? 256 : 0;
    // Rounds a row up to a multiple of 4 bytes. Width 77 at 24 bits is 231 bytes, which becomes
    // 232. Width 100 at 24 bits is exactly 300.
    const std::size_t stride = (static_cast<std::size_t>(p.width) * p.bits / 8 + 3) / 4 * 4;
    EXPECT_EQ(Id(b, 0).substr(0, 2), "BM");
    EXPECT_EQ(Le(b, 2, 4), b.size());
    // 54 is the 14-byte file header plus the 40-byte info header. For an 8-bit picture the pixels
    // start at 54 + 1024 = 1078.
    EXPECT_EQ(Le(b, 10, 4), 54 + 4 * palette) << "pixels follow the headers and colour table";
    EXPECT_EQ(Le(b, 14, 4), 40u);
    EXPECT_EQ(Le(b, 18, 4), static_cast<std::uint32_t>(p.width));
    EXPECT_EQ(Le(b, 22, 4), 100u) << "positive height: bottom-up";
    EXPECT_EQ(Le(b, 26, 2), 1u);
    EXPECT_EQ(Le(b, 28, 2), static_cast<std::uint32_t>(p.bits));
    EXPECT_EQ(Le(b, 30, 4), 0u) << "uncompressed";
    const std::uint32_t used = Le(b, 46, 4);
    // A used-colours count of 0 also means the full table for the bit depth.
    EXPECT_TRUE(used == palette || used == 0) << used;
    // For example, ImageAnsel must be 54 + 232 * 100 = 23254 bytes.
    ASSERT_EQ(b.size(), 54 + 4 * palette + stride * 100);

    // A portrait, not a flat fill: count the colours of its pixels.
    std::set<std::uint32_t> colours;
    for (std::size_t y = 0; y < 100; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const std::size_t at = 54 + 4 * palette + y * stride;
        // A 24-bit pixel's three colour bytes are read as one value. An 8-bit pixel is an index,
        // and its colour is the first three bytes of its 4-byte table entry at 54 + 4 * index.
        colours.insert(p.bits == 24
                           ? Le(b, at + 3 * static_cast<std::size_t>(x), 3)
                           : Le(b, 54 + 4 * Le(b, at + static_cast<std::size_t>(x), 1), 3));
      }
    }
    EXPECT_GT(colours.size(), 40u);
  }
}

TEST(IconResource, IsOne32By32EightBitImageWithItsMask) {
  const std::optional<res::Resource> r = res::Find("ICON", "MAINICON");
  ASSERT_TRUE(r);
  const Bytes b = r->bytes;
  // 22 bytes hold the 6-byte icon directory and its one 16-byte entry. The 2216-byte image is a
  // 40-byte header, a 1024-byte colour table, 1024 pixel bytes (32 by 32) and a 128-byte mask (32
  // rows of 4 bytes).
  ASSERT_EQ(b.size(), 22u + 2216u);
  EXPECT_EQ(Le(b, 0, 2), 0u);
  EXPECT_EQ(Le(b, 2, 2), 1u) << "an icon";
  EXPECT_EQ(Le(b, 4, 2), 1u) << "one image";
  EXPECT_EQ(Le(b, 6, 1), 32u);
  EXPECT_EQ(Le(b, 7, 1), 32u);
  // A colour count of 0 in the entry stands for 256 colours.
  EXPECT_EQ(Le(b, 8, 1), 0u) << "256 colours";
  EXPECT_EQ(Le(b, 12, 2), 8u);
  EXPECT_EQ(Le(b, 14, 4), 2216u);
  EXPECT_EQ(Le(b, 18, 4), 22u);
  const Bytes dib = b.subspan(22);
  EXPECT_EQ(Le(dib, 0, 4), 40u);
  EXPECT_EQ(Le(dib, 4, 4), 32u);
  // The height is doubled because the colour image and the 1-bit mask are stacked in one bitmap.
  EXPECT_EQ(Le(dib, 8, 4), 64u) << "the colour image and its mask";
  EXPECT_EQ(Le(dib, 12, 2), 1u);
  EXPECT_EQ(Le(dib, 14, 2), 8u);
  EXPECT_EQ(Le(dib, 16, 4), 0u);

  // Transparent pixels are black in the colour image, so the tray shows through unchanged.
  const Bytes palette = dib.subspan(40, 1024), pixels = dib.subspan(40 + 1024, 1024),
              mask = dib.subspan(40 + 2048, 128);
  // Rows are stored bottom-up; y counts from the top here.
  auto clear = [&](std::size_t x, std::size_t y) {
    // Each mask row is 4 bytes, and the bits are read most significant first. A set bit marks a
    // transparent pixel, so x = 9 reads bit 6 of the row's second byte.
    return ((Le(mask, (31 - y) * 4 + x / 8, 1) >> (7 - x % 8)) & 1) == 1;
  };
  for (std::size_t y = 0; y < 32; ++y) {
    for (std::size_t x = 0; x < 32; ++x) {
      if (clear(x, y)) {
        // The entry's first three bytes must all be zero, which means black.
        EXPECT_EQ(Le(palette, 4 * Le(pixels, (31 - y) * 32 + x, 1), 3), 0u) << x << "," << y;
      }
    }
  }
  // The emblem stands on a clear ground: corners see through, the middle of the bubble does not.
  EXPECT_TRUE(clear(0, 0) && clear(31, 0) && clear(31, 31));
  // (12, 12) is counted from the top, like the other points, and must be opaque.
  EXPECT_FALSE(clear(12, 12));
}

}  // namespace
