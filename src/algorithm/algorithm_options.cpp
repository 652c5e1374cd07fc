/*
 * Turns the user's option list into AlgorithmOptions, one group of options per function. The
 * readers share a result that starts with the defaults of the struct, and an option left unset
 * keeps what the field holds at that moment. That makes the order matter: read_method runs first
 * and may replace defaults with those of Mehrotra's method, and the later readers then put the
 * user's explicit choices on top. The linear solver is settled last, straight from the list.
 */
#include "algorithm/algorithm_options.hpp"

#include "common/option_reader.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// Mehrotra's predictor-corrector method takes every step, from a start well inside the bounds.
void use_mehrotra_defaults(AlgorithmOptions& o) {
  // These act as defaults, not as forced values: the readers of the single options run later, so
  // an explicit mu_oracle or alpha_for_y still wins.
  o.mu_oracle = MuOracle::Probing;
  o.adaptive_mu_globalization = MuGlobalization::NeverMonotoneMode;
  o.accept_every_trial_step = true;
  o.alpha_for_y = AlphaForY::BoundMult;
  // The ordinary default is 0.01 for all four push and fraction fields.
  o.bound_push = o.slack_bound_push = 10.0;
  o.bound_frac = o.slack_bound_frac = 0.2;
  o.constr_mult_init_max = 0.0;
  o.bound_mult_init_val = 10.0;
  o.least_square_init_primal = true;
}

void read_method(const OptionReader& read, AlgorithmOptions& o) {
  read("mehrotra_algorithm", o.mehrotra_algorithm, "yes");
  // Has to follow the read above and precede the other groups; run later, it would overwrite what
  // the user chose.
  if (o.mehrotra_algorithm) use_mehrotra_defaults(o);

  const auto mu_strategy = read.text("mu_strategy");
  // An unset mu_strategy compares unequal to "adaptive", so the result is monotone unless
  // Mehrotra's method is on.
  o.mu_strategy_adaptive = o.mehrotra_algorithm || mu_strategy == "adaptive";
  // Warns just when the user named another strategy. With mehrotra_algorithm=yes, an unset
  // mu_strategy gives the adaptive update silently, while "monotone" gives the same update and the
  // warning.
  if (o.mehrotra_algorithm && mu_strategy && *mu_strategy != "adaptive") {
    VELKIN_WARN(logging::kAlgorithm,
                "velkin: mehrotra_algorithm=yes requires mu_strategy=adaptive; ignoring "
                "mu_strategy=monotone.");
  }
  read("hessian_approximation", o.hessian_limited_memory, "limited-memory");
  read("linear_system_scaling", o.linear_system_scaling, LinearSystemScaling::None,
       {{"ruiz", LinearSystemScaling::Ruiz}, {"mc19", LinearSystemScaling::Mc19}});
  read("linear_scaling_on_demand", o.linear_scaling_on_demand);
}

// The limits are read independently of one another: tol = 1e-10 leaves acceptable_tol at 1e-6.
void read_termination(const OptionReader& read, AlgorithmOptions& o) {
  read("tol", o.tol);
  read("dual_inf_tol", o.dual_inf_tol);
  read("constr_viol_tol", o.constr_viol_tol);
  read("compl_inf_tol", o.compl_inf_tol);
  read("max_iter", o.max_iter);
  read("max_cpu_time", o.max_cpu_time);
  read("max_wall_time", o.max_wall_time);
  read("acceptable_tol", o.acceptable_tol);
  read("acceptable_dual_inf_tol", o.acceptable_dual_inf_tol);
  read("acceptable_constr_viol_tol", o.acceptable_constr_viol_tol);
  read("acceptable_compl_inf_tol", o.acceptable_compl_inf_tol);
  read("acceptable_obj_change_tol", o.acceptable_obj_change_tol);
  read("acceptable_iter", o.acceptable_iter);
  read("infeas_stationarity_tol", o.infeas_stationarity_tol);
  read("infeas_viol_kappa", o.infeas_viol_kappa);
  read("infeas_max_streak", o.infeas_max_streak);
}

// Read whichever strategy mu_strategy selected, so these fields are filled in for the monotone and
// the adaptive update alike.
void read_barrier_parameter(const OptionReader& read, AlgorithmOptions& o) {
  read("mu_init", o.mu_init);
  read("mu_max", o.mu_max);
  read("mu_max_fact", o.mu_max_fact);
  read("mu_min", o.mu_min);
  read("mu_target", o.mu_target);
  read("mu_linear_decrease_factor", o.mu_linear_decrease_factor);
  read("mu_superlinear_decrease_power", o.mu_superlinear_decrease_power);
  read("mu_allow_fast_monotone_decrease", o.mu_allow_fast_monotone_decrease, "yes");
  read("barrier_tol_factor", o.barrier_tol_factor);
}

void read_oracle(const OptionReader& read, AlgorithmOptions& o) {
  // Under Mehrotra's method the field holds Probing on entry, and an unset option leaves it there.
  // QualityFunction is passed apart from the list of names, as the value that no listed name
  // stands for.
  read("mu_oracle", o.mu_oracle, MuOracle::QualityFunction,
       {{"probing", MuOracle::Probing}, {"loqo", MuOracle::Loqo}});
  read("sigma_max", o.sigma_max);
  read("sigma_min", o.sigma_min);
  read("quality_function_norm_type", o.quality_function_norm_type, QualityNormType::TwoNormSquared,
       {{"1-norm", QualityNormType::OneNorm},
        {"2-norm", QualityNormType::TwoNorm},
        {"max-norm", QualityNormType::MaxNorm}});
  read("quality_function_centrality", o.quality_function_centrality, Centrality::None,
       {{"log", Centrality::Log},
        {"reciprocal", Centrality::Reciprocal},
        {"cubed-reciprocal", Centrality::CubedReciprocal}});
  // The choice of a term is stored as a flag, true for "cubic".
  read("quality_function_balancing_term", o.quality_function_balancing_cubic, "cubic");
  read("quality_function_max_section_steps", o.quality_function_max_section_steps);
  read("quality_function_section_sigma_tol", o.quality_function_section_sigma_tol);
  read("quality_function_section_qf_tol", o.quality_function_section_qf_tol);
  read("probing_iterate_quality_factor", o.probing_iterate_quality_factor);
}

void read_globalization(const OptionReader& read, AlgorithmOptions& o) {
  // As with the oracle, Mehrotra's NeverMonotoneMode stays unless the user sets this option.
  read("adaptive_mu_globalization", o.adaptive_mu_globalization, MuGlobalization::ObjConstrFilter,
       {{"never-monotone-mode", MuGlobalization::NeverMonotoneMode},
        {"kkt-error", MuGlobalization::KktError}});
  read("adaptive_mu_safeguard_factor", o.adaptive_mu_safeguard_factor);
  read("adaptive_mu_monotone_init_factor", o.adaptive_mu_monotone_init_factor);
  read("adaptive_mu_restore_previous_iterate", o.adaptive_mu_restore_previous_iterate);
  // Read into a local first, so that a negative length can be dropped. With -1 the test below
  // fails and the field keeps its 4; 0 is accepted. Starting from the field's own value makes an
  // unset option write back the same number.
  int history_length = o.adaptive_mu_kkterror_red_iters;
  read("adaptive_mu_kkterror_red_iters", history_length);
  if (history_length >= 0) o.adaptive_mu_kkterror_red_iters = history_length;
  read("adaptive_mu_kkterror_red_fact", o.adaptive_mu_kkterror_red_fact);
}

void read_line_search(const OptionReader& read, AlgorithmOptions& o) {
  read("line_search_method", o.line_search_method, LineSearchMethod::Filter,
       {{"penalty", LineSearchMethod::Penalty}, {"cg-penalty", LineSearchMethod::CgPenalty}});
  read("accept_every_trial_step", o.accept_every_trial_step, "yes");
  // The hyphen and the underscore spelling of bound-mult mean the same rule.
  read("alpha_for_y", o.alpha_for_y, AlphaForY::Primal,
       {{"bound-mult", AlphaForY::BoundMult},
        {"bound_mult", AlphaForY::BoundMult},
        {"full", AlphaForY::Full},
        {"min", AlphaForY::Min},
        {"max", AlphaForY::Max}});
  read("watchdog_shortened_iter_trigger", o.watchdog_shortened_iter_trigger);
  read("watchdog_trial_iter_max", o.watchdog_trial_iter_max);
  read("soft_resto_pderror_reduction_factor", o.soft_resto_pderror_reduction_factor);
  read("max_soft_resto_iters", o.max_soft_resto_iters);
}

void read_output(const OptionReader& read, AlgorithmOptions& o) {
  read("print_info_string", o.print_info_string);
}

void read_warm_start(const OptionReader& read, AlgorithmOptions& o) {
  // This flag decides which initializer AlgBuilder creates; the values below are read whether or
  // not it is set.
  read("warm_start_init_point", o.warm_start_init_point);
  read("warm_start_bound_push", o.warm_start_bound_push);
  read("warm_start_bound_frac", o.warm_start_bound_frac);
  read("warm_start_slack_bound_push", o.warm_start_slack_bound_push);
  read("warm_start_slack_bound_frac", o.warm_start_slack_bound_frac);
  read("warm_start_mult_bound_push", o.warm_start_mult_bound_push);
  read("warm_start_mult_init_max", o.warm_start_mult_init_max);
  read("warm_start_target_mu", o.warm_start_target_mu);
}

/// The standard registry lists none of these, so only a list without a registry can hold them.
void read_cold_start(const OptionReader& read, AlgorithmOptions& o) {
  // Runs after use_mehrotra_defaults, so a listed value replaces Mehrotra's. With
  // mehrotra_algorithm=yes and bound_push=0.5, bound_push ends at 0.5 while slack_bound_push stays
  // at 10.
  read("bound_push", o.bound_push);
  read("bound_frac", o.bound_frac);
  read("slack_bound_push", o.slack_bound_push);
  read("slack_bound_frac", o.slack_bound_frac);
  read("constr_mult_init_max", o.constr_mult_init_max);
  read("bound_mult_init_val", o.bound_mult_init_val);
  // Assigned only when a text is present, which keeps the default "constant" otherwise.
  if (auto method = read.text("bound_mult_init_method")) o.bound_mult_init_method = *method;
  read("least_square_init_primal", o.least_square_init_primal, "yes");
}

}  // namespace

AlgorithmOptions AlgorithmOptions::from_options(const OptionsList& options) {
  AlgorithmOptions result;
  const OptionReader read(options);
  read_method(read, result);  // First: it changes the defaults of other options.
  read_termination(read, result);
  read_barrier_parameter(read, result);
  read_oracle(read, result);
  read_globalization(read, result);
  read_line_search(read, result);
  read_output(read, result);
  read_warm_start(read, result);
  read_cold_start(read, result);

  const auto linear_solver = options.get_string_value("linear_solver");
  // True unless the option is exactly "ma57". An unset option therefore gives true, although the
  // field starts as false. AlgBuilder passes this flag to the linear solver factory.
  result.linear_solver_other = !linear_solver || linear_solver->value != "ma57";
  return result;
}

}  // namespace velkin
