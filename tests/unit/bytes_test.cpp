// The little-endian readers that the DIB and WAVE readers share.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>

#include "resources/bytes.h"

namespace {

constexpr std::byte kBytes[] = {std::byte{0x01}, std::byte{0x02}, std::byte{0x03}, std::byte{0x04},
                                std::byte{0xFE}};

TEST(LittleEndian, ReadsTheLeastSignificantByteFirstInTheFieldsType) {
  const std::span<const std::byte> b(kBytes);
  EXPECT_EQ(res::LittleEndian(b.first<4>()), 0x04030201u);
  static_assert(std::is_same_v<decltype(res::LittleEndian(b.first<2>())), std::uint16_t>);
  EXPECT_EQ(res::LittleEndian(b.subspan<3, 2>()), 0xFE04u);
  EXPECT_EQ(res::LittleEndianAt<3>(b, 2), 0xFE0403u);
  EXPECT_EQ(res::LittleEndianAt<1>(b, 4), 0xFEu);
}

TEST(LittleEndian, AReadThatTheBytesDoNotHoldIsNoneWhateverTheOffset) {
  const std::span<const std::byte> b(kBytes);
  EXPECT_EQ(res::LittleEndianAt<2>(b, 4), std::nullopt);  // one byte left
  EXPECT_EQ(res::LittleEndianAt<1>(b, 5), std::nullopt);
  EXPECT_EQ(res::LittleEndianAt<4>(b, 2), std::nullopt);
  // Offsets from a damaged file: no sum may wrap around into the bytes.
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(res::LittleEndianAt<4>(b, kHuge), std::nullopt);
  EXPECT_EQ(res::LittleEndianAt<4>(b, kHuge - 1), std::nullopt);
  EXPECT_EQ(res::LittleEndianAt<1>({}, 0), std::nullopt);
}

}  // namespace
