/*
 * Adds the options for function scaling, single iterations, the quasi-Newton Hessian and the
 * monotone barrier strategy to a registrar that the caller passes in. A category set on the
 * registrar holds for the options added after it, so the order of statements decides where an
 * option is listed. The functions share no state but the registrar, and each sets a category
 * before adding anything, so none relies on what another left behind. Texts wrapped in no_effect
 * are worded as what a setting asks for or would do; keep wrapper and wording in step when
 * behaviour changes.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// For the violations (3, -4) the three norms give 7, 5 and 4.
constexpr Choice kViolationNorms[] = {
    {"1-norm", "the sum of magnitudes"},
    {"2-norm", "the Euclidean length"},
    {"max-norm", "the largest magnitude"},
};

constexpr Choice kQuasiNewtonUpdates[] = {
    {"bfgs", "the BFGS update"},
    {"sr1", "the symmetric rank-one update"},
};

// The four scalar entries share one explanation, so users can tell them apart by name alone;
// constant takes no account of the steps.
constexpr Choice kQuasiNewtonScalings[] = {
    {"scalar1", "a multiple estimated from the steps"},
    {"scalar2", "a multiple estimated from the steps"},
    {"scalar3", "a multiple estimated from the steps"},
    {"scalar4", "a multiple estimated from the steps"},
    {"constant", "a fixed multiple"},
};

}  // namespace

void register_nlp_scaling_options(OptionRegistrar& table) {
  table.set_registering_category("NLP Scaling");
  // The default 1 leaves the objective unchanged, and kUnbounded admits negative factors as well.
  table.add_number_option("obj_scaling_factor", 1, kUnbounded,
                          "Scaling factor for the objective function.",
                          no_effect("A constant by which the objective would be multiplied."));
  // A function whose largest first gradient entry is 1000 gets the factor 100 / 1000 = 0.1, while
  // one whose entries stay within 100 needs no shrinking.
  table.add_number_option("nlp_scaling_max_gradient", 100, above(0),
                          "Maximum gradient after NLP scaling.",
                          "Gradient-based scaling shrinks each function until no entry of its "
                          "gradient at the starting point exceeds this.");
  // Zero is the default and means that no target is set, so the range has to include it.
  table.add_number_option("nlp_scaling_obj_target_gradient", 0, at_least(0),
                          "Target value for objective function gradient size.",
                          "If positive, gradient-based scaling makes the largest entry of the "
                          "objective's first gradient this large.");
  table.add_number_option("nlp_scaling_constr_target_gradient", 0, at_least(0),
                          "Target value for constraint function gradient size.",
                          "If positive, this is the gradient size at which gradient-based scaling "
                          "aims for the constraints.");
  // This floor wins over the gradient limit: a largest entry of 1e12 asks for 100 / 1e12 = 1e-10,
  // yet the factor stays at 1e-8 and the scaled entry at 1e4.
  table.add_number_option("nlp_scaling_min_value", 1e-8, at_least(0),
                          "Minimum value of gradient-based scaling values.",
                          "Gradient-based scaling uses no factor below this value.");
}

void register_iteration_options(OptionRegistrar& table) {
  table.set_registering_category("Line Search");
  table.add_number_option(
      "kappa_sigma", 1e10, above(0),
      "Factor limiting the deviation of dual variables from primal estimates.",
      no_effect("Limits how far a bound multiplier may lie from mu divided by its slack."));
  table.add_yes_no_option(
      "recalc_y", "no",
      "Tells the algorithm to recalculate the equality and inequality multipliers as least square "
      "estimates.",
      no_effect(
          "Asks for the constraint multipliers to be estimated afresh near feasible points."));
  table.add_number_option("recalc_y_feas_tol", 1e-6, above(0),
                          "Feasibility threshold for recomputation of multipliers.",
                          no_effect("The constraint violation below which recalc_y would apply."));

  table.set_registering_category("Step Calculation");
  // The oracle and line search that this selects give way to options the user has set, so code
  // applying it must tell a set value from a default one.
  table.add_yes_no_option("mehrotra_algorithm", "no",
                          "Indicates whether to do Mehrotra's predictor-corrector algorithm.",
                          "Forces the adaptive barrier strategy and, unless their options are set, "
                          "selects the probing oracle and steps without a line search.");

  table.set_registering_category("Undocumented");
  table.add_yes_no_option("sb", "no", "Whether to skip printing the start-up banner.",
                          no_effect("Asks for a solve without a banner."));

  table.set_registering_category("Miscellaneous");
  table.add_yes_no_option(
      "timing_statistics", "no",
      "Indicates whether to measure time spend in components of Runel and NLP evaluation",
      no_effect("The timers always run, and print_timing_statistics shows them."));

  table.set_registering_category("Termination");
  // A small scaled error is not enough by itself: at exactly 1e-8 this test passes, but the solve
  // goes on while one of the three thresholds is exceeded.
  table.add_number_option("tol", 1e-8, above(0), "Desired convergence tolerance (relative).",
                          "The interior-point method converges when the scaled optimality error is "
                          "at most this and the three thresholds on its parts hold.");
  table.add_number_option(
      "s_max", 100, above(0), "Scaling threshold for the NLP error.",
      no_effect("The size of the multipliers from which on the optimality error is scaled down."));

  table.set_registering_category("NLP");
  table.add_number_option(
      "kappa_d", 1e-5, at_least(0), "Weight for linear damping term (to handle one-sided bounds).",
      no_effect("The weight of the term that keeps a variable with one bound from drifting away."));

  // The category is set a second time because NLP came in between; without this call the two
  // options below would be listed there.
  table.set_registering_category("Line Search");
  table.add_number_option(
      "slack_move", 1.8189894035458565e-12, at_least(0), "Correction size for very small slacks.",
      no_effect("The size of the correction that a vanishing slack would get."));
  table.add_string_option(
      "constraint_violation_norm_type", "1-norm", kViolationNorms,
      "Norm to be used for the constraint violation in the line search.",
      no_effect("The norm in which the line search would measure the constraint violation."));
}

void register_limited_memory_options(OptionRegistrar& table) {
  table.set_registering_category("Hessian Approximation");
  table.add_integer_option(
      "limited_memory_max_history", 6, at_least(0),
      "Maximum size of the history for the limited quasi-Newton Hessian approximation.",
      no_effect("The number of recent steps in the quasi-Newton Hessian."));
  table.add_string_option(
      "limited_memory_update_type", "bfgs", kQuasiNewtonUpdates,
      "Quasi-Newton update formula for the limited memory quasi-Newton approximation.",
      no_effect("Chooses the formula that updates the quasi-Newton Hessian."));
  table.add_string_option(
      "limited_memory_initialization", "scalar1", kQuasiNewtonScalings,
      "Initialization strategy for the limited memory quasi-Newton approximation.",
      no_effect(
          "Chooses the multiple of the identity on which the quasi-Newton Hessian is built."));
  // The default 1 lies between the limits 1e-8 and 1e8 of the next two options. Their ranges
  // demand positive values but do not relate them to each other, so keep that order when changing
  // a default.
  table.add_number_option(
      "limited_memory_init_val", 1, above(0), "Value for B0 in low-rank update.",
      no_effect("The first multiple of the identity in the quasi-Newton Hessian."));
  table.add_number_option(
      "limited_memory_init_val_max", 1e8, above(0),
      "Upper bound on value for B0 in low-rank update.",
      no_effect("The largest multiple of the identity in the quasi-Newton Hessian."));
  table.add_number_option(
      "limited_memory_init_val_min", 1e-8, above(0),
      "Lower bound on value for B0 in low-rank update.",
      no_effect("The smallest multiple of the identity in the quasi-Newton Hessian."));
  table.add_integer_option("limited_memory_max_skipping", 2, at_least(1),
                           "Threshold for successive iterations where update is skipped.",
                           no_effect("Limits the quasi-Newton updates that are skipped in a row."));
  table.add_yes_no_option(
      "limited_memory_special_for_resto", "no",
      "Determines if the quasi-Newton updates should be special during the restoration phase.",
      no_effect("Asks for a separate quasi-Newton update in the restoration phase."));
}

void register_monotone_barrier_options(OptionRegistrar& table) {
  table.set_registering_category("Barrier Parameter Update");
  table.add_number_option("mu_init", 0.1, above(0), "Initial value for the barrier parameter.",
                          "The monotone strategy starts with this value of mu.");
  table.add_number_option(
      "barrier_tol_factor", 10, above(0), "Factor for mu in barrier stop test.",
      "A barrier problem counts as solved when its error is at most this factor times mu.");
  // This factor and the power below both give upper limits, so the smaller one counts. From mu =
  // 0.1 they give 0.02 and 0.1^1.5 = 0.032, so mu falls to at most 0.02; once mu is below 0.04 the
  // power gives the smaller value.
  table.add_number_option("mu_linear_decrease_factor", 0.2, above(0).below(1),
                          "Determines linear decrease rate of barrier parameter.",
                          "A monotone decrease takes mu to at most this factor times its value.");
  // The power has to exceed 1, because a power of 1 would leave mu where it is.
  table.add_number_option(
      "mu_superlinear_decrease_power", 1.5, above(1).below(2),
      "Determines superlinear decrease rate of barrier parameter.",
      "A monotone decrease takes mu to at most its value raised to this power.");
  // Suppose the error stays at 0.1 while mu is 0.1. The test against 10 * 0.1 = 1 passes and mu
  // drops to 0.02; the test against 0.2 passes too and mu drops to 0.0028; the limit is then
  // 0.028, so the decreases end there.
  table.add_yes_no_option("mu_allow_fast_monotone_decrease", "yes",
                          "Allow skipping of barrier problem if barrier test is already met.",
                          "Lets mu fall several times in one iteration while the point already "
                          "solves each barrier problem.");
  // Keeping tau below 1 would leave part of the distance uncovered: at 0.99 a variable 1 away from
  // its bound could move 0.99 towards it.
  table.add_number_option(
      "tau_min", 0.99, above(0).below(1), "Lower bound on fraction-to-the-boundary parameter tau.",
      no_effect("The least share of the distance to a bound that a step is allowed to cover."));
}

}  // namespace velkin::option_sections
