/*
 * Checks that factoring on several threads gives bit for bit the factor of the sequential solver,
 * and that the scheduling beneath it holds by itself. The solver tests flatten a stored factor
 * into one vector and compare bit patterns, with min_parallel_work at 0 so that small matrices
 * qualify too. The rest drive the lower layers directly: the task graph cut from a front plan, the
 * pool that runs such a graph or a range of jobs, and the offloading of jobs within a TBB arena.
 * Tests that need a given thread count set TIVAK_NUM_THREADS before they create the solver or
 * pool.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <oneapi/tbb/task_arena.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_environment.hpp"
#include "support/sparse_matrices.hpp"
#include "tivak/dense/share_out.hpp"
#include "tivak/numeric/multifrontal.hpp"
#include "tivak/numeric/path_choice.hpp"
#include "tivak/numeric/worker_pool.hpp"
#include "tivak/solver.hpp"
#include "tivak/symbolic/analysis.hpp"

namespace tivak::test {
namespace {

using velkin::test::ScopedEnvironment;

FrontPlan plan_of(const CscMatrix& matrix) {
  SymbolicAnalysis analysis = *analyse(matrix, {}, OrderingMethod::Auto);
  return {matrix.pattern(), analysis.perm, std::move(analysis.supernodes)};
}

/// Every number that the stored factor holds.
Values contents(const NumericFactor& factor) {
  Values numbers = factor.scaling.factors;
  numbers.insert(numbers.end(), factor.perm.begin(), factor.perm.end());
  for (const SupernodeFactor& front : factor.supernodes) {
    numbers.insert(numbers.end(), front.rows, front.rows + front.nrow);
    // The range runs from d() up to entries(), so both must point into one block, in that order.
    numbers.insert(numbers.end(), front.d(), front.entries());
    for (int col = 0; col < front.n_eliminated; ++col) {
      // Rows start below the diagonal: with nrow 4 and n_eliminated 2, column 0 gives rows 1 to 3
      // and column 1 rows 2 and 3, five numbers in all.
      for (int row = col + 1; row < front.nrow; ++row) numbers.push_back(front.l(row, col));
    }
  }
  const PivotRange pivots = factor.summary.pivots.value();
  // The factor 1.0 turns the count into a double, because a braced list of doubles refuses an int
  // variable as narrowing.
  numbers.insert(numbers.end(),
                 {pivots.smallest, pivots.largest, 1.0 * factor.summary.inertia.negative});
  return numbers;
}

/// The same as bits, so that not even the sign of a zero may differ.
std::vector<std::uint64_t> contents(const TivakSolver& solver) {
  std::vector<std::uint64_t> bits;
  for (double number : contents(*solver.stored_factor())) {
    // As bits, a NaN also equals itself, which it would not as a double.
    bits.push_back(std::bit_cast<std::uint64_t>(number));
  }
  return bits;
}

TEST(FrontPlan, WorkingInAChildsBlockChangesNoBitOfTheFactor) {
  int padded = 0;
  for (const CscMatrix& matrix :
       {grid_saddle(10, 3), random_saddle(500, 200, 6, 1), random_symmetric(900, 8, 0.3, 1)}) {
    const SymbolicAnalysis analysis = *analyse(matrix, {.nemin = 4}, OrderingMethod::MetisND);
    const auto factor = [&](bool with_hosts) {
      Multifrontal numeric(
          FrontPlan(matrix.pattern(), analysis.perm, analysis.supernodes, with_hosts));
      for (int s = 0; s < analysis.supernodes.size(); ++s)
        padded += !numeric.plan().unpadded_rows(s).empty();
      numeric.set_scaling({infnorm_scaling(matrix)});
      EXPECT_TRUE(numeric.factorize(matrix, {.dense = {.pivtol = 0.1}}, nullptr));
      return contents(numeric.factor());
    };
    EXPECT_TRUE(factor(true) == factor(false)) << matrix.n();
  }
  // The count runs over both plans of all three matrices. Without this bound the comparison could
  // pass on matrices that have hardly a front with unpadded rows.
  EXPECT_GT(padded, 20);
}

TEST(Parallel, ThreadCountChangesNoBitOfTheFactor) {
  int largest_front = 0;
  for (const CscMatrix& matrix :
       {grid_saddle(9, 3), grid_saddle(25, 2), random_saddle(700, 280, 6, 1),
        arrow(Values(2000, 2.0)), redundant_saddle(1000)}) {
    // Without this the solver might pick the sequential path, and the test would compare that path
    // with itself.
    ASSERT_TRUE(worth_threads(plan_of(matrix), 0));
    TivakSolver sequential({.parallel = false});
    const std::string status = to_string(sequential.factor(matrix));  // Singular for the last.
    ASSERT_TRUE(sequential.stored_factor());
    largest_front = std::max(largest_front, sequential.stored_factor()->summary.max_nrow);
    for (const char* threads : {"1", "2", "8"}) {
      const ScopedEnvironment variable("TIVAK_NUM_THREADS", threads);
      TivakSolver solver({.min_parallel_work = 0});
      // The second round factors with a solver that already holds a factor, so state left by the
      // first must not show in the result.
      for (int repeat = 0; repeat < 2; ++repeat) {
        ASSERT_EQ(to_string(solver.factor(matrix)), status);
        EXPECT_TRUE(contents(solver) == contents(sequential)) << matrix.n() << " " << threads;
      }
    }
  }
  EXPECT_GT(largest_front, 400);  // Large enough to be shared among the threads.
}

TEST(Parallel, PassesOverALargeMatrixAreSharedWithTheSameOutcome) {
  const CscMatrix matrix = grid_saddle(200, 2);
  // Leaves each of the four threads more than the minimum share of items.
  ASSERT_GT(matrix.nnz(), 4 * Sharing::kMinItemsPerThread);
  TivakSolver sequential({.parallel = false});
  ASSERT_EQ(to_string(sequential.factor(matrix)), "Success");
  const ScopedEnvironment variable("TIVAK_NUM_THREADS", "4");
  TivakSolver solver({.min_parallel_work = 0});
  ASSERT_EQ(to_string(solver.factor(matrix)), "Success");
  ASSERT_EQ(to_string(solver.factor(matrix)), "Success");
  EXPECT_TRUE(contents(solver) == contents(sequential));

  // Whichever thread finds a value that is not finite, the first is named.
  CscMatrix broken = matrix;
  const int late = broken.nnz() - 5;
  const int early = broken.nnz() / 3;
  broken.values()[late] = velkin::kNaN;
  // The space after the number keeps a longer index that begins with the same digits from
  // matching.
  EXPECT_THAT(to_string(solver.factor(broken)), testing::HasSubstr(fmt::format("index {} ", late)));
  // The NaN near the end stays in place, so two values are now bad and the one at a third of the
  // way has to win.
  broken.values()[early] = -velkin::kInfinity;
  EXPECT_THAT(to_string(solver.factor(broken)),
              testing::HasSubstr(fmt::format("index {} is non-finite (-inf)", early)));
  // The two rejected matrices must not disturb the inertia of the last factorisation that
  // succeeded.
  EXPECT_EQ(solver.inertia(), (Inertia{80'000, 40'000, 0}));
}

TEST(Parallel, SmallOrUnbranchedWorkGetsNoThreads) {
  // The same grid passes with a threshold of 0 in the test of thread counts, so here its size is
  // what refuses it. The diagonal matrix below is refused even at 0.
  EXPECT_FALSE(worth_threads(plan_of(grid_saddle(25, 2)), std::nullopt));
  EXPECT_FALSE(worth_threads(plan_of(diagonal(Values(500, 1.0))), 0));
}

TEST(Parallel, TasksCoverTheTreeAndWaitForTheirChildren) {
  for (const CscMatrix& matrix :
       {grid_saddle(30, 2), arrow(Values(3000, 1.0)), random_symmetric(900, 2, 1.0, 1)}) {
    const FrontPlan plan = plan_of(matrix);
    const TaskGraph tasks = partition_into_tasks(plan, 2);
    EXPECT_GT(tasks.size(), 16);
    EXPECT_LT(tasks.size(), 200);
    std::vector<int> task_of;
    for (int t = 0; t < std::ssize(tasks); ++t) {
      // Each task must begin where the one before ended. Ranges [0, 3) and [3, 5) give task_of =
      // 0, 0, 0, 1, 1; a gap or an overlap fails here.
      ASSERT_EQ(tasks[t].begin, task_of.size());
      task_of.resize(tasks[t].end, t);
    }
    ASSERT_EQ(task_of.size(), plan.tree().size());
    for (const FrontTask& task : tasks) {
      for (int successor : task.successors) {
        // A strict decrease along every edge also rules out cycles, which would leave tasks
        // waiting for one another.
        EXPECT_GT(task.remaining_time, tasks[successor].remaining_time);
      }
    }
    for (int s = 0; s < plan.tree().size(); ++s) {
      const int parent = plan.tree().parent[s];
      // A root waits for nobody, and a parent in the same task needs no edge between tasks.
      if (parent == kNoParent || task_of[parent] == task_of[s]) continue;
      EXPECT_THAT(tasks[task_of[s]].successors, testing::Contains(task_of[parent]));
    }
  }
}

TEST(Parallel, FailureOfOneFrontEndsTheFactorisationAndSparesTheNext) {
  TivakSolver strict({.dense = {.singular_policy = SingularPivotPolicy::Fail},
                      .scaling = ScalingMethod::InfNorm,
                      .min_parallel_work = 0});
  Values entries(2000, 1.0);
  // Two zeros leave two rows whose only entry is in the column they share, so the rows are
  // dependent. One zero alone would not make the matrix singular.
  entries[700] = entries[1500] = 0.0;
  EXPECT_EQ(to_string(strict.factor(arrow(entries))), "Singular");
  EXPECT_EQ(to_string(strict.factor(arrow(Values(2000, 1.0)), Inertia{2000, 1, 0})), "Success");
}

TEST(WorkerPool, HandsAnExceptionToTheCallerAndStartsNoSuccessor) {
  WorkerPool pool;
  if (pool.threads() == 1) GTEST_SKIP() << "needs two CPUs";
  // Task 2 needs both of the others, and task 1 throws, so it must never become ready.
  const TaskGraph tasks{{.successors = {2}}, {.successors = {2}}, {.n_prerequisites = 2}};
  const auto run = [](int task, int) {
    EXPECT_NE(task, 2);
    if (task == 1) throw std::bad_alloc();
    return true;
  };
  EXPECT_THROW(pool.execute(tasks, run), std::bad_alloc);
}

TEST(WorkerPool, StartsTheReadyTaskWithTheLongestRemainingTimeFirst) {
  const ScopedEnvironment variable("TIVAK_NUM_THREADS", "2");
  WorkerPool pool;
  if (pool.threads() == 1) GTEST_SKIP() << "needs two CPUs";
  // Leaves with the remaining times 1 … 11, and one of 100 whose successors have 0.05 … 0.6, each
  // set in a random order.
  std::mt19937 random(3);
  const auto shuffled = [&](double step) {
    std::vector<double> times(12);
    for (int k = 0; k < 12; ++k) times[k] = step * (k + 1);
    std::shuffle(times.begin(), times.end(), random);
    return times;
  };
  TaskGraph tasks;
  for (double time : shuffled(1.0)) tasks.push_back({.remaining_time = time});
  // Replaces whichever time was shuffled to the front, so eleven leaves remain beside the task of
  // 100.
  tasks.front() = {.remaining_time = 100.0};
  for (double time : shuffled(0.05)) {
    // The size before the push is the index that the new task will get, 12 for the first
    // successor.
    tasks.front().successors.push_back(static_cast<int>(tasks.size()));
    tasks.push_back({.n_prerequisites = 1, .remaining_time = time});
  }

  // The two threads start their tasks in step, so each pair started must be the two most urgent.
  std::mutex mutex;
  std::vector<double> started;
  const auto run = [&](int task, int) {
    std::unique_lock lock(mutex);
    started.push_back(tasks[task].remaining_time);
    // Rounds up to an even count: the first task started waits for 2, the second finds 2 and goes
    // on, the third waits for 4. The lock is released while waiting so that the partner can enter.
    const std::size_t in_step = (started.size() + 1) / 2 * 2;
    // If the partner never comes, the wait ends and the checks below fail instead of the test
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started.size() < in_step && std::chrono::steady_clock::now() < deadline) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
    return true;
  };
  pool.execute(tasks, run);
  std::vector<double> urgency;
  for (const FrontTask& task : tasks) urgency.push_back(task.remaining_time);
  std::ranges::sort(urgency, std::greater<>());
  ASSERT_EQ(started.size(), urgency.size());
  for (std::size_t k = 0; k < started.size(); k += 2) {
    // Either thread of a pair may record its task first, so the pairs are compared without regard
    // to order.
    EXPECT_EQ(std::minmax(started[k], started[k + 1]), std::minmax(urgency[k], urgency[k + 1]))
        << k;
  }
}

TEST(WorkerPool, RunsEachJobOnceAndHandsOnAnException) {
  WorkerPool pool;
  if (pool.threads() == 1) GTEST_SKIP() << "needs two CPUs";
  std::vector<std::atomic<int>> runs(1000);
  pool.run_each(1000, [&](int job) { ++runs[job]; });
  EXPECT_TRUE(std::ranges::all_of(runs, [](const std::atomic<int>& count) { return count == 1; }));
  EXPECT_THROW(pool.run_each(100,
                             [](int job) {
                               if (job == 37) throw std::bad_alloc();
                             }),
               std::bad_alloc);
}

TEST(Offload, RunsEveryJobOnceAndReturnsWhenTheOnesWaitedForAreDone) {
  std::mt19937 random(1);
  std::vector<std::atomic<int>> runs(40);
  Offload others;
  tbb::task_arena(8).execute([&] {
    // Isolation keeps this thread, while it waits inside, from picking up TBB tasks spawned
    // outside this region.
    tbb::this_task_arena::isolate([&] {
      for (int round = 0; round < 3000 && !testing::Test::HasFailure(); ++round) {
        // ordered is 0 to 11 and count at most 38, so at least two of the 40 counters must stay at
        // zero.
        const int ordered = static_cast<int>(random() % 12);
        const int count = ordered + static_cast<int>(random() % 28);
        for (std::atomic<int>& count_of_job : runs) count_of_job = 0;
        others.start(ordered, count, [&](int job) { ++runs[job]; });
        // The jobs waited for in turn, as a front reaches their columns, with gaps.
        for (int last = -1; ordered > 0 && last < ordered - 1;) {
          // Moves on by one to three jobs, capped at the last ordered one: with 5 ordered, the
          // waits may be for 2 and then 4. With none ordered the loop is skipped.
          last = std::min(ordered - 1, last + 1 + static_cast<int>(random() % 3));
          others.wait_for(last);
          // Later jobs may still be running or not yet started, so nothing is checked about them
          // until finish() has returned.
          for (int job = 0; job <= last; ++job) ASSERT_EQ(runs[job], 1) << round << " " << job;
        }
        others.finish();
        for (int job = 0; job < std::ssize(runs); ++job) {
          ASSERT_EQ(runs[job], job < count ? 1 : 0) << round << " " << job;
        }
      }
    });
  });
}

TEST(WorkerPool, ForkedChildFactorsOnItsOwnThread) {
#ifdef __SANITIZE_ADDRESS__
  // This compiler's address sanitizer takes no lock of its own around a fork: a child forked while
  // a worker was in its allocator can wait for ever on a lock that no thread of it holds.
  GTEST_SKIP() << "the sanitizer's allocator can stay locked in a forked child";
#endif
  const CscMatrix matrix = grid_saddle(20, 2);
  // Held by pointer so that the child can destroy it explicitly, since _exit runs no destructors.
  auto solver = std::make_unique<TivakSolver>(SolverSettings{.min_parallel_work = 0});
  ASSERT_EQ(to_string(solver->factor(matrix)), "Success");
  const auto expected = contents(*solver);
  const pid_t child = fork();
  if (child == 0) {
    // Only the forking thread exists in the child. Should it wait for one of the lost workers, the
    // alarm kills it and the parent sees a nonzero status.
    alarm(60);
    const bool same =
        std::holds_alternative<Success>(solver->factor(matrix)) && contents(*solver) == expected;
    // Destroying the solver must also return without the parent's workers, so it happens before
    // the exit code is given.
    solver.reset();
    _exit(same && WorkerPool().threads() == 1 ? 0 : 1);
  }
  // Starts nonzero so that a failed waitpid cannot pass for success.
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tivak::test
