/*
 * Turns the kernel's inotify records for one folder into readable strings. One table supplies both
 * the mask the constructor watches with and the words Take reports. Events queue on the descriptor
 * from construction on, and each Take drains them.
 */
#include "folder_events.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

constexpr std::array<std::pair<std::uint32_t, const char*>, 5> kKinds = {{{IN_OPEN, "open"},
                                                                          {IN_ACCESS, "read"},
                                                                          {IN_MODIFY, "write"},
                                                                          {IN_CLOSE_NOWRITE, "close unwritten"},
                                                                          {IN_CLOSE_WRITE, "close written"}}};

[[noreturn]] void Throw(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

FolderEvents::FolderEvents(const std::filesystem::path& folder) : watcher_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (watcher_ < 0) Throw("inotify_init1");
  std::uint32_t mask = 0;
  for (const auto& kind : kKinds) mask |= kind.first;
  if (inotify_add_watch(watcher_, folder.c_str(), mask) < 0) {
    // Throw reads errno, which close may overwrite. The close is done here because no destructor
    // runs for an object whose constructor throws.
    const int error = errno;
    close(watcher_);
    errno = error;
    Throw("inotify_add_watch " + folder.string());
  }
}

FolderEvents::~FolderEvents() {
  close(watcher_);
}

std::vector<std::string> FolderEvents::Take() {
  std::vector<std::string> seen;
  alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
  ssize_t got = 0;
  // On the non-blocking descriptor a drained queue makes read fail with EAGAIN, the normal way out
  // of this loop.
  while ((got = read(watcher_, buffer.data(), buffer.size())) > 0) {
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      // The name is padded with NULs, so it is cut at the first one; an event on the folder itself
      // has no name.
      const std::string name = event.len > 0 ? std::string(buffer.data() + at + sizeof event) : "";
      for (const auto& kind : kKinds) {
        if ((event.mask & kind.first) != 0) seen.push_back(name + " " + kind.second);
      }
      // Records vary in size: len counts the padding too.
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  if (got < 0 && errno != EAGAIN) Throw("read inotify events");
  return seen;
}
