// Little-endian reads from byte spans, shared by the readers of the formats the resources come in
// (the DIB pictures, the RIFF WAVE clips): one family of readers, bounded by the span they get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace res {

// The unsigned type of an N-byte field: uint8_t, uint16_t, or uint32_t for 3 or 4 bytes.
template <std::size_t N>
using LittleEndianType =
    std::conditional_t<N == 1, std::uint8_t,
                       std::conditional_t<N == 2, std::uint16_t, std::uint32_t>>;

// The number the bytes hold, least significant byte first. The extent is part of the span's type,
// so a read past its end does not compile.
template <std::size_t N>
requires(N >= 1 &&
         N <= 4) constexpr LittleEndianType<N> LittleEndian(std::span<const std::byte, N> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = N; i-- > 0;) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[i]);
  return static_cast<LittleEndianType<N>>(value);
}

// The N-byte number at offset `at`, or nullopt when the bytes end before it. For fields found
// through the file's own offsets and sizes, which a damaged file can point anywhere: the read is
// bounded by the bytes given, never by what the file claims.
template <std::size_t N>
std::optional<LittleEndianType<N>> LittleEndianAt(std::span<const std::byte> bytes,
                                                  std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < N) return std::nullopt;
  return LittleEndian(bytes.subspan(at).first<N>());
}

}  // namespace res
