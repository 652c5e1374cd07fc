/*
 * Adds the options that govern step acceptance: backtracking and the watchdog, soft restoration,
 * the filter, corrector steps and the penalty function. Each function receives the registrar, sets
 * a category and adds options under it, and no state passes between the functions except through
 * that registrar. Few options here carry a plain description; the filter, corrector and penalty
 * groups pass each of theirs through no_effect. Where a number doubles as an off switch or as "no
 * limit", the lower end of the range is chosen so that this value is still admitted.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// With a primal step of 0.8 and a bound multiplier step of 0.5, primal gives 0.8, bound-mult 0.5,
// min 0.5, max 0.8 and full 1. The five names after full are accepted values too, but they act as
// primal and so give 0.8.
constexpr Choice kMultiplierStepSizes[] = {
    {"primal", "the primal step size"},
    {"bound-mult", "that of the bound multipliers"},
    {"min", "the smaller of the two"},
    {"max", "the larger of the two"},
    {"full", "a full step"},
    {"min-dual-infeas", "the same as primal"},
    {"safer-min-dual-infeas", "the same as primal"},
    {"primal-and-full", "the same as primal"},
    {"dual-and-full", "the same as primal"},
    {"acceptor", "the same as primal"},
};

constexpr Choice kCorrectors[] = {
    {"none", "no corrector"},
    {"affine", "a corrector from the affine step"},
    {"primal-dual", "a corrector from the primal-dual step"},
};

}  // namespace

void register_backtracking_options(OptionRegistrar& table) {
  table.set_registering_category("Line Search");
  // Both ends are excluded: a factor of 1 would repeat the rejected step and 0 would leave no step
  // at all. At 0.5 the trial sizes would run 1, 0.5, 0.25 and so on.
  table.add_number_option(
      "alpha_red_factor", 0.5, above(0).below(1),
      "Fractional reduction of the trial step size in the backtracking line search.",
      no_effect("The factor by which a rejected step would be shortened."));

  table.set_registering_category("Undocumented");
  table.add_yes_no_option("magic_steps", "no", "Enables magic steps.",
                          no_effect("Asks for a kind of step that the solver does not have."));

  // Ends the Undocumented category, under which the options below would otherwise be listed.
  table.set_registering_category("");
  // The bounds still limit the step when this is on; what falls away is the test that could reject
  // or shorten it further.
  table.add_yes_no_option(
      "accept_every_trial_step", "no", "Always accept the first trial step.",
      "Switches the line search off, so that the longest step within the bounds is always taken.");
  // The lowest admitted value, -1, stands for no limit, so it must not be treated as a count. A
  // value of 2 would mean that the third trial point is taken after two rejections.
  table.add_integer_option("accept_after_max_steps", -1, at_least(-1),
                           "Accept a trial point after maximal this number of steps even if it "
                           "does not satisfy line search conditions.",
                           no_effect("The number of rejected trial points after which the next "
                                     "would be taken, or -1 for no limit."));
  table.add_string_option(
      "alpha_for_y", "primal", kMultiplierStepSizes,
      "Method to determine the step size for constraint multipliers (alpha_y) .",
      "Chooses the step size of the constraint multipliers from the primal one and that of the "
      "bound multipliers.");
  table.add_number_option(
      "alpha_for_y_tol", 10, at_least(0),
      "Tolerance for switching to full equality multiplier steps.",
      no_effect("The threshold at which the constraint multipliers would take a full step."));
  table.add_number_option("tiny_step_tol", 2.220446049250313e-15, at_least(0),
                          "Tolerance for detecting numerically insignificant steps.",
                          no_effect("The relative size below which a step counts as negligible."));
  // This threshold applies to the multiplier step and works together with tiny_step_tol: a step
  // that is negligible by that measure would end the solve if the multipliers hardly move either.
  table.add_number_option(
      "tiny_step_y_tol", 0.01, at_least(0),
      "Tolerance for quitting because of numerically insignificant steps.",
      no_effect(
          "The size of the multiplier step below which negligible steps would end the solve."));
  // With the defaults, ten shortened steps in a row start the watchdog, which then tries up to
  // three full steps before going back to its starting point. Zero has to stay in the range
  // because it switches the watchdog off.
  table.add_integer_option("watchdog_shortened_iter_trigger", 10, at_least(0),
                           "Number of shortened iterations that trigger the watchdog.",
                           "After this many shortened steps in a row the line search tries full "
                           "steps, and 0 switches that off.");
  // The minimum is 1, unlike that of the trigger, since switching off is the trigger's task and a
  // started watchdog needs a step to try.
  table.add_integer_option(
      "watchdog_trial_iter_max", 3, at_least(1), "Maximum number of watchdog iterations.",
      "The number of full steps that the watchdog tries before it returns to where it began.");
}

void register_soft_restoration_options(OptionRegistrar& table) {
  table.set_registering_category("Restoration Phase");
  table.add_yes_no_option("expect_infeasible_problem", "no",
                          "Enable heuristics to quickly detect an infeasible problem.",
                          no_effect("Declares that the problem probably has no feasible point."));
  // This threshold and the next work in opposite directions: a violation below 0.001 would end the
  // expectation of infeasibility, whereas multipliers above 1e8 would raise it.
  table.add_number_option(
      "expect_infeasible_problem_ctol", 0.001, at_least(0),
      "Threshold for disabling \"expect_infeasible_problem\" option.",
      no_effect("The constraint violation below which infeasibility would no longer be expected."));
  table.add_number_option(
      "expect_infeasible_problem_ytol", 1e8, above(0),
      "Multiplier threshold for activating \"expect_infeasible_problem\" option.",
      no_effect("The size of the multipliers above which infeasibility would be expected."));
  table.add_yes_no_option("start_with_resto", "no",
                          "Whether to switch to restoration phase in first iteration.",
                          no_effect("Asks that the solve begin by restoring feasibility."));
  // At 0.9999 an error of 1 has to fall to 0.9999 or less, so very slow progress is enough. Zero
  // is admitted as the off switch and not as a demand for a vanishing error.
  table.add_number_option("soft_resto_pderror_reduction_factor", 0.9999, at_least(0),
                          "Required reduction in primal-dual error in the soft restoration phase.",
                          "A soft restoration step must shrink the primal-dual error by this "
                          "factor, and 0 switches such steps off.");
  // The count is of successive steps, so it bounds one unbroken run and not the total over a
  // solve.
  table.add_integer_option(
      "max_soft_resto_iters", 10, at_least(0),
      "Maximum number of iterations performed successively in soft restoration phase.",
      "After this many soft restoration steps in a row the full restoration phase takes over.");
}

void register_filter_options(OptionRegistrar& table) {
  table.set_registering_category("Line Search");
  // This factor and theta_min_fact would scale the same kind of quantity to a ceiling and a
  // threshold: a violation of 2 gives 20000 and 0.0002. Keep the ceiling's factor the larger of
  // the two.
  table.add_number_option(
      "theta_max_fact", 10000, above(0),
      "Determines upper bound for constraint violation in the filter.",
      no_effect("Scales the largest constraint violation that the filter admits."));
  table.add_number_option(
      "theta_min_fact", 0.0001, above(0),
      "Determines constraint violation threshold in the switching rule.",
      no_effect("Scales the constraint violation below which a step must lower the objective."));
  // A predicted decrease of 100 would have to yield an actual one of at least 1e-6.
  table.add_number_option(
      "eta_phi", 1e-8, above(0).below(0.5), "Relaxation factor in the Armijo condition.",
      no_effect("The share of the predicted decrease that a step must achieve."));
  // The switching rule weighs the predicted decrease raised to s_phi against delta times the
  // violation raised to s_theta. For a decrease of 0.1 and a violation of 0.001 the two sides are
  // 0.1^2.3 = 0.005 and 0.001^1.1 = 0.0005, so the decrease outweighs the violation tenfold.
  table.add_number_option(
      "delta", 1, above(0), "Multiplier for constraint violation in the switching rule.",
      no_effect("The weight of the constraint violation in the switching rule."));
  table.add_number_option("s_phi", 2.3, above(1),
                          "Exponent for linear barrier function model in the switching rule.",
                          no_effect("The power of the predicted decrease in the switching rule."));
  table.add_number_option(
      "s_theta", 1.1, above(1), "Exponent for current constraint violation in the switching rule.",
      no_effect("The power of the constraint violation in the switching rule."));
  table.add_number_option(
      "gamma_phi", 1e-8, above(0).below(1),
      "Relaxation factor in the filter margin for the barrier function.",
      no_effect("The margin by which a step must improve the barrier objective."));
  table.add_number_option(
      "gamma_theta", 1e-5, above(0).below(1),
      "Relaxation factor in the filter margin for the constraint violation.",
      no_effect("The margin by which a step must improve the constraint violation."));
  table.add_number_option(
      "alpha_min_frac", 0.05, above(0).below(1),
      "Safety factor for the minimal step size (before switching to restoration phase).",
      no_effect("Scales the step size at which the line search gives up."));
  // Zero would mean no corrections. With the default 4 and a kappa_soc of 0.99, a violation of 1
  // would have to be at most 0.99 after the first correction and 0.99^4 = 0.961 after the fourth.
  table.add_integer_option(
      "max_soc", 4, at_least(0),
      "Maximum number of second order correction trial steps at each iteration.",
      no_effect("Limits the second-order corrections of one line search."));
  table.add_number_option(
      "kappa_soc", 0.99, above(0),
      "Factor in the sufficient reduction rule for second order correction.",
      no_effect("The factor by which each second-order correction must lower the violation."));
  table.add_number_option(
      "obj_max_inc", 5, above(1),
      "Determines the upper bound on the acceptable increase of barrier objective function.",
      no_effect("Limits how much the barrier objective may grow in one step."));
  // Zero is admitted here and rules resets out, whereas filter_reset_trigger starts at 1 because a
  // reset needs at least one held-up iteration to prompt it.
  table.add_integer_option("max_filter_resets", 5, at_least(0),
                           "Maximal allowed number of filter resets",
                           no_effect("Limits how often the filter is emptied."));
  table.add_integer_option(
      "filter_reset_trigger", 5, at_least(1), "Number of iterations that trigger the filter reset.",
      no_effect("The number of iterations held up by the filter before it is emptied."));
}

void register_corrector_options(OptionRegistrar& table) {
  table.set_registering_category("Line Search");
  table.add_string_option("corrector_type", "none", kCorrectors,
                          "The type of corrector steps that should be taken.",
                          no_effect("Chooses a corrector step to try before the line search."));
  // This switch and the next default to "yes", but they have nothing to skip while corrector_type
  // is "none".
  table.add_yes_no_option("skip_corr_if_neg_curv", "yes",
                          "Whether to skip the corrector step in negative curvature iteration.",
                          no_effect("Asks for no corrector step where the curvature is negative."));
  table.add_yes_no_option(
      "skip_corr_in_monotone_mode", "yes",
      "Whether to skip the corrector step during monotone barrier parameter mode.",
      no_effect("Asks for no corrector step while mu is lowered monotonically."));
  table.add_number_option("corrector_compl_avrg_red_fact", 1, above(0),
                          "Complementarity tolerance factor for accepting corrector step.",
                          no_effect("Limits the complementarity after a corrector step."));
  // An integer limited to 0 and 1 picks one of two forms; a further form would need the upper
  // limit raised as well.
  table.add_integer_option("soc_method", 0, at_least(0).at_most(1),
                           "Ways to apply second order correction",
                           no_effect("Chooses between two forms of the second-order correction."));
}

void register_penalty_options(OptionRegistrar& table) {
  table.set_registering_category("Line Search");
  table.add_number_option(
      "nu_init", 1e-6, above(0), "Initial value of the penalty parameter.",
      no_effect("The first weight of the violation in the penalty line search."));
  // The increment is added and not multiplied: one raise from the initial 1e-6 would give 1e-6 +
  // 1e-4 = 1.01e-4. Zero is excluded, as it would leave the weight unchanged.
  table.add_number_option(
      "nu_inc", 0.0001, above(0), "Increment of the penalty parameter.",
      no_effect("The amount added when the penalty line search raises its weight."));
  table.add_number_option(
      "rho", 0.1, above(0).below(1), "Value in penalty parameter update formula.",
      no_effect("A constant in the rule by which the penalty line search raises its weight."));
}

}  // namespace velkin::option_sections
