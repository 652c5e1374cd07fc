#include "restoration/resto_inner_solver.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "algorithm/infeasibility_verdict.hpp"
#include "algorithm/mu/adaptive_mu_update.hpp"
#include "algorithm/mu/monotone_mu_update.hpp"
#include "algorithm/runel_algorithm.hpp"
#include "restoration/aug_resto_system_solver.hpp"
#include "restoration/resto_convergence_check.hpp"
#include "restoration/resto_iterate_initializer.hpp"
#include "restoration/resto_iteration_output.hpp"
#include "restoration/resto_nlp.hpp"
#include "restoration/resto_restoration_phase.hpp"
#include "restoration/resto_verdict.hpp"
#include "restoration/restoration_factory.hpp"

namespace velkin {
namespace {

/// The fraction of the outer violation that may remain when the outer run takes over again.
constexpr double kKappaResto = 0.9;
/// Where the outer run cannot go on yet, the restoration problem is solved on its own terms.
constexpr RestoTolerances kInnerTolerances{
    .tol = 1e-8, .acceptable_tol = 1e-6, .acceptable_iter = 15};
/// The inner run starts feasible, so a limit relative to its first violation must be generous.
constexpr double kThetaMaxFactor = 1e8;
constexpr double kMuMinFactor = 100.0;

/// With as many equalities as variables, a feasible point is a solution.
bool is_square(const RunelNlp& nlp) { return nlp.n_x() == nlp.n_c(); }

/// The user chooses the strategy; most of its settings are the defaults.
std::unique_ptr<MuUpdate> make_mu_update(const AlgorithmOptions& user) {
  AlgorithmOptions options;
  options.mu_min = kMuMinFactor * user.mu_min;
  if (!user.mu_strategy_adaptive) {
    return std::make_unique<MonotoneMuUpdate>(options, /*skip_next_update=*/true);
  }
  options.mu_init = user.mu_init;
  options.mu_max = user.mu_max;
  options.mu_max_fact = user.mu_max_fact;
  options.barrier_tol_factor = user.barrier_tol_factor;
  options.mu_linear_decrease_factor = user.mu_linear_decrease_factor;
  options.mu_superlinear_decrease_power = user.mu_superlinear_decrease_power;
  options.sigma_max = user.sigma_max;
  options.sigma_min = user.sigma_min;
  options.mu_oracle = user.mu_oracle;
  options.adaptive_mu_globalization = user.adaptive_mu_globalization;
  return std::make_unique<AdaptiveMuUpdate>(options);
}

/// The strategies of an ordinary run, but for those that must know about the outer run.
AlgComponents make_strategies(SolveContext& inner, const RunelData& outer_data,
                              RunelCalculatedQuantities& outer_cq, const RestorationConfig& config,
                              AcceptabilityGuard guard) {
  RunelNlp& orig_nlp = outer_cq.nlp();
  AlgComponents strategies = AlgBuilder::build(config.alg_options, inner);
  strategies.iterate_initializer = std::make_unique<RestoIterateInitializer>(
      RestoEntry{outer_cq.curr(), outer_cq.curr_c(), outer_cq.curr_d_minus_s(), outer_data.mu},
      config.rho);
  strategies.conv_check = std::make_unique<RestoConvergenceCheck>(
      orig_nlp,
      RestoGoal{.theta_entry = outer_cq.curr_primal_infeasibility(),
                .kappa_resto = is_square(orig_nlp) ? 0.0 : kKappaResto,
                .guard = std::move(guard)},
      kInnerTolerances,
      SolveDeadline{.timing = outer_data.timing,
                    .max_cpu_time = config.alg_options.max_cpu_time,
                    .max_wall_time = config.alg_options.max_wall_time});
  strategies.iteration_output = std::make_unique<RestoIterationOutput>(orig_nlp);
  strategies.mu_update = make_mu_update(config.alg_options);
  strategies.line_search->acceptor().set_theta_max_fact(kThetaMaxFactor);
  strategies.line_search->set_blow_up_guard(false);
  return strategies;
}

/// Makes the first inner row of the iteration table follow on from the last outer one.
void continue_output(const RunelData& outer, RunelData& inner) {
  constexpr int kLatestStart =
      std::numeric_limits<int>::max() - RestoConvergenceCheck::kMaxIterations;
  inner.iter_count = std::min(outer.iter_count, kLatestStart - 1) + 1;
  inner.alpha_primal = outer.alpha_primal;
  inner.alpha_dual = outer.alpha_dual;
  inner.regularization = outer.regularization;
  inner.step_kind = outer.step_kind;
  inner.ls_trials = outer.ls_trials;
}

}  // namespace

RestoSolveOutcome run_inner_restoration_solve(const RunelData& outer_data,
                                              RunelCalculatedQuantities& outer_cq,
                                              const RestorationConfig& config,
                                              AcceptabilityGuard guard, bool verbose) {
  if (!outer_data.curr) return {};
  RunelNlp& orig_nlp = outer_cq.nlp();
  const auto nlp = std::make_shared<RestoRunelNlp>(orig_nlp, *outer_data.curr->x,
                                                   RestoWeights{config.rho, config.eta});
  SolveContext inner(nlp, std::make_unique<AugRestoSystemSolver>(AlgBuilder::build_aug_solver(
                              config.alg_options, config.linear_solver_factory_source())));
  nlp->follow_mu_of(inner.data());
  continue_output(outer_data, inner.data());
  const int first_iteration = inner.data().iter_count;

  RunSettings settings;
  // The limit is on the continued numbering, so that no inner row passes it. Under a larger
  // max_iter a late entry still gets its iterations, up to where the outer run would stop anyway.
  settings.max_iter =
      std::min(first_iteration + RestoConvergenceCheck::kMaxIterations,
               std::max(RestoConvergenceCheck::kMaxIterations, config.alg_options.max_iter));
  settings.print_iterations = verbose;
  settings.binary_dump = false;
  settings.restoration_phase = std::make_unique<RestoRestorationPhase>(orig_nlp, config.rho);
  RunelAlgorithm algorithm(inner,
                           make_strategies(inner, outer_data, outer_cq, config, std::move(guard)),
                           std::move(settings));
  const SolverReturn status = algorithm.optimize();

  const IteratesVector& last = inner.cq().curr();
  const auto point_is_locally_infeasible = [&] {
    const RowWeights weights{.y_c = *last.y_c, .y_d = *last.y_d, .penalty = config.rho};
    return is_locally_infeasible_at(orig_nlp, orig_block(*last.x),
                                    infeasibility_tolerances(outer_data.tol), &weights);
  };
  const RestorationResult result =
      decide_local_infeasibility({.status = status,
                                  .iterations = inner.data().iter_count - first_iteration,
                                  .nlp_error = inner.cq().curr_nlp_error(),
                                  .outer = OuterMeasures::at(orig_nlp, last),
                                  .square = is_square(orig_nlp),
                                  .outer_tol = outer_data.tol,
                                  .entry_violation = outer_cq.curr_constraint_violation(),
                                  .first_iteration = first_iteration,
                                  .point_is_locally_infeasible = point_is_locally_infeasible});
  // Its rows have been shown, so the outer count follows them even where the point is not kept.
  if (result == RestorationResult::Failed) return {.iterations = inner.data().iter_count};
  // Sharing the block keeps its tag, so the user's functions are not evaluated there again.
  return {result, VectorPtr(last.x, &orig_block(*last.x)), last.s, inner.data().iter_count};
}

}  // namespace velkin
