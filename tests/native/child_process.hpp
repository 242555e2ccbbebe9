// Runs rompatch in a folder, the way a shell or a script would.
#ifndef ROMPATCH_TESTS_CHILD_PROCESS_HPP_
#define ROMPATCH_TESTS_CHILD_PROCESS_HPP_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The tool the tests run: the one this build made, or the one that
// ROMPATCH_TOOL names. ROMPATCH_RUNNER, when set, holds the words of a
// command that starts it (an emulator, for a program built for another
// system), separated by spaces.
struct Tool {
  std::filesystem::path path;
  std::vector<std::string> runner;
  bool windows = false;  // a Windows program, whose lines end in CR LF
  // The program for Node, run by node or as npm installs it: Node opens
  // the null device on a closed standard descriptor before the program
  // starts, so the program cannot tell that its line went nowhere.
  bool node = false;
};

const Tool& ToolUnderTest();

// Whether the tool under test can be started under an argv[0] of the test's
// choosing: run directly, or by qemu-user, which takes one; wine and Node
// give it one of their own.
bool CanNameTool(const Tool& tool);

// `lines` as the tool under test prints them: with CR LF for "\n" on Windows.
std::string AsPrinted(const std::string& lines);

struct RunOptions {
  // The program to run; empty means the tool under test. The runner, if any,
  // starts either.
  std::filesystem::path program;
  std::vector<std::string> args;
  // The words of a command that starts all of the above, such as strace with
  // its options; its first word is looked up on PATH.
  std::vector<std::string> prefix;
  // RLIMIT_FSIZE for the child, with SIGXFSZ ignored so that a write past
  // the limit fails with EFBIG instead of killing it.
  std::optional<unsigned long> file_size_limit;
  // Drop to uid and gid 65534 before the tool starts.
  bool as_nobody = false;
  // Where standard output goes; empty means it is captured.
  std::string stdout_path;
  // An open descriptor to take for standard output in place of the above;
  // -1 means none.
  int stdout_fd = -1;
  // Standard descriptors (0, 1, 2) that the tool starts with closed, as a
  // launcher may start it; what it writes to a closed one is not captured.
  std::vector<int> closed;
  // The tool's argv[0] in place of its path, where CanNameTool says so.
  std::string argv0;
  // Called with the child's pid once it runs the tool, before it is waited for.
  std::function<void(pid_t)> while_running;
};

struct RunResult {
  int exit_status = -1;  // -1 unless the tool exited normally
  int term_signal = 0;
  std::string out;
  std::string err;
  // Set when the child failed before the tool started: which step, and errno.
  std::string setup_step;
  int setup_errno = 0;
};

// Throws std::runtime_error, in the runner's words, where the runner and not
// the tool failed: its loader aborted its exit.
RunResult RunRompatch(const std::filesystem::path& dir, const RunOptions& options = {});

#endif  // ROMPATCH_TESTS_CHILD_PROCESS_HPP_
