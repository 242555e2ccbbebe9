// Where the extension image lands in the target image, and how long a copy is.
#ifndef ROMPATCH_IMAGE_LAYOUT_HPP_
#define ROMPATCH_IMAGE_LAYOUT_HPP_

#include <array>
#include <cstddef>

namespace rompatch {

// The extension image is read into a zero-filled buffer of this size; a
// longer file is cut here, a shorter one leaves zeros behind its end.
inline constexpr std::size_t kImageSize = 0x2000;
using Image = std::array<unsigned char, kImageSize>;

// The copy length is stored in the image header: bytes 5 (low) and 6 (high),
// a signed 16-bit little-endian count that includes the header itself.
inline constexpr std::size_t kLengthLow = 5;
inline constexpr std::size_t kLengthHigh = 6;

// Offsets in the target file, which equal addresses in the ROM.
inline constexpr long kLoadOffset = 0x6000;
inline constexpr long kTrailerOffset = 0x7FFC;

// An absolute jump to the first byte after the header, then a marker byte.
inline constexpr std::array<unsigned char, 4> kTrailer = {0xC3, 0x07, 0x60, 0x55};

// The length field as stored, negative values included.
constexpr int LengthField(const Image& image) {
  const int raw = image[kLengthLow] | image[kLengthHigh] << 8;
  return raw < 0x8000 ? raw : raw - 0x10000;
}

// Only a count that stays within the buffer may be copied.
constexpr bool IsUsableLength(int length) {
  return length >= 0 && static_cast<std::size_t>(length) <= kImageSize;
}

// One past the last copied byte.
constexpr long EndOffset(std::size_t length) {
  return kLoadOffset + static_cast<long>(length);
}

static_assert(kLengthHigh < kImageSize, "the length field lies inside the buffer");
static_assert(kTrailerOffset + static_cast<long>(kTrailer.size()) == EndOffset(kImageSize),
              "the trailer takes the last bytes that a full copy covers");
static_assert((kTrailer[1] | kTrailer[2] << 8) == kLoadOffset + static_cast<long>(kLengthHigh) + 1,
              "the trailer jumps to the first byte after the header");
static_assert(EndOffset(kImageSize) <= 0x10000, "the whole area is addressable in 16 bits");

}  // namespace rompatch

#endif  // ROMPATCH_IMAGE_LAYOUT_HPP_
