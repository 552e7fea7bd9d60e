/*
 * ReadWave checks the 12-byte RIFF/WAVE header, then walks the chunks after it, keeping the first
 * "fmt " and the first "data" chunk. It checks the format with Validate and trims the data to
 * whole frames. ParseFormat reads the fixed 16-byte PCM body, Fail builds an error result with an
 * empty wave, and Describe turns each error into the sentence that WaveResult::message returns.
 */
#include "sound/wave.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>

#include "resources/bytes.h"

namespace snd {

namespace {

constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kPcmFormatSize = 16;
constexpr std::uint16_t kFormatPcm = 1;

bool IsTag(std::span<const std::byte, 4> b, std::string_view tag) {
  return std::equal(b.begin(), b.end(), tag.begin(), tag.end(),
                    [](std::byte x, char c) { return std::to_integer<char>(x) == c; });
}

struct FormatFields {
  std::uint16_t tag;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t blockAlign;
  std::uint16_t bits;
};

FormatFields ParseFormat(std::span<const std::byte, kPcmFormatSize> b) {
  // Byte rate (offset 8) follows from the rest and is not read: a wrong one costs nothing.
  return FormatFields{res::LittleEndian(b.subspan<0, 2>()), res::LittleEndian(b.subspan<2, 2>()),
                      res::LittleEndian(b.subspan<4, 4>()), res::LittleEndian(b.subspan<12, 2>()),
                      res::LittleEndian(b.subspan<14, 2>())};
}

// The checks run in a fixed order, so a file with several faults reports only the first: a non-PCM
// tag hides a bad channel count. The rate limit keeps the later cast to int lossless.
WaveError Validate(const FormatFields& f) {
  if (f.tag != kFormatPcm) return WaveError::kNotPcm;
  if (f.channels < 1 || f.channels > 2) return WaveError::kBadChannels;
  if (f.rate == 0 || f.rate > static_cast<std::uint32_t>(INT_MAX)) return WaveError::kBadRate;
  if (f.bits != 8 && f.bits != 16) return WaveError::kBadBitsPerSample;
  // For 16-bit stereo this is 2 * 16 / 8 = 4. The earlier checks keep it at 1, 2 or 4, so the
  // frame count in ReadWave never divides by zero.
  if (f.blockAlign != f.channels * f.bits / 8) return WaveError::kBadBlockAlign;
  return WaveError::kNone;
}

WaveResult Fail(WaveError e) {
  return WaveResult{e, {}};
}

}  // namespace

const char* Describe(WaveError error) {
  switch (error) {
    case WaveError::kNone:
      return "";
    case WaveError::kTruncatedHeader:
      return "the file is shorter than a RIFF header";
    case WaveError::kNotRiff:
      return "the file does not start with RIFF";
    case WaveError::kNotWave:
      return "the RIFF file is not of form WAVE";
    case WaveError::kNoFormat:
      return "there is no \"fmt \" chunk";
    case WaveError::kTruncatedFormat:
      return "the \"fmt \" chunk is shorter than 16 bytes";
    case WaveError::kNoData:
      return "there is no \"data\" chunk";
    case WaveError::kNotPcm:
      return "the format tag is not PCM";
    case WaveError::kBadChannels:
      return "the channel count is not 1 or 2";
    case WaveError::kBadRate:
      return "the sample rate is zero or out of range";
    case WaveError::kBadBitsPerSample:
      return "the bits per sample are not 8 or 16";
    case WaveError::kBadBlockAlign:
      return "the block align does not match channels and bits per sample";
  }
  return "unknown error";
}

WaveResult ReadWave(std::span<const std::byte> file) {
  if (file.size() < kRiffHeaderSize) return Fail(WaveError::kTruncatedHeader);
  if (!IsTag(file.subspan<0, 4>(), "RIFF")) return Fail(WaveError::kNotRiff);
  if (!IsTag(file.subspan<8, 4>(), "WAVE")) return Fail(WaveError::kNotWave);
  // The RIFF size field is not used: clips exist whose size is one short, and the chunks are
  // bounded by the bytes actually given.

  std::optional<FormatFields> format;
  std::optional<std::span<const std::byte>> data;
  std::size_t pos = kRiffHeaderSize;  // invariant: pos <= file.size()
  // The walk ends once both chunks are found or fewer than 8 bytes remain for a header. Later
  // chunks with either tag are ignored by the !format and !data tests.
  while (file.size() - pos >= kChunkHeaderSize && !(format && data)) {
    const auto header = file.subspan(pos, kChunkHeaderSize).first<kChunkHeaderSize>();
    const std::uint32_t declared = res::LittleEndian(header.subspan<4, 4>());
    const std::size_t bodyAt = pos + kChunkHeaderSize;
    // A chunk is bounded by the bytes given, not by the size it claims: a cut-off clip still
    // plays what it holds.
    const std::size_t present = std::min<std::size_t>(declared, file.size() - bodyAt);
    const auto body = file.subspan(bodyAt, present);

    // A "fmt " chunk that is too short, whether by its declared size or by the bytes present,
    // fails at once rather than being skipped.
    if (IsTag(header.first<4>(), "fmt ") && !format) {
      if (declared < kPcmFormatSize || body.size() < kPcmFormatSize)
        return Fail(WaveError::kTruncatedFormat);
      format = ParseFormat(body.first<kPcmFormatSize>());
    } else if (IsTag(header.first<4>(), "data") && !data) {
      data = body;
    }

    // 64-bit sum: a declared size near 4 GiB must not wrap around on a 32-bit size_t.
    const std::uint64_t next = std::uint64_t{bodyAt} + declared + (declared & 1u);
    // Chunk bodies are padded to an even length. For example, a 9-byte chunk at pos 12 has its
    // body at 20 and the next header at 20 + 9 + 1 = 30. A next at or past the end stops the walk,
    // which keeps pos <= file.size().
    if (next >= file.size()) break;
    pos = static_cast<std::size_t>(next);
  }

  // The format is validated before the data is required, so a file with a bad format and no data
  // reports the format error.
  if (!format) return Fail(WaveError::kNoFormat);
  if (const WaveError e = Validate(*format); e != WaveError::kNone) return Fail(e);
  if (!data) return Fail(WaveError::kNoData);

  WaveResult result;
  result.wave.format = PcmFormat{format->channels, static_cast<int>(format->rate), format->bits};
  const std::size_t align = format->blockAlign;
  // For example, 1001 data bytes of 16-bit stereo give 250 frames and a 1000-byte span, and the
  // odd byte is dropped.
  result.wave.frames = data->size() / align;
  result.wave.samples = data->first(result.wave.frames * align);
  return result;
}

}  // namespace snd
