#include "tivak/dense/share_out.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "common/thread_storage.hpp"

namespace tivak {
namespace {

constexpr int kMaxShares = 64;

/// The jobs of one residue class that have not been started, on a cache line of their own.
struct alignas(64) Share {
  std::atomic<int> remaining;
};

}  // namespace

void share_out(int count, const std::function<void(int)>& job) {
  const int n_shares = std::min(tbb::this_task_arena::max_concurrency(), kMaxShares);
  std::array<Share, kMaxShares> shares;
  for (int s = 0; s < n_shares; ++s) {
    shares[s].remaining.store((count - s + n_shares - 1) / n_shares, std::memory_order_relaxed);
  }
  const auto work = [&](int /*task*/) {
    velkin::prepare_thread_for_exceptions();
    const int own = tbb::this_task_arena::current_thread_index();
    for (int step = 0; step < n_shares; ++step) {
      const int s = (own + step) % n_shares;
      std::atomic<int>& remaining = shares[s].remaining;
      while (remaining.load(std::memory_order_relaxed) > 0) {
        const int place = remaining.fetch_sub(1, std::memory_order_relaxed) - 1;
        if (place >= 0) job(place * n_shares + s);
      }
    }
  };
  tbb::this_task_arena::isolate(
      [&] { tbb::parallel_for(0, std::min(n_shares, count), work, tbb::simple_partitioner{}); });
}

}  // namespace tivak
