#pragma once

#include <vector>

#include "common/large_vector.hpp"
#include "tivak/numeric/factor.hpp"
#include "tivak/numeric/front_plan.hpp"
#include "tivak/numeric/supernode.hpp"
#include "tivak/numeric/task_graph.hpp"
#include "tivak/sharing.hpp"
#include "tivak/sparse/csc_matrix.hpp"

namespace tivak {

class WorkerPool;

/// The numeric factorisation for one pattern. It owns the factor and all the memory that it needs,
/// so that a further factorisation allocates only if it delays more columns than any before it.
class Multifrontal {
 public:
  explicit Multifrontal(FrontPlan plan);

  /// Sets S, by the rows of A, for the following calls of `factorize`.
  void set_scaling(ScalingOutcome scaling, const Sharing& sharing = {});

  /// S by the rows of A, as it was set. The factor keeps it by position only.
  [[nodiscard]] ScalingOutcome scaling() const;

  /// Factors S·A·S, on the pool if there is one with several threads, else on the calling thread.
  /// Every front does the same arithmetic either way. After a failure `factor` is of no use.
  Result<void> factorize(const CscMatrix& matrix, const NumericSettings& settings,
                         WorkerPool* pool);

  [[nodiscard]] const NumericFactor& factor() const { return factor_; }
  /// Where refinement has shown the matrix regular: the raised zero pivots are positive pivots.
  void count_raised_pivots_as_positive();
  [[nodiscard]] const FrontPlan& plan() const { return plan_; }

 private:
  void set_up_for(int threads);
  Result<void> run_task(int task, const Factorisation& factorisation, NumericWorkspace& workspace);
  Result<void> run_in_parallel(const Factorisation& factorisation, WorkerPool& pool);

  FrontPlan plan_;
  NumericFactor factor_;
  velkin::LargeVector<ContributionBlock> blocks_;
  SharedBlocks shared_blocks_;
  /// By position, for the factorisation under way; empty where it does not judge rounding.
  std::vector<double> line_scale_;

  int threads_ = 0;  ///< What the following were set up for.
  TaskGraph tasks_;
  std::vector<FactorStorage> storage_;        ///< One for each task.
  std::vector<NumericWorkspace> workspaces_;  ///< One for each thread.
  /// For each task, the workspace that it had the last time, which has grown to fit its fronts.
  std::vector<int> last_workspace_;
};

}  // namespace tivak
