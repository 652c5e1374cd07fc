#include "tivak/numeric/worker_pool.hpp"

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <tuple>
#include <vector>

#include "common/environment.hpp"
#include "common/thread_storage.hpp"
#include "tivak/numeric/thread_limits.hpp"

namespace tivak {
namespace {

/// The process in which workers were first started, or 0.
std::atomic<pid_t> process_with_workers = 0;

bool scheduler_is_inherited() {
  const pid_t owner = process_with_workers;
  return owner != 0 && owner != getpid();
}

int configured_threads() {
  const int wanted = velkin::env_integer("TIVAK_NUM_THREADS").value_or(0);
  if (wanted == 1) return 1;
  const int available = tbb::info::default_concurrency();
  return wanted > 0 ? std::min(wanted, available) : available;
}

/// One run through a task graph: whoever finishes the last prerequisite of a task makes it ready.
/// Each ready task adds one job to the arena, and a job runs the ready task that has the longest
/// remaining time: the end waits for the longest chain, which should therefore not wait for others.
class GraphRun {
 public:
  GraphRun(const TaskGraph& tasks, const std::function<bool(int, int)>& run)
      : tasks_(tasks), run_(run), pending_(tasks.size()) {
    for (std::size_t t = 0; t < tasks.size(); ++t) pending_[t] = tasks[t].n_prerequisites;
  }

  void run_to_end() {
    // All leaves are ready before the first job chooses among them.
    for (int t = 0; t < std::ssize(tasks_); ++t) {
      if (tasks_[t].n_prerequisites == 0) make_ready(t);
    }
    group_.run_and_wait([this, leaves = std::ssize(ready_)] {
      for (std::ptrdiff_t leaf = 0; leaf < leaves; ++leaf) add_job();
    });
    if (exception_) std::rethrow_exception(exception_);
  }

 private:
  [[nodiscard]] auto is_less_urgent() const {
    return [this](int a, int b) { return tasks_[a].remaining_time < tasks_[b].remaining_time; };
  }

  void make_ready(int task) {
    const std::lock_guard lock(ready_mutex_);
    ready_.push_back(task);
    std::push_heap(ready_.begin(), ready_.end(), is_less_urgent());
  }

  // A failure must not cancel the group: that would also cut short the parallel loops inside other
  // fronts, which would then go on with half-filled arrays.
  void add_job() {
    group_.run([this] {
      const int task = take_most_urgent();
      if (stopped_) return;
      velkin::prepare_thread_for_exceptions();
      try {
        if (!run_(task, tbb::this_task_arena::current_thread_index())) stopped_ = true;
        // All are ready before the first job chooses.
        int n_ready = 0;
        for (int successor : tasks_[task].successors) {
          if (--pending_[successor] == 0) {
            make_ready(successor);
            ++n_ready;
          }
        }
        for (int job = 0; job < n_ready; ++job) add_job();
      } catch (...) {
        if (!stopped_.exchange(true)) exception_ = std::current_exception();
      }
    });
  }

  int take_most_urgent() {
    const std::lock_guard lock(ready_mutex_);
    std::pop_heap(ready_.begin(), ready_.end(), is_less_urgent());
    const int task = ready_.back();
    ready_.pop_back();
    return task;
  }

  const TaskGraph& tasks_;
  const std::function<bool(int, int)>& run_;
  std::vector<std::atomic<int>> pending_;
  std::mutex ready_mutex_;
  std::vector<int> ready_;  ///< A heap, the most urgent on top.
  std::atomic<bool> stopped_ = false;
  std::exception_ptr exception_;
  tbb::task_group group_;
};

}  // namespace

struct WorkerPool::Threads {
  explicit Threads(int size) : arena(size) {}

  tbb::task_arena arena;
};

WorkerPool::WorkerPool() = default;

WorkerPool::~WorkerPool() {
  // Even closing an inherited arena takes locks that a vanished worker may hold.
  if (threads_ && scheduler_is_inherited()) std::ignore = threads_.release();
}

int WorkerPool::threads() {
  if (scheduler_is_inherited()) return 1;
  if (size_ == 0) {
    // oneTBB ends the process if one of its workers fails to start the next.
    const int wanted = configured_threads();
    size_ = wanted > 1 && can_start_threads(wanted - 1) ? wanted : 1;
  }
  return size_;
}

WorkerPool::Threads& WorkerPool::started_threads() {
  process_with_workers = getpid();
  // Asked again, because the factor's storage has been allocated in the meantime.
  if (!threads_) threads_ = std::make_unique<Threads>(can_start_threads(size_ - 1) ? size_ : 1);
  return *threads_;
}

void WorkerPool::execute(const TaskGraph& tasks, const std::function<bool(int, int)>& run) {
  started_threads().arena.execute([&] { GraphRun(tasks, run).run_to_end(); });
}

void WorkerPool::run_each(int count, const std::function<void(int)>& job) {
  started_threads().arena.execute([&] {
    tbb::parallel_for(
        0, count,
        [&job](int index) {
          velkin::prepare_thread_for_exceptions();
          job(index);
        },
        tbb::simple_partitioner{});
  });
}

}  // namespace tivak
