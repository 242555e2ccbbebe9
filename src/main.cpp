// rompatch: copies the extension image "e8.rom" into the ROM image "n80.rom"
// at 6000h, for as many bytes as its header names, then writes the trailer at
// 7FFCh. "n80.rom" is changed in place; it is never created or truncated.
// Asked for help or its version, it answers that instead and opens no file.
#include <cstddef>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "image_layout.hpp"

namespace {

constexpr int kExitPatched = 0;
constexpr int kExitAnswered = 0;
constexpr int kExitFailed = 1;

constexpr const char* kExtensionFile = "e8.rom";
constexpr const char* kTargetFile = "n80.rom";

constexpr const char* kCannotOpenExtension = "Cannot open e8.rom\n";
constexpr const char* kCannotReadExtension = "Cannot read e8.rom\n";
constexpr const char* kInvalidLength = "Invalid length in e8.rom\n";
constexpr const char* kCannotOpenTarget = "Cannot open n80.rom\n";
constexpr const char* kCannotWriteTarget = "Cannot write to n80.rom\n";

constexpr const char* kVersion = "rompatch " ROMPATCH_VERSION "\n";
constexpr const char* kUsage =
    "usage: rompatch [-h | --help | \"-?\" | \"/?\" | --version]\n"
    "\n"
    "Run with no arguments in the folder that holds e8.rom and n80.rom, rompatch\n"
    "copies as many bytes of e8.rom as its header names to offset 6000h of\n"
    "n80.rom and writes a four-byte trailer at 7FFCh. n80.rom is changed in\n"
    "place, with no backup: keep a copy of it first, and never copy over it:\n"
    "  [ -e n80.rom.orig ] || cp n80.rom n80.rom.orig\n"
    "  if not exist n80.rom.orig copy n80.rom n80.rom.orig    (Windows, cmd)\n"
    "It prints one line, and exits 0 when the patch is done and 1 when it is not.\n"
    "\n"
    "  -h, --help, \"-?\", \"/?\"   print this text, open no file, exit 0\n"
    "  --version                print the version, open no file, exit 0\n"
    "\n"
    "One of these words anywhere among the arguments is answered, the first one\n"
    "if there are more; any other argument is ignored, and the patch is made.\n"
    "The quotes keep a shell from taking ? for a wildcard.\n";

// The words that ask for a text in place of a patch, and the text of each.
struct Request {
  const char* word;
  const char* text;
};
constexpr Request kRequests[] = {
    {"-h", kUsage}, {"--help", kUsage}, {"-?", kUsage}, {"/?", kUsage}, {"--version", kVersion},
};

// The text that the first argument to ask for one asks for, or nullptr.
const char* RequestedText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const Request& request : kRequests) {
      if (std::strcmp(argv[i], request.word) == 0) {
        return request.text;
      }
    }
  }
  return nullptr;
}

// A file opened takes the lowest free descriptor, so an image opened while
// the caller left 0, 1 or 2 closed would become standard output or input,
// and the line printed later would land in the image. The null device
// stands in for each of them first; `output_closed` tells whether it stands
// in for standard output, whose line then reaches no one. Windows' C
// runtime keeps its three slots taken whatever the caller gave it.
bool TakeStandardDescriptors(bool& output_closed) {
#ifndef _WIN32
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) {
      continue;
    }
    if (fd == STDOUT_FILENO) {
      output_closed = true;
    }
    // The lowest free descriptor is `fd`, as the lower ones are taken.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      return false;
    }
  }
#else
  output_closed = false;
#endif
  return true;
}

// Whether an open file keeps what is written to it at the offsets given: a
// regular file, or a block device that holds an image. A character device
// or a socket would take the patch and keep none of it.
bool KeepsAnImage(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status {};
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status {};
  return fstat(fileno(file), &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
#endif
}

// A status stands only once its line has left standard output: a run whose
// report went nowhere has not told its caller that it succeeded. The flush
// comes first, on its own: Windows' fclose drops the error of its flush.
int Finish(int status, bool output_closed) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0 || output_closed) {
    return kExitFailed;
  }
  return status;
}

// Written as a block that stays in the stream's buffer until Finish flushes
// it: Windows' fputs writes at once and drops the error of that write.
int Answer(const char* text, bool output_closed) {
  const std::size_t size = std::strlen(text);
  if (std::fwrite(text, 1, size, stdout) != size) {
    return kExitFailed;
  }
  return Finish(kExitAnswered, output_closed);
}

// A failure's status is 1 whether or not its line gets out; standard output
// is flushed as the process exits.
int Fail(const char* message) {
  (void)std::fputs(message, stdout);
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  bool output_closed = false;
  if (!TakeStandardDescriptors(output_closed)) {
    return kExitFailed;  // nothing opened, and no safe place for a line
  }
  const char* requested = RequestedText(argc, argv);
  if (requested != nullptr) {
    return Answer(requested, output_closed);
  }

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
  if (std::setvbuf(target, nullptr, _IONBF, 0) != 0 || !KeepsAnImage(target)) {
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
  return Finish(kExitPatched, output_closed);
}
