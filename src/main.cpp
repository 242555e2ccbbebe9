// rompatch: copies the extension image "e8.rom" into the ROM image "n80.rom"
// at 6000h, for as many bytes as its header names, then writes the trailer at
// 7FFCh. "n80.rom" is changed in place; it is never created or truncated.
#include <cstddef>
#include <cstdio>

#include "image_layout.hpp"

namespace {

constexpr int kExitPatched = 0;
constexpr int kExitFailed = 1;

constexpr const char* kExtensionFile = "e8.rom";
constexpr const char* kTargetFile = "n80.rom";

constexpr const char* kCannotOpenExtension = "Cannot open e8.rom\n";
constexpr const char* kCannotReadExtension = "Cannot read e8.rom\n";
constexpr const char* kInvalidLength = "Invalid length in e8.rom\n";
constexpr const char* kCannotOpenTarget = "Cannot open n80.rom\n";
constexpr const char* kCannotWriteTarget = "Cannot write to n80.rom\n";

// A status stands only once its line has left standard output: a run whose
// report went nowhere has not told its caller that it succeeded.
int Finish(int status) {
  if (std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
    return kExitFailed;
  }
  return status;
}

// A failure's status is 1 whether or not its line gets out; standard output
// is flushed as the process exits.
int Fail(const char* message) {
  (void)std::fputs(message, stdout);
  return kExitFailed;
}

}  // namespace

int main() {
  rompatch::Image image{};

  std::FILE* extension = std::fopen(kExtensionFile, "rb");
  if (extension == nullptr) {
    return Fail(kCannotOpenExtension);
  }
  // Read straight into the image: no stream buffer to size and fill first.
  if (std::setvbuf(extension, nullptr, _IONBF, 0) != 0) {
    return Fail(kCannotOpenExtension);
  }
  const std::size_t got = std::fread(image.data(), 1, image.size(), extension);
  // A short file is no error; a read that stopped on an error is.
  if (got == 0 || std::ferror(extension) != 0) {
    return Fail(kCannotReadExtension);
  }
  (void)std::fclose(extension);  // opened for reading only: the bytes read stand

  const int field = rompatch::LengthField(image);
  if (!rompatch::IsUsableLength(field)) {
    return Fail(kInvalidLength);
  }
  const auto length = static_cast<std::size_t>(field);

  std::FILE* target = std::fopen(kTargetFile, "r+b");
  if (target == nullptr) {
    return Fail(kCannotOpenTarget);
  }
  // Unbuffered, so that nothing is read back from the target and a write
  // that falls short shows at the write itself rather than at the close.
  if (std::setvbuf(target, nullptr, _IONBF, 0) != 0) {
    return Fail(kCannotOpenTarget);
  }
  if (std::fseek(target, rompatch::kLoadOffset, SEEK_SET) != 0 ||
      std::fwrite(image.data(), 1, length, target) != length) {
    return Fail(kCannotWriteTarget);
  }
  if (std::fseek(target, rompatch::kTrailerOffset, SEEK_SET) != 0 ||
      std::fwrite(rompatch::kTrailer.data(), 1, rompatch::kTrailer.size(), target) != rompatch::kTrailer.size()) {
    return Fail(kCannotWriteTarget);
  }
  if (std::fclose(target) != 0) {
    return Fail(kCannotWriteTarget);
  }

  std::printf("Patched on N80.ROM(6000H-%04lX) completed.\n", static_cast<unsigned long>(rompatch::EndOffset(length)));
  return Finish(kExitPatched);
}
