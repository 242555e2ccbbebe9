// What the suites ask of a run that has ended, and how they name the
// standard descriptors that a run was started without.
#ifndef ROMPATCH_TESTS_RUN_CHECKS_HPP_
#define ROMPATCH_TESTS_RUN_CHECKS_HPP_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.hpp"

// A run that ended as the tool fails: `line` on standard output, nothing on
// standard error, status 1.
inline testing::AssertionResult FailedWith(const std::string& line, const RunResult& run) {
  if (run.out == line && run.err.empty() && run.exit_status == 1) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  if (run.term_signal != 0) {
    failure << "killed by signal " << run.term_signal;
  } else {
    failure << "status " << run.exit_status;
  }
  return failure << ", standard output \"" << run.out << "\", standard error \"" << run.err
                 << "\", where status 1 and the line \"" << line << "\" alone were due";
}

// The closed descriptors as a trace names them.
inline std::string Named(const std::vector<int>& closed) {
  if (closed.empty()) return "all open";
  std::string name = "closed:";
  for (const int fd : closed) name += " " + std::to_string(fd);
  return name;
}

inline bool IsClosed(const std::vector<int>& closed, int fd) {
  return std::find(closed.begin(), closed.end(), fd) != closed.end();
}

#endif  // ROMPATCH_TESTS_RUN_CHECKS_HPP_
