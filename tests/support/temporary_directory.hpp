#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/error.hpp"

namespace velkin::test {

/// A new, empty directory, which is removed with all that it holds.
class TemporaryDirectory {
 public:
  TemporaryDirectory() : path_(std::filesystem::temp_directory_path() / "velkin-XXXXXX") {
    require(mkdtemp(path_.data()) != nullptr, "cannot create {}", path_);
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

  /// The bytes of a file below the directory; none if it does not exist.
  [[nodiscard]] std::string read(const std::string& relative_path) const {
    std::ostringstream bytes;
    bytes << std::ifstream(path_ + '/' + relative_path, std::ios::binary).rdbuf();
    return bytes.str();
  }

 private:
  std::string path_;
};

}  // namespace velkin::test
