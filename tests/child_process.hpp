// Runs the built rompatch in a folder, the way a shell or a script would.
#ifndef ROMPATCH_TESTS_CHILD_PROCESS_HPP_
#define ROMPATCH_TESTS_CHILD_PROCESS_HPP_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunOptions {
  // The program to run; empty means the tool as built.
  std::filesystem::path program;
  std::vector<std::string> args;
  // RLIMIT_FSIZE for the child, with SIGXFSZ ignored so that a write past
  // the limit fails with EFBIG instead of killing it.
  std::optional<unsigned long> file_size_limit;
  // Drop to uid and gid 65534 before the tool starts.
  bool as_nobody = false;
  // Where standard output goes; empty means it is captured.
  std::string stdout_path;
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

const char* RompatchPath();
RunResult RunRompatch(const std::filesystem::path& dir, const RunOptions& options = {});

#endif  // ROMPATCH_TESTS_CHILD_PROCESS_HPP_
