/*
 * Picks the concrete strategy classes of a run from its options and hands them over as owned
 * objects. Two calls are needed, in order: build_aug_solver makes the linear algebra that goes
 * into a SolveContext, and build then takes that context and borrows its full-space solver for the
 * search direction. Both look at hessian_limited_memory, so they have to be given the same
 * options, or the Hessian updater and the augmented solver would not belong together.
 */
#include "algorithm/alg_builder.hpp"

#include <utility>

#include "algorithm/conv_check/opt_error_conv_check.hpp"
#include "algorithm/eq_mult/least_square_mults.hpp"
#include "algorithm/hess/exact_hessian_updater.hpp"
#include "algorithm/hess/lim_mem_quasi_newton_updater.hpp"
#include "algorithm/init/default_iterate_initializer.hpp"
#include "algorithm/init/warm_start_iterate_initializer.hpp"
#include "algorithm/line_search/filter_acceptor.hpp"
#include "algorithm/line_search/penalty_acceptor.hpp"
#include "algorithm/mu/adaptive_mu_update.hpp"
#include "algorithm/mu/monotone_mu_update.hpp"
#include "linsol/low_rank_aug_system_solver.hpp"
#include "linsol/std_aug_system_solver.hpp"
#include "linsol/sym_scaling.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

std::unique_ptr<TSymScalingMethod> make_scaling(LinearSystemScaling scaling) {
  if (scaling == LinearSystemScaling::Ruiz) return std::make_unique<RuizScaling>();
  if (scaling == LinearSystemScaling::Mc19) {
    VELKIN_WARN(logging::kAlgorithm,
                "velkin: linear_system_scaling=mc19 not yet implemented; using no scaling");
  }
  // Null stands for no scaling.
  return nullptr;
}

std::unique_ptr<MuUpdate> make_mu_update(const AlgorithmOptions& options) {
  if (options.mu_strategy_adaptive) return std::make_unique<AdaptiveMuUpdate>(options);
  return std::make_unique<MonotoneMuUpdate>(options);
}

std::unique_ptr<IterateInitializer> make_initializer(const AlgorithmOptions& options) {
  // A warm start is built without LeastSquareMults; just the default initializer takes ownership
  // of one.
  if (options.warm_start_init_point) return std::make_unique<WarmStartIterateInitializer>(options);
  return std::make_unique<DefaultIterateInitializer>(options,
                                                     std::make_unique<LeastSquareMults>(options));
}

std::unique_ptr<HessianUpdater> make_hessian_updater(const AlgorithmOptions& options) {
  if (options.hessian_limited_memory) return std::make_unique<LimMemQuasiNewtonUpdater>(options);
  return std::make_unique<ExactHessianUpdater>();
}

std::unique_ptr<LineSearchAcceptor> make_acceptor(LineSearchMethod method) {
  if (method == LineSearchMethod::Filter) return std::make_unique<FilterAcceptor>();
  // Penalty and CgPenalty both arrive here and give the same acceptor.
  return std::make_unique<PenaltyAcceptor>();
}

}  // namespace

std::unique_ptr<AugSystemSolver> AlgBuilder::build_aug_solver(const AlgorithmOptions& options,
                                                              const LinearSolverFactory& factory) {
  auto direct = std::make_unique<StdAugSystemSolver>(TSymLinearSolver(
      factory(options.linear_solver_other), make_scaling(options.linear_system_scaling),
      options.linear_scaling_on_demand));
  // The limited-memory updater goes with the low-rank solver, which wraps the direct one and takes
  // ownership of it.
  if (!options.hessian_limited_memory) return direct;
  return std::make_unique<LowRankAugSystemSolver>(std::move(direct));
}

AlgComponents AlgBuilder::build(const AlgorithmOptions& options, SolveContext& context) {
  // Designated initializers must keep the declaration order of AlgComponents. A pointer left out
  // here would compile and be null, which that struct rules out. The context must outlive the
  // result, because search_dir_calc borrows from it.
  return {
      .mu_update = make_mu_update(options),
      .conv_check = std::make_unique<OptErrorConvCheck>(options),
      .iterate_initializer = make_initializer(options),
      .hessian_updater = make_hessian_updater(options),
      .iteration_output = std::make_unique<OrigIterationOutput>(options.print_info_string),
      .search_dir_calc =
          std::make_unique<PdSearchDirCalc>(context.pd_solver(), options.mehrotra_algorithm),
      .line_search = std::make_unique<BacktrackingLineSearch>(
          options, make_acceptor(options.line_search_method)),
  };
}

}  // namespace velkin
