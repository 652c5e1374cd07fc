#pragma once

#include <memory>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/conv_check/convergence_check.hpp"
#include "algorithm/hess/hessian_updater.hpp"
#include "algorithm/init/iterate_initializer.hpp"
#include "algorithm/kkt/pd_search_dir_calc.hpp"
#include "algorithm/line_search/backtracking_line_search.hpp"
#include "algorithm/mu/mu_update.hpp"
#include "algorithm/output/iteration_output.hpp"
#include "algorithm/solve_context.hpp"
#include "linsol/aug_system_solver.hpp"
#include "linsol/linear_solver_factory.hpp"

namespace velkin {

/// The strategies of one run. None is null; any may be replaced before the run starts.
struct AlgComponents {
  std::unique_ptr<MuUpdate> mu_update;
  std::unique_ptr<ConvergenceCheck> conv_check;
  std::unique_ptr<IterateInitializer> iterate_initializer;
  std::unique_ptr<HessianUpdater> hessian_updater;
  std::unique_ptr<IterationOutput> iteration_output;
  std::unique_ptr<PdSearchDirCalc> search_dir_calc;
  std::unique_ptr<BacktrackingLineSearch> line_search;
};

/// Turns options into the objects of a run:
///
///     auto context = std::make_shared<SolveContext>(nlp, AlgBuilder::build_aug_solver(opts, f));
///     RunelAlgorithm algorithm(*context, AlgBuilder::build(opts, *context), {});
///     const SolverReturn status = algorithm.optimize();
struct AlgBuilder {
  /// The solver of the augmented system, over a new linear solver from `factory`.
  [[nodiscard]] static std::unique_ptr<AugSystemSolver> build_aug_solver(
      const AlgorithmOptions& options, const LinearSolverFactory& factory);

  /// The strategies, which borrow the context's full-space solver.
  [[nodiscard]] static AlgComponents build(const AlgorithmOptions& options, SolveContext& context);
};

}  // namespace velkin
