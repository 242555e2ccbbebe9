/*
 * Makes a uniquely named folder under the system's temporary directory, writes and reads whole
 * files in it by name, and deletes the tree on destruction.
 */
#include "scratch_dir.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rompatch-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer; pattern
  // then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // With an error_code, a failed removal does not throw, which would terminate the program from a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a failure at that point still reaches the check below.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + (path_ / name).string());
  }
}

Bytes ScratchDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + (path_ / name).string());
  }
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    throw std::runtime_error("cannot read " + (path_ / name).string());
  }
  return bytes;
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}
