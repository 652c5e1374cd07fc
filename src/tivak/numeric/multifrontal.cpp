/*
 * Runs the numeric factorisation task by task and keeps its memory for the next call. `factorize`
 * rebuilds tasks, storage and workspaces only when the number of threads changes; otherwise it
 * resets them, runs the tasks here or on the pool, and merges what the workspaces recorded into
 * the factor's summary and shift. The scaling is stored by position, so `set_scaling` and
 * `scaling` convert from and to the rows of A.
 */
#include "tivak/numeric/multifrontal.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "tivak/numeric/worker_pool.hpp"

namespace tivak {
namespace {

/// Storage that holds the task's fronts in one piece when nothing is delayed.
FactorStorage storage_for(const FrontTask& task, const FrontPlan& plan) {
  std::size_t rows = 0;
  std::size_t values = 0;
  for (int s = task.begin; s < task.end; ++s) {
    // Sizes are upper bounds for the planned shape. A front of order 10 with 4 columns has 30
    // entries below the diagonal, hence 38 values and, being compressed, 45 indices.
    const SupernodeFactor shape{.nrow = plan.order(s), .n_eliminated = plan.tree()[s].ncols};
    rows += shape.max_indices();
    values += shape.max_values();
  }
  return {Arena<int>(rows), Arena<double>(values)};
}

/// Lends each running task a workspace. A task gets the one that it had the last time if that is
/// free, else the one of its thread: a workspace grows to the largest front factored in it, and
/// fresh pages are slow to touch, so the large fronts near the root keep finding theirs grown.
class WorkspaceLoans {
 public:
  /// At most `count` tasks run at once, each on a thread below `count`.
  WorkspaceLoans(std::vector<int>& last, int count) : last_(last), lent_(count, false) {}

  int take(int task, int thread) {
    const std::lock_guard lock(mutex_);
    int workspace = last_[task];
    if (workspace == kNone || lent_[workspace]) {
      // The thread's own workspace may be out on loan to a task that had it the last time. The
      // search then finds a free one, since at most `count` - 1 others are running.
      workspace = lent_[thread] ? static_cast<int>(std::ranges::find(lent_, false) - lent_.begin())
                                : thread;
    }
    lent_[workspace] = true;
    last_[task] = workspace;
    return workspace;
  }

  void give_back(int workspace) {
    // The lock is needed even for a single flag, because `std::vector<bool>` packs neighbouring
    // flags into shared words.
    const std::lock_guard lock(mutex_);
    lent_[workspace] = false;
  }

  static constexpr int kNone = -1;

 private:
  std::vector<int>& last_;
  std::vector<bool> lent_;
  std::mutex mutex_;
};

}  // namespace

Multifrontal::Multifrontal(FrontPlan plan) : plan_(std::move(plan)), blocks_(plan_.tree().size()) {
  // A view of the vector inside `plan_`, valid only as long as that vector is neither replaced nor
  // resized.
  factor_.perm = plan_.perm();
  factor_.supernodes.resize(plan_.tree().size());
}

void Multifrontal::set_scaling(ScalingOutcome scaling, const Sharing& sharing) {
  std::vector<double> by_row = std::move(scaling.factors);
  factor_.scaling = std::move(scaling);
  std::vector<double>& by_position = factor_.scaling.factors;
  // A separate vector, as the permutation cannot be applied in place piece by piece. With perm 2,
  // 0, 1, the factors 1, 2, 4 by row become 4, 1, 2 by position, and `scaling` undoes this.
  by_position = std::vector<double>(by_row.size());
  sharing.for_each_piece(by_position.size(),
                         [&](int /*piece*/, std::size_t begin, std::size_t end) {
                           for (std::size_t k = begin; k < end; ++k) {
                             by_position[k] = by_row[factor_.perm[k]];
                           }
                         });
}

ScalingOutcome Multifrontal::scaling() const {
  ScalingOutcome scaling = factor_.scaling;
  for (std::size_t k = 0; k < scaling.factors.size(); ++k) {
    scaling.factors[factor_.perm[k]] = factor_.scaling.factors[k];
  }
  return scaling;
}

Result<void> Multifrontal::factorize(const CscMatrix& matrix, const NumericSettings& settings,
                                     WorkerPool* pool) {
  const int threads = pool != nullptr ? pool->threads() : 1;
  if (threads != threads_) set_up_for(threads);
  shared_blocks_.reset();
  for (NumericWorkspace& workspace : workspaces_) {
    workspace.blocks.reset();
    workspace.summary = {};
    workspace.shifts.clear();
  }

  if (settings.dense.rounding_shift > 0) {
    find_line_scales(plan_, matrix.values(), factor_.scaling.factors, line_scale_);
  } else {
    line_scale_.clear();
  }
  const Factorisation factorisation{
      .settings = settings,
      .sources = {plan_, matrix.values(), factor_.scaling.factors, blocks_, line_scale_},
      .blocks = blocks_,
      .factors = factor_.supernodes};
  // Without several threads only task 0 is run, so the partition for one thread must put all
  // fronts into a single task.
  Result<void> outcome = threads > 1 ? run_in_parallel(factorisation, *pool)
                                     : run_task(0, factorisation, workspaces_.front());

  factor_.summary = {};
  factor_.shift.clear();
  for (const NumericWorkspace& workspace : workspaces_) {
    factor_.summary += workspace.summary;
    // The shift stays empty unless some workspace raised a pivot. Later resizes to the same length
    // keep what is already entered.
    if (!workspace.shifts.empty()) factor_.shift.resize(factor_.perm.size(), 0.0);
    for (const auto& [position, added] : workspace.shifts) factor_.shift[position] = added;
  }
  factor_.d_zero_tol = settings.dense.zero_pivot_tol;
  factor_.det_zero_tol = settings.dense.det_zero_tol;
  return outcome;
}

void Multifrontal::count_raised_pivots_as_positive() {
  // Moves the count over, so the total is unchanged: 5 positive and 2 zero become 7 and 0. A
  // second call changes nothing.
  Inertia& inertia = factor_.summary.inertia;
  inertia.positive += inertia.zero;
  inertia.zero = 0;
  factor_.summary.zero_pivots = {};
}

void Multifrontal::set_up_for(int threads) {
  // Zero until all is rebuilt: if an allocation throws halfway, the next `factorize` sees a
  // mismatch and sets up again.
  threads_ = 0;
  tasks_ = partition_into_tasks(plan_, threads);
  storage_.clear();
  for (const FrontTask& task : tasks_) storage_.push_back(storage_for(task, plan_));
  // Earlier choices are forgotten, since their indices could lie beyond a smaller set of
  // workspaces.
  last_workspace_.assign(tasks_.size(), WorkspaceLoans::kNone);
  workspaces_.clear();
  for (int thread = 0; thread < threads; ++thread) {
    workspaces_.emplace_back(shared_blocks_).dense.parallel = threads > 1;
  }
  threads_ = threads;
}

Result<void> Multifrontal::run_task(int task, const Factorisation& factorisation,
                                    NumericWorkspace& workspace) {
  FactorStorage& storage = storage_[task];
  storage.rows.reset();
  storage.values.reset();
  // Ascending order puts children before their parents; the first failure ends the task.
  for (int s = tasks_[task].begin; s < tasks_[task].end; ++s) {
    if (auto done = factor_supernode(s, factorisation, storage, workspace); !done) return done;
  }
  return {};
}

Result<void> Multifrontal::run_in_parallel(const Factorisation& factorisation, WorkerPool& pool) {
  Result<void> first_failure;
  std::atomic<bool> failed = false;
  WorkspaceLoans loans(last_workspace_, static_cast<int>(workspaces_.size()));
  pool.execute(tasks_, [&](int task, int thread) {
    const int workspace = loans.take(task, thread);
    Result<void> outcome = run_task(task, factorisation, workspaces_[workspace]);
    loans.give_back(workspace);
    if (outcome) return true;
    // Only the first task to fail gets false from the exchange, so a single thread writes
    // `first_failure`. Which failure that is can depend on timing.
    if (!failed.exchange(true)) first_failure = std::move(outcome);
    return false;
  });
  return first_failure;
}

}  // namespace tivak
