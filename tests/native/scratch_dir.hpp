// A fresh folder per test, removed with everything in it when the test ends.
#ifndef ROMPATCH_TESTS_SCRATCH_DIR_HPP_
#define ROMPATCH_TESTS_SCRATCH_DIR_HPP_

#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  void Write(const std::string& name, const Bytes& bytes) const;
  Bytes Read(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

#endif  // ROMPATCH_TESTS_SCRATCH_DIR_HPP_
