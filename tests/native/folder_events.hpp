// What the kernel sees happen to the files of one folder, through inotify:
// each open, read, write and close of a file there, by any process, in order.
#ifndef ROMPATCH_TESTS_FOLDER_EVENTS_HPP_
#define ROMPATCH_TESTS_FOLDER_EVENTS_HPP_

#include <filesystem>
#include <string>
#include <vector>

class FolderEvents {
 public:
  // Watches `folder` from now on; throws if the kernel refuses.
  explicit FolderEvents(const std::filesystem::path& folder);
  ~FolderEvents();
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;

  // The events queued so far, as "NAME KIND" with KIND one of open, read,
  // write, "close unwritten" and "close written"; throws on a failed read.
  std::vector<std::string> Take();

 private:
  int watcher_ = -1;
};

#endif  // ROMPATCH_TESTS_FOLDER_EVENTS_HPP_
