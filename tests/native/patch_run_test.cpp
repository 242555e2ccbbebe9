// End to end: the tool under test in a scratch folder with images the tests
// make. These cases hold on every system the tool is built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "folder_events.hpp"
#include "rom_images.hpp"
#include "run_checks.hpp"
#include "scratch_dir.hpp"

namespace {

using Names = std::vector<std::string>;
const Names kBothFiles = {"e8.rom", "n80.rom"};

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& case_info) {
  return case_info.param.name;
}

// The completion line for an end offset given as it is printed.
std::string Completed(const std::string& end) {
  return "Patched on N80.ROM(6000H-" + end + ") completed.\n";
}

// Standard descriptors that a launcher may leave closed. With 1 or 2 closed
// alone, an image opened on it would take whatever the run writes there.
const std::vector<std::vector<int>> kClosings = {{1}, {2}};
const std::vector<int> kAllClosed = {0, 1, 2};

// The status of a run whose line reached no one: 1, but where Node stands
// the null device in for the closed descriptor before the program starts.
int StatusWithOutputClosed(int status) {
  return ToolUnderTest().node ? status : 1;
}

// `bytes` with `patch` written over them from `at` on.
Bytes Overwritten(Bytes bytes, std::size_t at, const Bytes& patch) {
  std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

struct SuccessCase {
  std::string name;
  Bytes extension;
  Bytes target;
  std::size_t length;
  std::string line;
  std::vector<std::string> args;
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<SuccessCase> SuccessCases() {
  const Bytes rom = Target(0x8000);
  // Bytes that a text-mode stream would turn into line ends or take for the end of the file.
  const Bytes text_controls = Overwritten(Extension(0x2000, 0x0100), 0x10, {0x0D, 0x0A, 0x1A, 0x0A, 0x0D});
  return {
      {"ThreeByteFileCopiesNothing", Extension(3, 0), rom, 0, Completed("6000"), {}},
      {"FiveByteFileCopiesNothing", Extension(5, 0), rom, 0, Completed("6000"), {}},
      {"SixByteFileTakesByteFiveAsLength", Extension(6, 0x10), rom, 0x10, Completed("6010"), {}},
      {"LengthZero", Extension(0x2000, 0), rom, 0, Completed("6000"), {}},
      {"Length0123", Extension(0x2000, 0x0123), rom, 0x0123, Completed("6123"), {}},
      {"Length1000", Extension(0x2000, 0x1000), rom, 0x1000, Completed("7000"), {}},
      {"Length1FFC", Extension(0x2000, 0x1FFC), rom, 0x1FFC, Completed("7FFC"), {}},
      {"Length1FFE", Extension(0x2000, 0x1FFE), rom, 0x1FFE, Completed("7FFE"), {}},
      {"Length2000", Extension(0x2000, 0x2000), rom, 0x2000, Completed("8000"), {}},
      {"TextControlBytesAreCopiedAsTheyAre", text_controls, rom, 0x0100, Completed("6100"), {}},
      {"FileShorterThanLengthIsZeroFilled", Extension(0x100, 0x0800), rom, 0x0800, Completed("6800"), {}},
      {"FileLongerThanImageIsCut", Extension(0x3000, 0x2000), rom, 0x2000, Completed("8000"), {}},
      {"EmptyTargetGrows", Extension(0x2000, 0x0123), Target(0), 0x0123, Completed("6123"), {}},
      {"TargetShorterThanLoadOffsetGrows", Extension(0x2000, 0x0123), Target(0x100), 0x0123, Completed("6123"), {}},
      {"TargetEndingInsideCopyGrows", Extension(0x2000, 0x1000), Target(0x6800), 0x1000, Completed("7000"), {}},
      {"TargetLongerThanAreaKeepsItsTail", Extension(0x2000, 0x2000), Target(0x10000), 0x2000, Completed("8000"), {}},
      // Words close to those that ask for help or the version are no such request.
      {"OtherArgumentsAreIgnored",
       Extension(0x2000, 0x0123),
       rom,
       0x0123,
       Completed("6123"),
       {"-o", "x.rom", "--", "-H", "-hh", "--help=x", "?", "/h", "-version", "--versions", ""}},
  };
}

class PatchSuccessTest : public testing::TestWithParam<SuccessCase> {
 protected:
  ScratchDir dir_;
};

TEST_P(PatchSuccessTest, PatchesTargetInPlace) {
  const SuccessCase& c = GetParam();
  dir_.Write("e8.rom", c.extension);
  dir_.Write("n80.rom", c.target);
  RunOptions options;
  options.args = c.args;

  const RunResult run = RunRompatch(dir_.path(), options);

  EXPECT_EQ(AsPrinted(c.line), run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(0, run.exit_status);
  EXPECT_TRUE(SameBytes(Patched(c.target, c.extension, c.length), dir_.Read("n80.rom")));
  EXPECT_TRUE(SameBytes(c.extension, dir_.Read("e8.rom")));
  EXPECT_EQ(kBothFiles, dir_.Entries());
}

// Started with standard descriptors closed: the image takes the patch and
// nothing else, and the line goes nowhere, so the status says failure.
void ExpectPatchesOnlyTheImage(const SuccessCase& c, const std::vector<int>& closed) {
  SCOPED_TRACE(testing::Message() << c.name << ", " << Named(closed));
  const ScratchDir dir;
  dir.Write("e8.rom", c.extension);
  dir.Write("n80.rom", c.target);
  RunOptions options;
  options.args = c.args;
  options.closed = closed;

  const RunResult run = RunRompatch(dir.path(), options);

  EXPECT_EQ(IsClosed(closed, 1) ? "" : AsPrinted(c.line), run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(IsClosed(closed, 1) ? StatusWithOutputClosed(0) : 0, run.exit_status);
  EXPECT_TRUE(SameBytes(Patched(c.target, c.extension, c.length), dir.Read("n80.rom")));
  EXPECT_TRUE(SameBytes(c.extension, dir.Read("e8.rom")));
  EXPECT_EQ(kBothFiles, dir.Entries());
}

TEST_P(PatchSuccessTest, PatchesOnlyTheImageWithDescriptorsClosed) {
  for (const std::vector<int>& closed : kClosings) ExpectPatchesOnlyTheImage(GetParam(), closed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchSuccessTest, testing::ValuesIn(SuccessCases()), CaseName<SuccessCase>);

// The cases below spell out the bytes by hand, apart from the model above.
class PatchRunTest : public testing::Test {
 protected:
  RunResult Patch(const Bytes& extension, const Bytes& target) {
    dir_.Write("e8.rom", extension);
    dir_.Write("n80.rom", target);
    return RunRompatch(dir_.path());
  }
  ScratchDir dir_;
};

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// A stretch of the target after the run: the bytes from `at` on.
struct Region {
  std::size_t at;
  Bytes bytes;
};

TEST_F(PatchRunTest, LaysOutTheArea) {
  const Bytes trailer = {0xC3, 0x07, 0x60, 0x55};
  Bytes full = Extension(0x2000, 0x2000);
  std::fill(full.end() - 4, full.end(), 0x11);  // the trailer must win over these
  const Bytes half = Extension(0x2000, 0x1000);
  const Bytes tiny = Extension(0x10, 0x10);
  const Bytes rom(0x8000, 0xEE);
  const Bytes stub(0x100, 0xEE);
  const struct {
    const char* name;
    Bytes extension;
    Bytes target;
    std::string line;
    std::vector<Region> after;  // together they cover the whole file
  } cases[] = {
      {"FullImageEndsInTrailer",
       full,
       rom,
       Completed("8000"),
       {{0, Bytes(0x6000, 0xEE)}, {0x6000, Slice(full, 0, 0x1FFC)}, {0x7FFC, trailer}}},
      {"ShortCopyLeavesTheRestAlone",
       half,
       rom,
       Completed("7000"),
       {{0, Bytes(0x6000, 0xEE)}, {0x6000, Slice(half, 0, 0x1000)}, {0x7000, Bytes(0x0FFC, 0xEE)}, {0x7FFC, trailer}}},
      {"ShortTargetGrowsWithZeroGap",
       tiny,
       stub,
       Completed("6010"),
       {{0, stub}, {0x100, Bytes(0x5F00, 0)}, {0x6000, tiny}, {0x6010, Bytes(0x1FEC, 0)}, {0x7FFC, trailer}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Patch(c.extension, c.target);

    EXPECT_EQ(AsPrinted(c.line), run.out);
    EXPECT_EQ(0, run.exit_status);
    const Bytes after = dir_.Read("n80.rom");
    ASSERT_EQ(0x8000u, after.size());
    std::size_t covered = 0;
    for (const Region& region : c.after) {
      ASSERT_EQ(covered, region.at) << "regions leave a gap";
      covered += region.bytes.size();
      ASSERT_LE(covered, after.size());
      EXPECT_TRUE(SameBytes(region.bytes, Slice(after, region.at, covered))) << "at " << std::hex << region.at;
    }
    EXPECT_EQ(after.size(), covered);
  }
}

// A write that stops part way, played by a file-size limit as a full disk
// or quota would stop it: what reached the image stays there, and nothing
// else reaches it, the failure's line least of all, whichever standard
// descriptors the tool was started without.
TEST_F(PatchRunTest, FailedWriteLeavesOnlyWhatReachedTheImage) {
  const struct {
    const char* name;
    unsigned long limit;  // no file offset at or past it can be written
    std::size_t copied;   // bytes of the copy that reach the file
    std::size_t trailer;  // bytes of the trailer that reach the file
  } cases[] = {
      {"LimitBelowLoadOffset", 0x6000, 0, 0},
      {"LimitCutsCopy", 0x6040, 0x40, 0},
      {"LimitCutsTrailer", 0x7FFE, 0x0123, 2},
  };
  const Bytes extension = Extension(0x2000, 0x0123);
  const Bytes target = Target(0x8000);
  std::vector<std::vector<int>> closings = kClosings;
  closings.insert(closings.begin(), std::vector<int>{});
  // Left out under wine, as AllStandardDescriptorsClosed says.
  if (!ToolUnderTest().windows) closings.push_back(kAllClosed);
  for (const auto& c : cases) {
    for (const std::vector<int>& closed : closings) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << Named(closed));
      dir_.Write("e8.rom", extension);
      dir_.Write("n80.rom", target);
      RunOptions options;
      options.file_size_limit = c.limit;
      options.closed = closed;

      const RunResult run = RunRompatch(dir_.path(), options);

      EXPECT_TRUE(FailedWith(IsClosed(closed, 1) ? "" : AsPrinted("Cannot write to n80.rom\n"), run));
      EXPECT_TRUE(SameBytes(Written(target, extension, c.copied, c.trailer), dir_.Read("n80.rom")));
      EXPECT_EQ(kBothFiles, dir_.Entries());
    }
  }
}

// The program's own name is no argument, whatever it is.
TEST_F(PatchRunTest, ProgramNameIsNoRequest) {
  if (!CanNameTool(ToolUnderTest())) GTEST_SKIP() << "wine and Node start the tool under an argv[0] of their own";
  const Bytes extension = Extension(0x2000, 0x0123);
  const Bytes target = Target(0x8000);
  for (const char* name : {"--help", "-h", "-?", "/?", "--version"}) {
    SCOPED_TRACE(name);
    dir_.Write("e8.rom", extension);
    dir_.Write("n80.rom", target);
    RunOptions options;
    options.argv0 = name;

    const RunResult run = RunRompatch(dir_.path(), options);

    EXPECT_EQ(AsPrinted(Completed("6123")), run.out);
    EXPECT_EQ(0, run.exit_status);
    EXPECT_TRUE(SameBytes(Patched(target, extension, 0x0123), dir_.Read("n80.rom")));
  }
}

TEST_F(PatchRunTest, ApplyingTwiceEqualsApplyingOnce) {
  for (const std::size_t length : {0x0123u, 0x2000u}) {
    SCOPED_TRACE(testing::Message() << "length " << std::hex << length);
    const RunResult first = Patch(Extension(0x2000, static_cast<std::uint16_t>(length)), Target(0x8000));
    const Bytes once = dir_.Read("n80.rom");
    const RunResult second = RunRompatch(dir_.path());

    EXPECT_EQ(0, first.exit_status);
    EXPECT_EQ(0, second.exit_status);
    EXPECT_EQ(first.out, second.out);
    EXPECT_TRUE(SameBytes(once, dir_.Read("n80.rom")));
  }
}

// Every regular file in the folder with its bytes, and every other name.
std::map<std::string, Bytes> Snapshot(const ScratchDir& dir) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : dir.Entries()) {
    files[name] = std::filesystem::is_regular_file(dir / name) ? dir.Read(name) : Bytes{};
  }
  return files;
}

// The names made, changed or removed between two snapshots.
Names ChangedNames(const std::map<std::string, Bytes>& before, const std::map<std::string, Bytes>& after) {
  Names changed;
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != bytes) changed.push_back(name);
  }
  for (const auto& [name, bytes] : before) {
    if (after.count(name) == 0) changed.push_back(name);
  }
  return changed;
}

struct FailureCase {
  std::string name;
  std::function<void(const ScratchDir&)> lay_out;
  std::string line;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

void CreateFolder(const ScratchDir& dir, const std::string& name) {
  std::filesystem::create_directory(dir / name);
}

std::vector<FailureCase> FailureCases() {
  // "e8.rom" as given, beside an ordinary target.
  const auto with_extension = [](const Bytes& extension) {
    return [extension](const ScratchDir& dir) {
      dir.Write("e8.rom", extension);
      dir.Write("n80.rom", Target(0x8000));
    };
  };
  return {
      {"NoFiles", [](const ScratchDir&) {}, "Cannot open e8.rom\n"},
      {"NoExtension", [](const ScratchDir& dir) { dir.Write("n80.rom", Target(0x8000)); }, "Cannot open e8.rom\n"},
      {"EmptyExtension", with_extension({}), "Cannot read e8.rom\n"},
      // A POSIX system opens a folder and fails the read; Windows fails the open.
      {"ExtensionIsAFolder",
       [](const ScratchDir& dir) {
         CreateFolder(dir, "e8.rom");
         dir.Write("n80.rom", Target(0x8000));
       },
       ToolUnderTest().windows ? "Cannot open e8.rom\n" : "Cannot read e8.rom\n"},
      {"NoTarget", [](const ScratchDir& dir) { dir.Write("e8.rom", Extension(0x2000, 0x0123)); },
       "Cannot open n80.rom\n"},
      {"NoTargetLengthZero", [](const ScratchDir& dir) { dir.Write("e8.rom", Extension(3, 0)); },
       "Cannot open n80.rom\n"},
      {"TargetIsAFolder",
       [](const ScratchDir& dir) {
         dir.Write("e8.rom", Extension(0x2000, 0x0123));
         CreateFolder(dir, "n80.rom");
       },
       "Cannot open n80.rom\n"},
      {"Length2001", with_extension(Extension(0x2000, 0x2001)), "Invalid length in e8.rom\n"},
      {"Length7FFF", with_extension(Extension(0x2000, 0x7FFF)), "Invalid length in e8.rom\n"},
      {"Length8000", with_extension(Extension(0x2000, 0x8000)), "Invalid length in e8.rom\n"},
      {"LengthFFFF", with_extension(Extension(0x2000, 0xFFFF)), "Invalid length in e8.rom\n"},
      {"ShortFileWithLength2001", with_extension(Extension(7, 0x2001)), "Invalid length in e8.rom\n"},
      // The length is judged before the target is opened.
      {"InvalidLengthAndNoTarget", [](const ScratchDir& dir) { dir.Write("e8.rom", Extension(0x2000, 0xFFFF)); },
       "Invalid length in e8.rom\n"},
  };
}

class PatchFailureTest : public testing::TestWithParam<FailureCase> {
 protected:
  ScratchDir dir_;
};

TEST_P(PatchFailureTest, ReportsAndChangesNothing) {
  const FailureCase& c = GetParam();
  c.lay_out(dir_);
  const auto before = Snapshot(dir_);

  const RunResult run = RunRompatch(dir_.path());

  EXPECT_TRUE(FailedWith(AsPrinted(c.line), run));
  EXPECT_EQ(Names(), ChangedNames(before, Snapshot(dir_))) << "names made, changed or removed in the folder";
}

void ExpectChangesNothing(const FailureCase& c, const std::vector<int>& closed) {
  SCOPED_TRACE(testing::Message() << c.name << ", " << Named(closed));
  const ScratchDir dir;
  c.lay_out(dir);
  const auto before = Snapshot(dir);
  RunOptions options;
  options.closed = closed;

  const RunResult run = RunRompatch(dir.path(), options);

  EXPECT_TRUE(FailedWith(IsClosed(closed, 1) ? "" : AsPrinted(c.line), run));
  EXPECT_EQ(Names(), ChangedNames(before, Snapshot(dir))) << "names made, changed or removed in the folder";
}

TEST_P(PatchFailureTest, ChangesNothingWithDescriptorsClosed) {
  for (const std::vector<int>& closed : kClosings) ExpectChangesNothing(GetParam(), closed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchFailureTest, testing::ValuesIn(FailureCases()), CaseName<FailureCase>);

// A request for help or the version is answered in place of a patch, in a
// folder where the tool would otherwise patch.
struct RequestCase {
  std::string name;
  std::vector<std::string> args;
  bool version;  // the version line, or else the usage text
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<RequestCase> kRequestCases = {
    {"ShortHelp", {"-h"}, false},
    {"LongHelp", {"--help"}, false},
    {"DashQuestionMark", {"-?"}, false},
    {"SlashQuestionMark", {"/?"}, false},
    {"Version", {"--version"}, true},
    {"HelpAfterOtherArguments", {"-o", "x.rom", "--help"}, false},
    // "--" ends no list of options here: a help word after it still asks.
    {"HelpAfterDoubleDash", {"--", "--help"}, false},
    {"VersionAfterDoubleDash", {"--", "--version"}, true},
    {"FirstRequestDecides", {"--version", "-h"}, true},
    {"FirstRequestDecidesHelp", {"/?", "--version"}, false},
};

class RequestTest : public testing::TestWithParam<RequestCase> {
 protected:
  RunResult Ask(const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    return RunRompatch(dir_.path(), options);
  }
  ScratchDir dir_;
};

TEST_P(RequestTest, AnswersAndOpensNoFile) {
  const RequestCase& c = GetParam();
  dir_.Write("e8.rom", Extension(0x2000, 0x0123));
  dir_.Write("n80.rom", Target(0x8000));
  // A name that "-?" matches as a wildcard: a runtime that expanded it would
  // hand the tool "-z", which asks for nothing, and the tool would patch.
  dir_.Write("-z", {});
  const auto before = Snapshot(dir_);
  FolderEvents events(dir_.path());

  const RunResult run = Ask(c.args);

  const std::vector<std::string> seen = events.Take();
  EXPECT_EQ("", run.err);
  EXPECT_EQ(0, run.exit_status);
  if (c.version) {
    EXPECT_EQ(AsPrinted("rompatch " ROMPATCH_VERSION "\n"), run.out);
  } else {
    const std::string usage = Ask({"--help"}).out;
    EXPECT_EQ(usage, run.out) << "every help word gives the same text";
    EXPECT_EQ(0u, run.out.rfind("usage: rompatch", 0)) << run.out;
    for (const char* word : {"-h,", "--help", "-?", "/?", "--version"}) {
      EXPECT_NE(std::string::npos, run.out.find(word)) << "the usage text names " << word;
    }
  }
  EXPECT_EQ(Names(), ChangedNames(before, Snapshot(dir_))) << "names made, changed or removed in the folder";
  for (const std::string& event : seen) {
    EXPECT_EQ(std::string::npos, event.find(".rom")) << "a file was used: " << event;
  }
}

// An answer that reaches no one is no answer: the status says so.
TEST_P(RequestTest, AnswerToClosedOutputIsFailure) {
  const RequestCase& c = GetParam();
  dir_.Write("e8.rom", Extension(0x2000, 0x0123));
  dir_.Write("n80.rom", Target(0x8000));
  const auto before = Snapshot(dir_);
  RunOptions options;
  options.args = c.args;
  options.closed = {1};

  const RunResult run = RunRompatch(dir_.path(), options);

  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(StatusWithOutputClosed(0), run.exit_status);
  EXPECT_EQ(Names(), ChangedNames(before, Snapshot(dir_))) << "names made, changed or removed in the folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestTest, testing::ValuesIn(kRequestCases), CaseName<RequestCase>);

// Standard input, output and error all closed: no image may take any of
// them, whatever the run does.
TEST(AllStandardDescriptorsClosed, TablesHold) {
  if (ToolUnderTest().windows) {
    GTEST_SKIP() << "wine started with 0, 1 and 2 all closed takes them for its own pipes, and a line that a program "
                    "prints then ends wine with status 0 whatever the program returned";
  }
  for (const SuccessCase& c : SuccessCases()) ExpectPatchesOnlyTheImage(c, kAllClosed);
  for (const FailureCase& c : FailureCases()) ExpectChangesNothing(c, kAllClosed);
}

}  // namespace
