#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "application/return_status.hpp"
#include "application/solve_statistics.hpp"
#include "common/journalist.hpp"
#include "common/options_list.hpp"
#include "linsol/linear_solver_factory.hpp"
#include "nlp/tnlp.hpp"
#include "restoration/restoration_factory.hpp"
#include "sqp/warm_start.hpp"
#include "tivak-adapter/tivak_config.hpp"

namespace velkin {

class Diagnostics;
class SharedLinearSolveStats;
class SolveContext;
struct RunSettings;

/// The interior-point run whose point a successful solve returns.
struct ConvergedRun {
  /// At the final iterate, with its exact Hessian if the run used those. May be kept.
  std::shared_ptr<SolveContext> context;
  /// The number of the user's variables. On the ℓ1 route, the run's problem has more.
  int n_user;
};

/// Called once, at the end of a solve that an interior-point run has solved.
using PostConvergenceHook = std::function<void(const ConvergedRun&)>;

/// Turns options and a problem into a solution and a status, by the method that the options pick.
class RunelApplication {
 public:
  RunelApplication();

  [[nodiscard]] OptionsList& options() { return options_; }
  [[nodiscard]] bool selects_sqp() const;

  /// Without a provider, a failed step ends an interior-point run.
  void set_restoration_factory(RestorationFactoryProvider provider) {
    restoration_factory_provider_ = std::move(provider);
  }
  void set_post_convergence_hook(PostConvergenceHook hook) { hook_ = std::move(hook); }
  /// Replaces the default factory for the next interior-point run only.
  void set_linear_solver_factory(LinearSolverFactory factory) {
    linear_solver_factory_ = std::move(factory);
  }
  void set_diagnostics(std::shared_ptr<Diagnostics> diagnostics) {
    diagnostics_ = std::move(diagnostics);
  }
  /// Whether interior-point runs fill `SolveStatistics::iterations`.
  void set_capture_iterations(bool capture) { capture_iterations_ = capture; }
  /// For the next SQP solve only.
  void set_sqp_warm_start(SqpWarmStart warm_start) { sqp_warm_start_ = std::move(warm_start); }

  /// Solves. Unless the problem is refused at once, the last call of its `finalize_solution`
  /// carries the point that the status speaks of. Exceptions of its functions pass through.
  ApplicationReturnStatus optimize_tnlp(const std::shared_ptr<TNLP>& tnlp);

  /// Of the last solve that got as far as iterating.
  [[nodiscard]] const SolveStatistics& statistics() const { return statistics_; }
  /// Of the last SQP solve that did not fail, in the user's order.
  [[nodiscard]] const std::optional<WorkingSet>& last_working_set() const {
    return last_working_set_;
  }

 private:
  /// What the objective's value at a solution is worth, in the user's units.
  struct ObjectiveAccuracy {
    double objective;    ///< At the solution.
    double at_start;     ///< Where the run started.
    double uncertainty;  ///< Σ z·s over every bound, which the objective may lie above its optimum.
    double tol;
  };

  /// The outcome of one interior-point route.
  struct Attempt {
    ApplicationReturnStatus status;
    /// What the problem was handed, if anything.
    std::optional<FinalSolution> solution = std::nullopt;
    /// Kept only for the hook.
    std::shared_ptr<SolveContext> context = nullptr;
    /// Of a solved run.
    std::optional<ObjectiveAccuracy> accuracy = std::nullopt;
  };

  static void warn_if_objective_is_loose(const Attempt& attempt);

  Attempt solve_by_barrier_method(const std::shared_ptr<TNLP>& tnlp, const NlpInfo& info);
  Attempt retry_with_l1_penalty(const std::shared_ptr<TNLP>& tnlp, const NlpInfo& info,
                                Attempt first);

  // interior_point_route.cpp
  struct RunOptions;
  Attempt solve_interior_point(const std::shared_ptr<TNLP>& tnlp);
  LinearSolverFactory take_linear_solver_factory(const TivakConfig& config);
  RunSettings run_settings(TNLP& tnlp, const RunOptions& options) const;
  SolverReturn iterate(SolveContext& context, const RunOptions& options, TNLP& tnlp);

  // l1_penalty_route.cpp. Nothing if the route does not apply to the problem.
  std::optional<Attempt> solve_l1_penalty(const std::shared_ptr<TNLP>& tnlp);

  // sqp_route.cpp
  ApplicationReturnStatus solve_active_set_sqp(const std::shared_ptr<TNLP>& tnlp);

  OptionsList options_;
  Journalist journalist_;
  RestorationFactoryProvider restoration_factory_provider_;
  PostConvergenceHook hook_;
  LinearSolverFactory linear_solver_factory_;
  std::shared_ptr<Diagnostics> diagnostics_;
  bool capture_iterations_ = false;
  std::optional<SqpWarmStart> sqp_warm_start_;

  SolveStatistics statistics_;
  std::shared_ptr<SharedLinearSolveStats> linear_solve_stats_;
  std::optional<WorkingSet> last_working_set_;
};

}  // namespace velkin
