/*
 * Wraps a C stream so that failures come back as error codes and the stream is closed with its
 * owner. Both factories go through `open`, and `append` also turns buffering off.
 */
#include "common/output_file.hpp"

#include <cerrno>

namespace velkin {
namespace {

// Must be called right after the failure, since another library call may change `errno`.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

// The "e" of the modes keeps the file from being inherited by programs that the process starts.
Expected<OutputFile, std::error_code> OutputFile::create(const std::string& path) {
  return open(path, "we");
}

Expected<OutputFile, std::error_code> OutputFile::append(const std::string& path) {
  auto file = open(path, "ae");
  // The C standard wants this before any other operation on the stream.
  if (file) std::setvbuf(file->file_.get(), nullptr, _IONBF, 0);
  return file;
}

Expected<OutputFile, std::error_code> OutputFile::open(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) return Unexpected{last_error()};
  return OutputFile(file);
}

std::error_code OutputFile::write(std::string_view bytes) {
  if (bytes.empty()) return {};
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
  // On a buffered stream success may mean only that the bytes were buffered; a full disk can then
  // surface at `flush`.
  return written == bytes.size() ? std::error_code{} : last_error();
}

std::error_code OutputFile::flush() {
  return std::fflush(file_.get()) == 0 ? std::error_code{} : last_error();
}

}  // namespace velkin
