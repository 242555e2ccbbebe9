// Faults of the system around the tool: each must end in a failure line and
// status 1, never in the completion line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "folder_events.hpp"
#include "rom_images.hpp"
#include "run_checks.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kCannotWrite = "Cannot write to n80.rom\n";

// The program `name` as PATH finds it, or an empty path.
fs::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path program = fs::path(folder.empty() ? "." : folder) / name;
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  return {};
}

// The faults are played by a POSIX kernel, under a tool built for it.
class PatchFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    if (ToolUnderTest().windows) GTEST_SKIP() << "faults of a POSIX system, for a POSIX build of the tool";
  }
  ScratchDir dir_;
};

// Standard descriptors as a caller may leave them: all open, or 1 closed
// alone, which the first file opened would take, or all three closed.
const std::vector<std::vector<int>> kClosings = {{}, {1}, {0, 1, 2}};

// Targets that keep no image: devices that take or refuse bytes without
// holding them, a pipe, which has no offsets, and a socket. Each stands in
// place of n80.rom, and no byte may be written to any of them.
struct UnfitTarget {
  const char* name;
  // Makes n80.rom; returns a descriptor that reads what reaches it, or -1.
  std::function<int(const fs::path&)> make;
  // Whether n80.rom is still what `make` made.
  std::function<bool(const fs::path&)> stays;
};

UnfitTarget DeviceTarget(const char* name, const char* device) {
  return {name,
          [device](const fs::path& n80) {
            fs::create_symlink(device, n80);
            return -1;
          },
          [device](const fs::path& n80) { return fs::read_symlink(n80) == device; }};
}

// A socket bound at `path`, or -1.
int BoundSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (fd < 0 || name.size() >= sizeof address.sun_path) return -1;
  std::copy(name.begin(), name.end(), address.sun_path);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(PatchFaultTest, TargetThatKeepsNoImageIsNotOpened) {
  const UnfitTarget targets[] = {
      DeviceTarget("NullDevice", "/dev/null"),
      DeviceTarget("ZeroDevice", "/dev/zero"),
      DeviceTarget("FullDevice", "/dev/full"),
      {"Fifo",
       [](const fs::path& n80) {
         if (mkfifo(n80.c_str(), 0644) != 0) return -1;
         return open(n80.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       },
       [](const fs::path& n80) { return fs::is_fifo(n80); }},
  };
  for (const UnfitTarget& c : targets) {
    for (const std::vector<int>& closed : kClosings) {
      for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{0x0123}}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << Named(closed) << ", length " << std::hex << length);
        const Bytes extension = Extension(0x2000, length);
        dir_.Write("e8.rom", extension);
        fs::remove(dir_ / "n80.rom");
        const int reader = c.make(dir_ / "n80.rom");
        ASSERT_TRUE(reader >= 0 || fs::is_symlink(dir_ / "n80.rom")) << std::strerror(errno);
        RunOptions options;
        options.closed = closed;

        const RunResult run = RunRompatch(dir_.path(), options);

        if (reader >= 0) {
          int pending = -1;
          EXPECT_EQ(0, ioctl(reader, FIONREAD, &pending)) << std::strerror(errno);
          close(reader);
          EXPECT_EQ(0, pending) << "bytes written into the pipe";
        }
        EXPECT_TRUE(FailedWith(IsClosed(closed, 1) ? "" : "Cannot open n80.rom\n", run));
        EXPECT_TRUE(c.stays(dir_ / "n80.rom"));
        EXPECT_EQ(Names({"e8.rom", "n80.rom"}), dir_.Entries());
        EXPECT_TRUE(SameBytes(extension, dir_.Read("e8.rom")));
      }
    }
  }
}

TEST_F(PatchFaultTest, SocketTargetIsNotOpened) {
  dir_.Write("e8.rom", Extension(0x2000, 0x0123));
  const int socket = BoundSocket(dir_ / "n80.rom");
  ASSERT_LE(0, socket) << std::strerror(errno);

  const RunResult run = RunRompatch(dir_.path());
  close(socket);

  EXPECT_TRUE(FailedWith("Cannot open n80.rom\n", run));
  EXPECT_TRUE(fs::is_socket(dir_ / "n80.rom"));
}

// A block device holds an image as a file does, and is patched as one:
// here a loop device over a file of 8000h bytes, which only root can make.
TEST_F(PatchFaultTest, BlockDeviceTargetIsPatched) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a loop device";
  const fs::path losetup = FindOnPath("losetup");
  if (losetup.empty()) GTEST_SKIP() << "no losetup (Debian: mount) to make a loop device with";
  const Bytes extension = Extension(0x2000, 0x0123);
  const Bytes target = Target(0x8000);
  dir_.Write("e8.rom", extension);
  dir_.Write("backing.img", target);
  const std::string command = losetup.string() + " --find --show " + (dir_ / "backing.img").string() + " 2>&1";
  std::FILE* made = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, made) << std::strerror(errno);
  std::array<char, 256> said{};
  const std::string device = std::fgets(said.data(), said.size(), made) != nullptr ? said.data() : "";
  const int made_status = pclose(made);
  const fs::path loop = device.substr(0, device.find('\n'));
  if (made_status != 0 || !fs::is_block_file(loop)) GTEST_SKIP() << "no loop device here: " << device;
  fs::create_symlink(loop, dir_ / "n80.rom");

  const RunResult run = RunRompatch(dir_.path());
  const Bytes after = dir_.Read("n80.rom");

  EXPECT_EQ(0, std::system((losetup.string() + " --detach " + loop.string()).c_str()));
  EXPECT_EQ("Patched on N80.ROM(6000H-6123) completed.\n", run.out);
  EXPECT_EQ(0, run.exit_status);
  EXPECT_TRUE(SameBytes(Patched(target, extension, 0x0123), after));
}

struct FileSizeCase {
  const char* name;
  std::size_t target_size;
  unsigned long limit;  // no file offset at or past it can be written
  std::uint16_t length;
  std::size_t copied;   // bytes of the copy that reach the file
  std::size_t trailer;  // bytes of the trailer that reach the file
};

// A full disk or quota, played by a file-size limit: whatever reached the
// file stays there, with no rollback, and the run says it failed.
constexpr FileSizeCase kFileSizeCases[] = {
    {"LimitBelowLoadOffset", 0x8000, 0x6000, 0x0123, 0, 0},
    {"LimitCutsCopy", 0x8000, 0x6040, 0x0123, 0x40, 0},
    {"LimitCutsFullCopy", 0x8000, 0x7FFE, 0x2000, 0x1FFE, 0},
    {"LimitCutsTrailer", 0x8000, 0x7FFE, 0x0123, 0x0123, 2},
    {"LimitRefusesTrailer", 0x8000, 0x7FFC, 0, 0, 0},
    {"ShortTargetGrowsToLimit", 0x100, 0x6040, 0x0123, 0x40, 0},
    {"ShortTargetLimitBelowLoadOffset", 0x100, 0x5000, 0x0123, 0, 0},
};

TEST_F(PatchFaultTest, FileSizeLimit) {
  for (const FileSizeCase& c : kFileSizeCases) {
    SCOPED_TRACE(c.name);
    const Bytes extension = Extension(0x2000, c.length);
    const Bytes target = Target(c.target_size);
    dir_.Write("e8.rom", extension);
    dir_.Write("n80.rom", target);
    RunOptions options;
    options.file_size_limit = c.limit;

    const RunResult run = RunRompatch(dir_.path(), options);

    EXPECT_TRUE(FailedWith(kCannotWrite, run));
    EXPECT_TRUE(SameBytes(Written(target, extension, c.copied, c.trailer), dir_.Read("n80.rom")));
  }
}

TEST_F(PatchFaultTest, ReadOnlyTargetIsNotChanged) {
  const Bytes extension = Extension(0x2000, 0x0123);
  const Bytes target = Target(0x8000);
  dir_.Write("e8.rom", extension);
  dir_.Write("n80.rom", target);
  const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto reachable = readable | fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(dir_.path(), reachable);
  fs::permissions(dir_ / "e8.rom", readable);
  fs::permissions(dir_ / "n80.rom", readable);
  RunOptions options;
  // Root writes whatever the mode bits say, so as root the tool runs as
  // nobody, from a copy that nobody can reach wherever the build lies.
  const ScratchDir bin;
  if (geteuid() == 0) {
    options.as_nobody = true;
    options.program = bin / "rompatch";
    fs::copy_file(ToolUnderTest().path, options.program);
    fs::permissions(bin.path(), reachable);
    fs::permissions(options.program, reachable);
  }

  const RunResult run = RunRompatch(dir_.path(), options);

  if (run.setup_errno == EACCES || run.setup_errno == EPERM) {
    GTEST_SKIP() << "cannot run the tool as uid 65534 (" << run.setup_step << ": " << std::strerror(run.setup_errno)
                 << ")";
  }
  ASSERT_EQ("", run.setup_step) << std::strerror(run.setup_errno);
  EXPECT_TRUE(FailedWith("Cannot open n80.rom\n", run));
  EXPECT_TRUE(SameBytes(target, dir_.Read("n80.rom")));
  EXPECT_EQ(Names({"e8.rom", "n80.rom"}), dir_.Entries());
}

// Whether `pid` sits in a read of a descriptor that leads to `file`.
bool BlockedReading(pid_t pid, const std::string& file) {
  std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd_text;
  if (!(syscall_file >> number >> fd_text) || number != SYS_read) return false;
  const long fd = std::strtol(fd_text.c_str(), nullptr, 0);
  std::error_code error;
  const fs::path link = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
  return !error && link == file;
}

// A read that stops on an error after some bytes is not a short file. The
// image comes from a terminal that hangs up while the tool waits for more.
TEST_F(PatchFaultTest, ReadErrorIsNotAShortFile) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  const std::string terminal = ptsname(master);
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_LE(0, slave) << std::strerror(errno);
  termios raw{};
  ASSERT_EQ(0, tcgetattr(slave, &raw));
  cfmakeraw(&raw);
  ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &raw));
  // A header with a usable length: read as a short file, it would be patched.
  const Bytes header = Extension(0x10, 0x10);
  ASSERT_EQ(static_cast<ssize_t>(header.size()), write(master, header.data(), header.size()));
  fs::create_symlink(terminal, dir_ / "e8.rom");
  const Bytes target = Target(0x8000);
  dir_.Write("n80.rom", target);

  bool seen_waiting = false;
  RunOptions options;
  options.while_running = [&](pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(seen_waiting = BlockedReading(pid, terminal)) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(master);
  };

  const RunResult run = RunRompatch(dir_.path(), options);
  close(slave);

  if (!seen_waiting) GTEST_SKIP() << "could not see the tool wait on the terminal (/proc/PID/syscall)";
  EXPECT_TRUE(FailedWith("Cannot read e8.rom\n", run));
  EXPECT_TRUE(SameBytes(target, dir_.Read("n80.rom")));
}

// The report is part of the result: a completion line that cannot be written
// leaves a caller who reads standard output with nothing, so the status says
// failure. (A failure's status is 1 whatever becomes of its line.)
TEST_F(PatchFaultTest, LostReportLineIsFailure) {
  const Bytes extension = Extension(0x2000, 0x0123);
  const Bytes target = Target(0x8000);
  dir_.Write("e8.rom", extension);
  dir_.Write("n80.rom", target);
  RunOptions options;
  options.stdout_path = "/dev/full";

  const RunResult patched = RunRompatch(dir_.path(), options);

  EXPECT_EQ("", patched.err);
  EXPECT_EQ(1, patched.exit_status);
  // The patch itself was done before the report.
  EXPECT_TRUE(SameBytes(Patched(target, extension, 0x0123), dir_.Read("n80.rom")));
}

// So is an answer to a request for help or the version.
TEST_F(PatchFaultTest, LostAnswerIsFailure) {
  for (const char* word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    RunOptions options;
    options.args = {word};
    options.stdout_path = "/dev/full";

    const RunResult run = RunRompatch(dir_.path(), options);

    EXPECT_EQ("", run.err);
    EXPECT_EQ(1, run.exit_status);
  }
}

// A terminal that has hung up: its master side is gone, so that a write to
// the descriptor returned fails at once, with no buffer to flush later.
// -1 where the system gives no pseudo-terminal.
int HungUpTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return -1;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  close(master);
  return slave;
}

// The same where the line's own write fails, as on a terminal that hung up:
// the stream is line-buffered there, so the failure is seen at the write,
// with nothing left for the close to flush.
TEST_F(PatchFaultTest, ReportLineRefusedAtItsWriteIsFailure) {
  const int terminal = HungUpTerminal();
  if (terminal < 0) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  const Bytes extension = Extension(0x2000, 0x0123);
  const Bytes target = Target(0x8000);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool patches;
  } cases[] = {{"Patch", {}, true}, {"Help", {"--help"}, false}, {"Version", {"--version"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("e8.rom", extension);
    dir_.Write("n80.rom", target);
    RunOptions options;
    options.args = c.args;
    options.stdout_fd = terminal;

    const RunResult run = RunRompatch(dir_.path(), options);

    EXPECT_EQ("", run.err);
    EXPECT_EQ(1, run.exit_status);
    EXPECT_TRUE(SameBytes(c.patches ? Patched(target, extension, 0x0123) : target, dir_.Read("n80.rom")));
  }
  close(terminal);
}

struct InjectedFault {
  const char* name;
  const char* file;  // the image whose calls fail
  const char* call;  // the system call that fails with EIO
  int nth;           // which of the calls of that kind on that file fails
  std::size_t extension_size;
  std::uint16_t length;
  const char* line;
  std::size_t copied;   // bytes of the copy that reach the target
  std::size_t trailer;  // bytes of the trailer that reach the target
};

// Calls on one file that the kernel refuses, played by strace. A failed seek
// that went unnoticed would put the next write at the wrong offset; a close
// that fails is a write error reported late, as NFS or a quota reports it.
constexpr InjectedFault kInjectedFaults[] = {
    {"SeekToLoadOffsetFails", "n80.rom", "lseek", 1, 0x2000, 0x0123, "Cannot write to n80.rom\n", 0, 0},
    {"SeekToTrailerFails", "n80.rom", "lseek", 2, 0x2000, 0x0123, "Cannot write to n80.rom\n", 0x0123, 0},
    {"CopyWriteFails", "n80.rom", "write", 1, 0x2000, 0x0123, "Cannot write to n80.rom\n", 0, 0},
    {"TrailerWriteFails", "n80.rom", "write", 2, 0x2000, 0x0123, "Cannot write to n80.rom\n", 0x0123, 0},
    {"CloseOfTargetFails", "n80.rom", "close", 1, 0x2000, 0x0123, "Cannot write to n80.rom\n", 0x0123, 4},
    {"ReadOfExtensionFailsAfterData", "e8.rom", "read", 2, 0x100, 0x0010, "Cannot read e8.rom\n", 0, 0},
    // The first read gives all but the last byte of the image; the one after it fails.
    {"ReadOfExtensionFailsAtItsLastByte", "e8.rom", "read", 2, 0x1FFF, 0x0010, "Cannot read e8.rom\n", 0, 0},
};

TEST_F(PatchFaultTest, InjectedSystemCallFaults) {
  const fs::path strace = FindOnPath("strace");
  // A missing strace fails the test: these faults are part of the suite.
  ASSERT_FALSE(strace.empty()) << "strace is needed (Debian: strace): it plays these faults, and PATH has none";
  if (!ToolUnderTest().runner.empty()) GTEST_SKIP() << "strace must fail the tool's own calls, not a runner's";
  RunOptions probe;
  probe.prefix = {strace.string(), "-qq", "-o", "/dev/null"};
  probe.program = "/bin/true";
  const RunResult traced = RunRompatch(dir_.path(), probe);
  if (traced.exit_status != 0) GTEST_SKIP() << "strace cannot trace here: " << traced.err;

  // A sanitizer build's leak checker cannot run under a tracer.
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string leak_check_off =
      "ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") + ":detect_leaks=0";

  // With standard output closed too, where an image opened on descriptor 1
  // would take the failure's line.
  for (const std::vector<int>& closed : kClosings) {
    for (const InjectedFault& c : kInjectedFaults) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << Named(closed));
      const Bytes extension = Extension(c.extension_size, c.length);
      const Bytes target = Target(0x10000);
      dir_.Write("e8.rom", extension);
      dir_.Write("n80.rom", target);
      const std::string call = c.call;
      RunOptions options;
      options.closed = closed;
      options.prefix = {strace.string(),
                        "-qq",
                        "-o",
                        "/dev/null",
                        "-E",
                        leak_check_off,
                        "-P",
                        fs::canonical(dir_ / c.file).string(),
                        "-e",
                        "trace=" + call,
                        "-e",
                        "inject=" + call + ":error=EIO:when=" + std::to_string(c.nth)};

      const RunResult run = RunRompatch(dir_.path(), options);

      EXPECT_TRUE(FailedWith(IsClosed(closed, 1) ? "" : c.line, run));
      // Exact bytes: nothing outside 6000h-7FFFh, and only what was written within.
      EXPECT_TRUE(SameBytes(Written(target, extension, c.copied, c.trailer), dir_.Read("n80.rom")));
      EXPECT_TRUE(SameBytes(extension, dir_.Read("e8.rom")));
    }
  }
}

// What the kernel saw happen to each file over a successful run, in order.
TEST_F(PatchFaultTest, FileAccessOrder) {
  dir_.Write("e8.rom", Extension(0x2000, 0x0123));
  dir_.Write("n80.rom", Target(0x8000));
  FolderEvents events(dir_.path());

  const RunResult run = RunRompatch(dir_.path());

  // The events are queued as they happen, so all of them are there now.
  const std::vector<std::string> seen = events.Take();

  std::ostringstream table;
  for (const std::string& event : seen) table << "\n  " << event;
  SCOPED_TRACE("events seen:" + table.str());
  const auto count = [&seen](const char* event) { return std::count(seen.begin(), seen.end(), event); };
  const auto position = [&seen](const char* event) {
    return std::find(seen.begin(), seen.end(), event) - seen.begin();
  };
  ASSERT_EQ(0, run.exit_status) << run.out;
  // The watch saw the run at all.
  ASSERT_LT(0, count("e8.rom read"));
  ASSERT_LT(0, count("n80.rom write"));
  // The target is written, never read; the extension image is read, never written.
  EXPECT_EQ(0, count("n80.rom read"));
  EXPECT_EQ(0, count("e8.rom write"));
  // One file open at a time: the extension image is closed before the target opens.
  ASSERT_LT(0, count("e8.rom close unwritten"));
  ASSERT_LT(0, count("n80.rom open"));
  EXPECT_LT(position("e8.rom close unwritten"), position("n80.rom open"));
}

}  // namespace
