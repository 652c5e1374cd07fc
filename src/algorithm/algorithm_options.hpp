#pragma once

#include <string>

namespace velkin {

class OptionsList;

/// The rule that proposes the barrier parameter in the free mode of the adaptive update.
enum class MuOracle { Loqo, Probing, QualityFunction };
/// The test of progress that keeps the adaptive update in free mode.
enum class MuGlobalization { KktError, ObjConstrFilter, NeverMonotoneMode };
enum class LineSearchMethod { Filter, CgPenalty, Penalty };
/// The step size that moves the constraint multipliers.
enum class AlphaForY { Primal, BoundMult, Full, Min, Max };
enum class LinearSystemScaling { None, Ruiz, Mc19 };
enum class QualityNormType { OneNorm, TwoNormSquared, TwoNorm, MaxNorm };
/// The term of the quality function that penalises badly centred points.
enum class Centrality { None, Log, Reciprocal, CubedReciprocal };

/// The settings of the interior-point method. Fields are named after their options; the values
/// here hold for an option that the user left unset, also where the registry lists another default.
struct AlgorithmOptions {
  /// Never fails: an option that cannot be read counts as unset.
  [[nodiscard]] static AlgorithmOptions from_options(const OptionsList& options);

  // Choice of the method.
  bool mehrotra_algorithm = false;
  bool mu_strategy_adaptive = false;
  bool hessian_limited_memory = false;
  bool limited_memory_sr1 = false;  ///< No option sets it: the update is BFGS.

  // Linear systems.
  bool linear_solver_other = false;
  LinearSystemScaling linear_system_scaling = LinearSystemScaling::None;
  bool linear_scaling_on_demand = true;

  // Termination.
  double tol = 1e-8;
  double dual_inf_tol = 1.0;
  double constr_viol_tol = 1e-4;
  double compl_inf_tol = 1e-4;
  int max_iter = 3000;
  double max_cpu_time = 1e6;   ///< Seconds.
  double max_wall_time = 1e6;  ///< Seconds.
  double acceptable_tol = 1e-6;
  double acceptable_dual_inf_tol = 1e10;
  double acceptable_constr_viol_tol = 0.01;
  double acceptable_compl_inf_tol = 0.01;
  double acceptable_obj_change_tol = 1e20;
  int acceptable_iter = 15;
  double infeas_stationarity_tol = 1e-8;
  double infeas_viol_kappa = 100.0;
  int infeas_max_streak = 5;

  // Barrier parameter.
  double mu_init = 0.1;
  double mu_max = -1.0;  ///< Not positive: the barrier update chooses the bound.
  double mu_max_fact = 1000.0;
  double mu_min = 1e-11;
  double mu_target = 0.0;
  double mu_linear_decrease_factor = 0.2;
  double mu_superlinear_decrease_power = 1.5;
  bool mu_allow_fast_monotone_decrease = true;
  double barrier_tol_factor = 10.0;

  // Adaptive barrier update.
  MuOracle mu_oracle = MuOracle::QualityFunction;
  MuGlobalization adaptive_mu_globalization = MuGlobalization::ObjConstrFilter;
  double sigma_max = 100.0;
  double sigma_min = 1e-6;
  QualityNormType quality_function_norm_type = QualityNormType::TwoNormSquared;
  Centrality quality_function_centrality = Centrality::None;
  bool quality_function_balancing_cubic = false;
  int quality_function_max_section_steps = 8;
  double quality_function_section_sigma_tol = 0.01;
  double quality_function_section_qf_tol = 0.0;
  double probing_iterate_quality_factor = 1e4;
  double adaptive_mu_safeguard_factor = 0.0;
  double adaptive_mu_monotone_init_factor = 0.8;
  bool adaptive_mu_restore_previous_iterate = false;
  int adaptive_mu_kkterror_red_iters = 4;
  double adaptive_mu_kkterror_red_fact = 0.9999;

  // Line search.
  LineSearchMethod line_search_method = LineSearchMethod::Filter;
  bool accept_every_trial_step = false;
  AlphaForY alpha_for_y = AlphaForY::Primal;
  int watchdog_shortened_iter_trigger = 10;
  int watchdog_trial_iter_max = 3;
  double soft_resto_pderror_reduction_factor = 0.9999;
  int max_soft_resto_iters = 10;

  // Output.
  bool print_info_string = false;

  // Warm start.
  bool warm_start_init_point = false;
  double warm_start_bound_push = 1e-3;
  double warm_start_bound_frac = 1e-3;
  double warm_start_slack_bound_push = 1e-3;
  double warm_start_slack_bound_frac = 1e-3;
  double warm_start_mult_bound_push = 1e-3;
  double warm_start_mult_init_max = 1e6;
  double warm_start_target_mu = 0.0;

  // Cold start.
  double bound_push = 0.01;
  double bound_frac = 0.01;
  double slack_bound_push = 0.01;
  double slack_bound_frac = 0.01;
  double constr_mult_init_max = 1000.0;
  double bound_mult_init_val = 1.0;
  std::string bound_mult_init_method = "constant";
  bool least_square_init_primal = false;
};

}  // namespace velkin
