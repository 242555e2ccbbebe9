/*
 * Checks the length decoding, its bounds test and the end offset against tables of worked values.
 */
#include "image_layout.hpp"

#include <gtest/gtest.h>

namespace {

struct LengthCase {
  unsigned char low;   // byte 5
  unsigned char high;  // byte 6
  int value;
  bool usable;
};

// 2000h fills the buffer and is the last usable count; 2001h is refused. Bytes 00,80 give 8000h,
// less 10000h is -8000h.
constexpr LengthCase kLengthCases[] = {
    {0x00, 0x00, 0, true},       {0x23, 0x01, 0x0123, true},  {0xFC, 0x1F, 0x1FFC, true},   {0x00, 0x20, 0x2000, true},
    {0x01, 0x20, 0x2001, false}, {0xFF, 0x7F, 0x7FFF, false}, {0x00, 0x80, -0x8000, false}, {0xFF, 0xFF, -1, false},
};

TEST(LengthFieldTest, ReadsSignedLittleEndianFromBytesFiveAndSix) {
  for (const LengthCase& c : kLengthCases) {
    // As int, the bytes print as hex numbers rather than characters.
    SCOPED_TRACE(testing::Message() << std::hex << "bytes 5,6 = " << int{c.low} << "," << int{c.high});
    // The neighbouring bytes are set to show that only bytes 5 and 6 count.
    rompatch::Image image{};
    image[4] = 0xAA;
    image[5] = c.low;
    image[6] = c.high;
    image[7] = 0xBB;
    EXPECT_EQ(c.value, rompatch::LengthField(image));
    EXPECT_EQ(c.usable, rompatch::IsUsableLength(rompatch::LengthField(image)));
  }
}

TEST(LayoutTest, EndOffsetIsOnePastTheLastCopiedByte) {
  struct {
    std::size_t length;
    // Length 0 ends at the load offset itself; a full copy ends at 8000h.
    long end;
  } const cases[] = {{0, 0x6000}, {1, 0x6001}, {0x0123, 0x6123}, {0x1000, 0x7000}, {0x2000, 0x8000}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.end, rompatch::EndOffset(c.length)) << "length " << c.length;
  }
}

}  // namespace
