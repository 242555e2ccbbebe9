// Made-up byte images for the tests, and the image a patch run should leave.
// The numbers here are written out on purpose rather than taken from the
// tool's own header, so that a wrong constant there shows up as a failure.
#ifndef ROMPATCH_TESTS_ROM_IMAGES_HPP_
#define ROMPATCH_TESTS_ROM_IMAGES_HPP_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <sstream>

#include <gtest/gtest.h>

#include "scratch_dir.hpp"

inline constexpr std::size_t kLoad = 0x6000;
inline constexpr std::size_t kTrailerAt = 0x7FFC;
inline constexpr std::size_t kAreaEnd = 0x8000;
inline const Bytes kTrailerBytes = {0xC3, 0x07, 0x60, 0x55};

// An extension image of `size` bytes in a recognisable pattern (no zero byte
// outside the header), its length field set to `field` where the file is
// long enough to hold it.
inline Bytes Extension(std::size_t size, std::uint16_t field) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
  if (size > 5) bytes[5] = static_cast<unsigned char>(field & 0xFF);
  if (size > 6) bytes[6] = static_cast<unsigned char>(field >> 8);
  return bytes;
}

// A target image of `size` bytes in a pattern of its own, so that any byte
// the run touches by mistake shows.
inline Bytes Target(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(0xFF - i % 253);
  return bytes;
}

// `target` after the first `copied` bytes of the zero-filled 8 KiB image made
// from `extension` have gone to 6000h and the first `trailer` bytes of the
// trailer to 7FFCh; the file grows to cover what was written.
inline Bytes Written(Bytes target, const Bytes& extension, std::size_t copied, std::size_t trailer) {
  Bytes image(0x2000, 0);
  std::copy_n(extension.begin(), std::min(extension.size(), image.size()), image.begin());
  if (copied > 0 && target.size() < kLoad + copied) target.resize(kLoad + copied, 0);
  std::copy_n(image.begin(), copied, target.begin() + std::ptrdiff_t{kLoad});
  if (trailer > 0 && target.size() < kTrailerAt + trailer) target.resize(kTrailerAt + trailer, 0);
  std::copy_n(kTrailerBytes.begin(), trailer, target.begin() + std::ptrdiff_t{kTrailerAt});
  return target;
}

// `target` after a complete patch with `length` bytes.
inline Bytes Patched(const Bytes& target, const Bytes& extension, std::size_t length) {
  return Written(target, extension, length, kTrailerBytes.size());
}

// Compares two images and names the first offset where they part, rather
// than printing tens of kilobytes.
inline testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
  const auto parted = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (parted.first == expected.end() && parted.second == actual.end()) {
    return testing::AssertionSuccess();
  }
  // Built apart: an AssertionResult drops std::hex between insertions.
  std::ostringstream text;
  text << std::hex << std::uppercase << "expected " << expected.size() << "h bytes, got " << actual.size()
       << "h; first difference at " << parted.first - expected.begin() << "h";
  if (parted.first != expected.end() && parted.second != actual.end()) {
    text << ": expected " << int{*parted.first} << "h, got " << int{*parted.second} << "h";
  }
  return testing::AssertionFailure() << text.str();
}

#endif  // ROMPATCH_TESTS_ROM_IMAGES_HPP_
