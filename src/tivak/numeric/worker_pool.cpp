#include "tivak/numeric/worker_pool.hpp"

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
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

/// One run through a task graph: whoever finishes the last prerequisite of a task starts it.
class GraphRun {
 public:
  GraphRun(const TaskGraph& tasks, const std::function<bool(int, int)>& run)
      : tasks_(tasks), run_(run), pending_(tasks.size()) {
    for (std::size_t t = 0; t < tasks.size(); ++t) pending_[t] = tasks[t].n_prerequisites;
  }

  void run_to_end() {
    group_.run_and_wait([this] {
      for (int t = 0; t < std::ssize(tasks_); ++t) {
        if (tasks_[t].n_prerequisites == 0) start(t);
      }
    });
    if (exception_) std::rethrow_exception(exception_);
  }

 private:
  // A failure must not cancel the group: that would also cut short the parallel loops inside other
  // fronts, which would then go on with half-filled arrays.
  void start(int task) {
    group_.run([this, task] {
      if (stopped_) return;
      velkin::prepare_thread_for_exceptions();
      try {
        if (!run_(task, tbb::this_task_arena::current_thread_index())) stopped_ = true;
        for (int successor : tasks_[task].successors) {
          if (--pending_[successor] == 0) start(successor);
        }
      } catch (...) {
        if (!stopped_.exchange(true)) exception_ = std::current_exception();
      }
    });
  }

  const TaskGraph& tasks_;
  const std::function<bool(int, int)>& run_;
  std::vector<std::atomic<int>> pending_;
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
