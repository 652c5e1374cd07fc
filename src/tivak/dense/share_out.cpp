#include "tivak/dense/share_out.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "common/thread_storage.hpp"

namespace tivak {
namespace {

constexpr int kMaxShares = 64;

/// The jobs of one residue class that have not been started, on a cache line of their own.
struct alignas(64) Share {
  std::atomic<int> remaining;
};

/// Jobs first + s, first + s + n, first + s + 2n, … for each residue s of n shares.
class Shares {
 public:
  void set(int first, int count) {
    first_ = first;
    n_ = std::min(tbb::this_task_arena::max_concurrency(), kMaxShares);
    for (int s = 0; s < n_; ++s) {
      shares_[s].remaining.store((count - s + n_ - 1) / n_, std::memory_order_relaxed);
    }
  }

  [[nodiscard]] int size() const { return n_; }

  /// Runs the jobs that no thread has started: those of the thread's own residue first.
  template <class Job>
  void work(const Job& job) {
    const int own = tbb::this_task_arena::current_thread_index();
    for (int step = 0; step < n_; ++step) {
      const int s = (own + step) % n_;
      std::atomic<int>& remaining = shares_[s].remaining;
      while (remaining.load(std::memory_order_relaxed) > 0) {
        const int place = remaining.fetch_sub(1, std::memory_order_relaxed) - 1;
        if (place >= 0) job(first_ + place * n_ + s);
      }
    }
  }

 private:
  int first_ = 0;
  int n_ = 0;
  std::array<Share, kMaxShares> shares_;
};

}  // namespace

void share_out(int count, const std::function<void(int)>& job) {
  Shares shares;
  shares.set(0, count);
  const auto work = [&](int /*task*/) {
    velkin::prepare_thread_for_exceptions();
    shares.work(job);
  };
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(0, std::min(shares.size(), count), work, tbb::simple_partitioner{});
  });
}

struct Offload::State {
  std::function<void(int)> job;
  int n_ordered = 0;
  alignas(64) std::atomic<int> next_ordered = 0;
  std::vector<std::atomic<bool>> done;
  Shares rest;
  tbb::task_group group;
  bool running = false;

  /// Takes the ordered jobs that no thread has started, up to `last`.
  void work_on_ordered(int last) {
    // A job beyond `last` is not taken, or nobody might do it before somebody waits for it.
    for (int i = next_ordered.load(std::memory_order_relaxed); i <= last;) {
      if (next_ordered.compare_exchange_weak(i, i + 1, std::memory_order_relaxed)) {
        job(i);
        done[i].store(true, std::memory_order_release);
        i = next_ordered.load(std::memory_order_relaxed);
      }
    }
  }
};

Offload::Offload() = default;

Offload::~Offload() { finish(); }

void Offload::start(int ordered, int count, std::function<void(int)> job) {
  if (!state_) state_ = std::make_unique<State>();
  State& state = *state_;
  state.job = std::move(job);
  state.n_ordered = ordered;
  state.next_ordered.store(0, std::memory_order_relaxed);
  if (std::ssize(state.done) < ordered) state.done = std::vector<std::atomic<bool>>(ordered);
  for (int i = 0; i < ordered; ++i) state.done[i].store(false, std::memory_order_relaxed);
  state.rest.set(ordered, count - ordered);
  state.running = true;
  const int helpers = std::min(state.rest.size(), count) - 1;
  for (int helper = 0; helper < helpers; ++helper) {
    state.group.run([&state] {
      velkin::prepare_thread_for_exceptions();
      state.work_on_ordered(state.n_ordered - 1);
      state.rest.work(state.job);
    });
  }
}

void Offload::wait_for(int last) {
  State& state = *state_;
  state.work_on_ordered(last);
  for (int i = 0; i <= last; ++i) {
    while (!state.done[i].load(std::memory_order_acquire)) std::this_thread::yield();
  }
}

void Offload::finish() {
  if (!state_ || !state_->running) return;
  state_->work_on_ordered(state_->n_ordered - 1);
  state_->rest.work(state_->job);
  state_->running = false;
  state_->group.wait();
}

}  // namespace tivak
