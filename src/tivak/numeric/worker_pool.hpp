#pragma once

#include <functional>
#include <memory>

#include "tivak/numeric/task_graph.hpp"

namespace tivak {

/// The threads of one solver: a oneTBB arena in which the calling thread works too. Nothing is set
/// up, and no thread started, before the first call of `threads`.
class WorkerPool {
 public:
  WorkerPool();
  ~WorkerPool();

  /// `TIVAK_NUM_THREADS` as the first call finds it, up to the number of CPUs that the process may
  /// use; that number if the variable is absent, 0 or invalid. It is 1 in a process that was forked
  /// from one with workers, because the scheduler that it inherits can hang, and in one whose
  /// limits leave no room for workers.
  [[nodiscard]] int threads();

  /// Calls `run(task, thread)` for every task, after its prerequisites, with `thread` below
  /// `threads()`, which must be above 1. A thread that comes free takes the ready task with the
  /// longest remaining time. Once a call has returned false or thrown, no further task is started.
  /// The exception is thrown again on the calling thread.
  void execute(const TaskGraph& tasks, const std::function<bool(int, int)>& run);

  /// Calls job(0) … job(count − 1) on the pool's threads, as they come free, and returns when all
  /// have returned. An exception is thrown again on the calling thread.
  void run_each(int count, const std::function<void(int)>& job);

 private:
  struct Threads;

  Threads& started_threads();

  int size_ = 0;
  std::unique_ptr<Threads> threads_;
};

}  // namespace tivak
