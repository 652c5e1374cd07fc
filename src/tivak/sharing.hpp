#pragma once

#include <cstddef>
#include <functional>

namespace tivak {

/// Where passes over a matrix run: on `threads` threads through `run`, or, without `run`, one job
/// after another on the calling thread.
struct Sharing {
  /// Fewer items for each thread are done before the threads have started.
  static constexpr std::size_t kMinItemsPerThread = 65'536;

  int threads = 1;
  /// Calls job(0) … job(count − 1), perhaps at the same time, and returns when all have returned.
  std::function<void(int count, const std::function<void(int)>& job)> run = nullptr;

  /// How many parts a pass over that many items is worth: 1 for small passes.
  [[nodiscard]] int parts_for(std::size_t items) const;

  void operator()(int count, const std::function<void(int)>& job) const {
    if (run && count > 1) return run(count, job);
    for (int index = 0; index < count; ++index) job(index);
  }

  /// Calls `body(piece, begin, end)` for the `parts_for(size)` consecutive pieces of [0, size),
  /// perhaps at the same time.
  void for_each_piece(std::size_t size,
                      const std::function<void(int, std::size_t, std::size_t)>& body) const;
};

}  // namespace tivak
