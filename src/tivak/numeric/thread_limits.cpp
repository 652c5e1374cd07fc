#include "tivak/numeric/thread_limits.hpp"

#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tivak {
namespace {

/// A stack, and what the C library maps in order to give a thread an aligned heap of its own.
constexpr std::size_t kAddressSpacePerThread = std::size_t{8 + 128} << 20;

bool has_address_space_for(int count) {
  const std::size_t size = count * kAddressSpacePerThread;
  void* const memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return false;
  munmap(memory, size);
  return true;
}

bool threads_start_together(int count) {
  std::mutex gate;
  std::vector<std::jthread> threads;
  const std::lock_guard closed(gate);  // Opens before the threads are joined.
  try {
    while (std::ssize(threads) < count) {
      threads.emplace_back([&gate] { const std::lock_guard passing(gate); });
    }
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace

bool can_start_threads(int count) {
  // Workers outlive their pool and serve the next one, so a number is tried only once.
  static std::atomic<int> most_started = 0;
  if (!has_address_space_for(count)) return false;
  if (count <= most_started) return true;
  if (!threads_start_together(count)) return false;
  most_started = count;
  return true;
}

}  // namespace tivak
