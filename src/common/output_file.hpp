#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "common/expected.hpp"

namespace velkin {

/// A file open for writing. Destroying it writes out what is buffered and closes it.
class OutputFile {
 public:
  /// Creates the file, or empties the one that exists.
  static Expected<OutputFile, std::error_code> create(const std::string& path);

  /// Creates the file, or continues at the end of the one that exists. Each write goes out at once
  /// and in one piece, so that several writers can share the file.
  static Expected<OutputFile, std::error_code> append(const std::string& path);

  /// These two return the error of the operating system, which converts to false on success.
  std::error_code write(std::string_view bytes);
  std::error_code flush();

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  explicit OutputFile(std::FILE* file) : file_(file) {}
  static Expected<OutputFile, std::error_code> open(const std::string& path, const char* mode);

  std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace velkin
