#include "child_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

// A hung tool is killed rather than left to hang the suite.
constexpr unsigned kChildAlarmSeconds = 30;
constexpr uid_t kNobody = 65534;

enum SetupStep : int { kStdin, kStdout, kStderr, kChdir, kRlimit, kSignal, kSetgroups, kSetgid, kSetuid, kExec };
constexpr std::array<const char*, 10> kStepNames = {"stdin",  "stdout",    "stderr", "chdir",  "setrlimit",
                                                    "signal", "setgroups", "setgid", "setuid", "exec"};

[[noreturn]] void Throw(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    text.append(chunk.data(), got);
  }
  return text;
}

// Only async-signal-safe calls from here on: the child reports a failed step
// through the pipe, which closes on a successful exec.
[[noreturn]] void RunChild(const std::string& dir, const RunOptions& options, int in, int out, int err, int report,
                           const char* path, char* const* argv, bool find_on_path) {
  auto fail = [report](SetupStep step) {
    const std::array<int, 2> message = {step, errno};
    (void)!write(report, message.data(), sizeof message);
    _exit(127);
  };
  if (dup2(in, STDIN_FILENO) < 0) fail(kStdin);
  if (dup2(out, STDOUT_FILENO) < 0) fail(kStdout);
  if (dup2(err, STDERR_FILENO) < 0) fail(kStderr);
  for (const int fd : options.closed) {
    // The report pipe stays open, on a descriptor above the three.
    if (close(fd) != 0) fail(fd == STDIN_FILENO ? kStdin : fd == STDOUT_FILENO ? kStdout : kStderr);
  }
  if (chdir(dir.c_str()) != 0) fail(kChdir);
  if (options.file_size_limit) {
    const rlimit limit = {*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail(kRlimit);
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) fail(kSignal);
  }
  if (options.as_nobody) {
    if (setgroups(0, nullptr) != 0) fail(kSetgroups);
    if (setgid(kNobody) != 0) fail(kSetgid);
    if (setuid(kNobody) != 0) fail(kSetuid);
  }
  alarm(kChildAlarmSeconds);
  // Only a prefix or a runner is looked up on PATH: execvp would also hand a
  // tool that is no program of this system to the shell.
  if (find_on_path) {
    execvp(path, argv);
  } else {
    execv(path, argv);
  }
  fail(kExec);
  _exit(127);
}

// Windows programs, whatever their names, start with the bytes "MZ".
bool IsWindowsProgram(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::array<char, 2> magic{};
  return file.read(magic.data(), magic.size()) && magic[0] == 'M' && magic[1] == 'Z';
}

// rompatch.js under a runner named node, or a script whose first line
// starts node, as npm installs the command.
bool IsNodeProgram(const Tool& tool) {
  if (!tool.runner.empty()) return std::filesystem::path(tool.runner.front()).filename() == "node";
  std::ifstream file(tool.path, std::ios::binary);
  std::string first_line;
  return std::getline(file, first_line) && first_line.rfind("#!", 0) == 0 &&
         first_line.find("node") != std::string::npos;
}

Tool FindTool() {
  Tool tool;
  const char* named = std::getenv("ROMPATCH_TOOL");
  // Absolute, since the child changes folder before it starts the tool.
  tool.path = std::filesystem::absolute(named != nullptr && *named != '\0' ? named : ROMPATCH_BINARY);
  const char* runner = std::getenv("ROMPATCH_RUNNER");
  std::istringstream words(runner != nullptr ? runner : "");
  for (std::string word; words >> word;) tool.runner.push_back(word);
  tool.windows = IsWindowsProgram(tool.path);
  tool.node = IsNodeProgram(tool);
  return tool;
}

bool IsQemu(const Tool& tool) {
  return !tool.runner.empty() && std::filesystem::path(tool.runner.front()).filename().string().rfind("qemu-", 0) == 0;
}

// What glibc's loader says as it aborts a process's exit, and then the
// process ends with status 127. Under a runner (wine's loader process, or
// qemu) that is the runner failing in its own C library, after the tool
// ran: the tool's status is lost, and the failure is the runner's, not the
// tool's. Empty where the run ended otherwise.
std::string RunnerFailure(const Tool& tool, const std::filesystem::path& program, const RunResult& result) {
  static const std::string kLoaderWords = "Inconsistency detected by ld.so";
  const std::size_t at = result.err.find(kLoaderWords);
  if (tool.runner.empty() || result.exit_status != 127 || at == std::string::npos) return "";
  const std::size_t end = result.err.find('\n', at);
  const std::string words = result.err.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return std::filesystem::path(tool.runner.front()).filename().string() + " itself failed as it exited, after " +
         program.filename().string() + " ran, with status 127 and its loader's words \"" + words +
         "\": the tool's own status is lost. The tool printed \"" + result.out + "\"";
}

}  // namespace

const Tool& ToolUnderTest() {
  static const Tool tool = FindTool();
  return tool;
}

std::string AsPrinted(const std::string& lines) {
  if (!ToolUnderTest().windows) return lines;
  std::string printed;
  for (const char c : lines) {
    if (c == '\n') printed += '\r';
    printed += c;
  }
  return printed;
}

bool CanNameTool(const Tool& tool) {
  return !tool.node && (tool.runner.empty() || IsQemu(tool));
}

RunResult RunRompatch(const std::filesystem::path& dir, const RunOptions& options) {
  const Tool& tool = ToolUnderTest();
  if (!options.argv0.empty() && (!options.prefix.empty() || !CanNameTool(tool))) {
    throw std::logic_error("this runner or prefix starts the tool under an argv[0] of its own");
  }
  std::vector<std::string> words = options.prefix;
  words.insert(words.end(), tool.runner.begin(), tool.runner.end());
  // qemu-user gives the program the argv[0] it is told.
  const bool named_by_runner = !options.argv0.empty() && !tool.runner.empty();
  if (named_by_runner) words.insert(words.end(), {"-0", options.argv0});
  words.push_back(options.program.empty() ? tool.path.string() : options.program.string());
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The program started is the first word, whatever argv[0] then says.
  const std::string path = words.front();
  std::string argv0 = options.argv0;
  if (!argv0.empty() && !named_by_runner) argv[0] = argv0.data();
  const bool find_on_path = !options.prefix.empty() || !tool.runner.empty();

  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0) Throw("open /dev/null");
  std::FILE* out_file = std::tmpfile();
  std::FILE* err_file = std::tmpfile();
  if (out_file == nullptr || err_file == nullptr) Throw("tmpfile");
  int out = fileno(out_file);
  if (options.stdout_fd >= 0) {
    out = options.stdout_fd;
  } else if (!options.stdout_path.empty()) {
    out = open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) Throw("open " + options.stdout_path);
  }
  std::array<int, 2> report{};
  if (pipe2(report.data(), O_CLOEXEC) != 0) Throw("pipe2");

  const std::string dir_name = dir.string();
  const pid_t pid = fork();
  if (pid < 0) Throw("fork");
  if (pid == 0) {
    RunChild(dir_name, options, in, out, fileno(err_file), report[1], path.c_str(), argv.data(), find_on_path);
  }
  close(report[1]);
  close(in);
  if (out != fileno(out_file) && out != options.stdout_fd) close(out);

  RunResult result;
  std::array<int, 2> message{};
  const ssize_t got = read(report[0], message.data(), sizeof message);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof message)) {
    result.setup_step = kStepNames.at(static_cast<std::size_t>(message[0]));
    result.setup_errno = message[1];
  } else if (options.while_running) {
    options.while_running(pid);
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Throw("waitpid");
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  result.out = ReadAll(out_file);
  result.err = ReadAll(err_file);
  std::fclose(out_file);
  std::fclose(err_file);
  // Such a run fails its case, in the runner's words, and is not run again.
  const std::string runner_failure = RunnerFailure(tool, options.program.empty() ? tool.path : options.program, result);
  if (!runner_failure.empty()) throw std::runtime_error(runner_failure);
  return result;
}
