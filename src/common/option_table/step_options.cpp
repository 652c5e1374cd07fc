/*
 * Registers the options for computing a step, picking mu by an oracle, running a restoration and
 * starting warm. Each function first sets the category, which holds for the options added after
 * it, so no function depends on what an earlier one left behind. An option has a name, a default,
 * a range or a table of choices, a short text and a longer one. Where the longer text is wrapped
 * in no_effect, the value changes nothing, as in all of the refinement, perturbation and
 * restoration sections.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// Gives yes and no a text of their own for neg_curv_test_reg, which is therefore a string option.
// The options added through add_yes_no_option pass no texts for the two values.
constexpr Choice kYesOrNo[] = {
    {"yes", "count the shift"},
    {"no", "leave the shift out"},
};

// The ratio is that of the smallest complementarity product to the average, which is 1 when all
// products are equal and falls as one lags behind. At a ratio of 0.5, reciprocal gives 2 and
// cubed-reciprocal gives 8, so the last entry punishes a straggler hardest.
constexpr Choice kCentralityTerms[] = {
    {"none", "no term"},
    {"log", "the logarithm of that ratio"},
    {"reciprocal", "its reciprocal"},
    {"cubed-reciprocal", "the cube of its reciprocal"},
};

// The excess is what remains of the infeasibility after the complementarity is taken off: with 5
// and 3 it is 2, whose cube is 8.
constexpr Choice kBalancingTerms[] = {
    {"none", "no term"},
    {"cubic", "the cube of the excess"},
};

}  // namespace

void register_refinement_options(OptionRegistrar& table) {
  table.set_registering_category("Step Calculation");
  table.add_yes_no_option("fast_step_computation", "no",
                          "Indicates if the linear system should be solved quickly.",
                          no_effect("Asks for less work on the linear system of each step."));
  // Together with max_refinement_steps this describes a window of 1 to 10 refinements by default.
  // 0 is in range and stands for a step that needs no refinement.
  table.add_integer_option("min_refinement_steps", 1, at_least(0),
                           "Minimum number of iterative refinement steps per linear system solve.",
                           no_effect("The least number of times that a step is refined."));
  table.add_integer_option("max_refinement_steps", 10, at_least(0),
                           "Maximum number of iterative refinement steps per linear system solve.",
                           no_effect("The largest number of times that a step is refined."));
  table.add_number_option(
      "residual_ratio_max", 1e-10, above(0), "Iterative refinement tolerance",
      no_effect("The relative residual at which the refinement of a step ends."));
  // Far looser than residual_ratio_max, which leaves a band between the two: a residual of 1e-8
  // misses the target of 1e-10 but is still below 1e-5, so it would not mark the system as
  // singular.
  table.add_number_option(
      "residual_ratio_singular", 1e-5, above(0),
      "Threshold for declaring linear system singular after failed iterative refinement.",
      no_effect("The relative residual above which a system counts as singular."));
  // So close to 1 that nearly any decrease is enough: a residual ratio of 1 would only have to
  // fall to 0.999999999.
  table.add_number_option(
      "residual_improvement_factor", 0.999999999, above(0),
      "Minimal required reduction of residual test ratio in iterative refinement.",
      no_effect("The factor by which each refinement must lower the residual."));
  // 0 is the default and also the value for no curvature test, so the range has to include it.
  table.add_number_option(
      "neg_curv_test_tol", 0, at_least(0), "Tolerance for heuristic to ignore wrong inertia.",
      no_effect("The tolerance of a curvature test in place of the inertia test, or 0 for none."));
  table.add_string_option(
      "neg_curv_test_reg", "yes", kYesOrNo,
      "Whether the inertia-free curvature test takes the primal regularization into account.",
      no_effect("Chooses whether the curvature test counts the shift of the Hessian."));
}

// The texts describe the life of one shift. With the defaults, the first try is 0.0001, the first
// increase multiplies it by 100 to give 0.01, and a later increase by 8 gives 0.08. The next
// iteration would begin from a third of the last shift, and 1e-20 and 1e20 bound the whole range.
void register_perturbation_options(OptionRegistrar& table) {
  table.set_registering_category("Step Calculation");
  table.add_number_option(
      "max_hessian_perturbation", 1e20, above(0),
      "Maximum value of regularization parameter for handling negative curvature.",
      no_effect("The largest shift of the Hessian before a step is given up."));
  table.add_number_option("min_hessian_perturbation", 1e-20, at_least(0),
                          "Smallest perturbation of the Hessian block.",
                          no_effect("The smallest nonzero shift of the Hessian."));
  // The limit is above 1 and not above 0, because a factor of 1 or less would not make the shift
  // grow. The same holds for perturb_inc_fact.
  table.add_number_option(
      "perturb_inc_fact_first", 100, above(1),
      "Increase factor for x-s perturbation for very first perturbation.",
      no_effect("The factor by which the shift of the Hessian grows when it is first needed."));
  table.add_number_option(
      "perturb_inc_fact", 8, above(1), "Increase factor for x-s perturbation.",
      no_effect("The factor by which a shift of the Hessian grows when it is too small."));
  // Both ends are open, since 1 would keep the last shift as it is and 0 would wipe it out. The
  // default is one third in double precision, so a shift of 0.03 would become about 0.01.
  table.add_number_option(
      "perturb_dec_fact", 0.3333333333333333, above(0).below(1),
      "Decrease factor for x-s perturbation.",
      no_effect(
          "The factor by which the last shift of the Hessian shrinks for the next iteration."));
  table.add_number_option("first_hessian_perturbation", 0.0001, above(0),
                          "Size of first x-s perturbation tried.",
                          no_effect("The first shift of the Hessian that is tried."));
  // Read with the exponent below, the shift is this value times mu to that power. With mu at
  // 0.0001 the defaults give 1e-8 times 0.1, or 1e-9, and an exponent of 0 would make the shift
  // independent of mu.
  table.add_number_option(
      "jacobian_regularization_value", 1e-8, at_least(0),
      "Size of the regularization for rank-deficient constraint Jacobians.",
      no_effect("Scales the shift of the constraint block when the Jacobian lacks full rank."));
  table.add_number_option(
      "jacobian_regularization_exponent", 0.25, at_least(0),
      "Exponent for mu in the regularization for rank-deficient constraint Jacobians.",
      no_effect("The power of mu in the shift of the constraint block."));
  table.add_yes_no_option(
      "perturb_always_cd", "no", "Active permanent perturbation of constraint linearization.",
      no_effect("Asks for the constraint block to be shifted in every iteration."));
}

// An oracle picks mu as sigma times the average complementarity, and the options here bound and
// steer the choice of sigma. With an average of 0.01, the default limits let mu range from 1e-8 to
// 1. The options that begin with quality_function_ matter only while that oracle is the one in
// use, whereas probing_iterate_quality_factor belongs to the probing oracle.
void register_barrier_oracle_options(OptionRegistrar& table) {
  table.set_registering_category("Barrier Parameter Update");
  table.add_number_option(
      "sigma_max", 100, above(0), "Maximum value of the centering parameter.",
      "The upper limit on the factor by which an oracle multiplies the average complementarity.");
  table.add_number_option("sigma_min", 1e-6, at_least(0),
                          "Minimum value of the centering parameter.",
                          "The lower limit on the factor by which the quality-function oracle "
                          "multiplies the average complementarity.");
  table.add_string_option("quality_function_norm_type", "2-norm-squared", kErrorNorms,
                          "Norm used for components of the quality function.",
                          "The norm in which the quality function measures the predicted "
                          "infeasibilities and complementarity.");
  table.add_string_option("quality_function_centrality", "none", kCentralityTerms,
                          "The penalty term for centrality that is included in quality function.",
                          "Adds a term to the quality function that grows as the smallest "
                          "complementarity product falls behind the average.");
  table.add_string_option("quality_function_balancing_term", "none", kBalancingTerms,
                          "The balancing term included in the quality function for centrality.",
                          "Adds a term to the quality function that grows as the infeasibility "
                          "exceeds the complementarity.");
  // A golden-section step keeps about 0.618 of the interval, so the default of eight steps leaves
  // roughly 2 percent of it. Raising the accuracy of the search therefore takes more steps here as
  // well as smaller tolerances below.
  table.add_integer_option(
      "quality_function_max_section_steps", 8, at_least(0),
      "Maximum number of search steps during direct search procedure determining the optimal "
      "centering parameter.",
      "Limits the golden-section steps in the search for the best centering parameter.");
  // The tolerance is relative, which is why it has to stay below 1: at 1 the starting interval
  // could already pass as small enough.
  table.add_number_option(
      "quality_function_section_sigma_tol", 0.01, at_least(0).below(1),
      "Tolerance for the section search procedure determining the optimal centering parameter (in "
      "sigma space).",
      "The golden-section search ends when its interval is this small, relatively.");
  // With the default of 0, only values that do not differ at all meet this test, so the width of
  // the interval and the limit on steps normally end the search.
  table.add_number_option("quality_function_section_qf_tol", 0, at_least(0).below(1),
                          "Tolerance for the golden section search procedure determining the "
                          "optimal centering parameter (in the function value space).",
                          "The golden-section search ends when the values of the quality function "
                          "differ by this little, relatively.");
  // With mu at 1e-6 the default allows an average complementarity of up to 0.01 before the oracle
  // asks for a restoration. A large average beside a small mu shows that the iterate has drifted
  // away from the barrier problem it should be solving.
  table.add_number_option("probing_iterate_quality_factor", 10000, at_least(0),
                          "Iterate-quality guard for the probing (Mehrotra) mu oracle.",
                          "The probing oracle asks for a restoration when the average "
                          "complementarity exceeds this factor times mu, and 0 switches that off.");
}

// When one of these options is put to use, its no_effect wrapper has to go in the same change, or
// the text will deny what the option does.
void register_restoration_options(OptionRegistrar& table) {
  table.set_registering_category("Restoration Phase");
  // At 0.9, a restoration that began with a violation of 10 would have to reach 9. The value 1 is
  // excluded because it would ask for no reduction at all.
  table.add_number_option(
      "required_infeasibility_reduction", 0.9, at_least(0).below(1),
      "Required reduction of infeasibility before leaving restoration phase.",
      no_effect("The factor by which a restoration must lower the constraint violation."));
  table.add_integer_option("max_resto_iter", 3000000, at_least(0),
                           "Maximum number of successive iterations in restoration phase.",
                           no_effect("Limits the iterations of one restoration."));
  table.add_yes_no_option(
      "evaluate_orig_obj_at_resto_trial", "yes",
      "Determines if the original objective function should be evaluated at restoration phase "
      "trial points.",
      no_effect("Asks for the objective to be evaluated at the trial points of a restoration."));
  table.add_number_option(
      "resto_penalty_parameter", 1000, above(0),
      "Penalty parameter in the restoration phase objective function.",
      no_effect("The weight of the constraint violation in the restoration problem."));
  table.add_number_option(
      "resto_proximity_weight", 1, at_least(0),
      "Weighting factor for the proximity term in restoration phase objective.",
      no_effect("The weight of the distance from the point at which the restoration began."));
  table.add_number_option(
      "bound_mult_reset_threshold", 1000, at_least(0),
      "Threshold for resetting bound multipliers after the restoration phase.",
      no_effect("The size above which the bound multipliers are reset after a restoration."));
  // Unlike the 1000 for bound multipliers, the default of 0 describes a reset of any constraint
  // multiplier that is not zero.
  table.add_number_option(
      "constr_mult_reset_threshold", 0, at_least(0),
      "Threshold for resetting equality and inequality multipliers after restoration phase.",
      no_effect("The size above which the constraint multipliers are reset after a restoration."));
  table.add_number_option(
      "resto_failure_feasibility_threshold", 0, at_least(0),
      "Threshold for primal infeasibility to declare failure of restoration phase.",
      no_effect("The constraint violation by which a restoration would be judged to have failed."));
}

void register_warm_start_options(OptionRegistrar& table) {
  table.set_registering_category("Warm Start");
  table.add_number_option(
      "warm_start_bound_push", 0.001, above(0), "same as bound_push for the regular initializer",
      "The absolute distance by which a warm start moves the variables inside their bounds.");
  // The smaller of the two distances counts. Between the bounds 0 and 0.1 the share is 0.0001,
  // less than the push of 0.001, so a variable is moved by at most 0.0001. A share above 0.5 would
  // let the moves from the two sides cross, and at 0.5 they meet in the middle.
  table.add_number_option(
      "warm_start_bound_frac", 0.001, above(0).at_most(0.5),
      "same as bound_frac for the regular initializer",
      "The share of the gap between two bounds that limits how far a warm start moves a variable.");
  table.add_number_option(
      "warm_start_slack_bound_push", 0.001, above(0),
      "same as slack_bound_push for the regular initializer",
      "The absolute distance by which a warm start moves the slacks inside their bounds.");
  table.add_number_option(
      "warm_start_slack_bound_frac", 0.001, above(0).at_most(0.5),
      "same as slack_bound_frac for the regular initializer",
      "The share of the gap between two bounds that limits how far a warm start moves a slack.");
  // A multiplier of 0.00002 becomes 0.001, while one of 3 stays. The limit above 0 matters because
  // an interior-point method needs bound multipliers that are strictly positive.
  table.add_number_option("warm_start_mult_bound_push", 0.001, above(0),
                          "same as mult_bound_push for the regular initializer",
                          "A warm start raises every bound multiplier to at least this value.");
  // Unbounded because 0 and negative values have a meaning here, that of no clamp. With the
  // default, a multiplier of -5e6 becomes -1e6, so the sign survives.
  table.add_number_option(
      "warm_start_mult_init_max", 1e6, kUnbounded,
      "Maximum initial value for the equality multipliers.",
      "A warm start clamps every multiplier to this magnitude, and 0 or less switches that off.");
  table.add_yes_no_option(
      "warm_start_entire_iterate", "no",
      "Tells algorithm whether to ask the problem for a complete warm-start iterate.",
      no_effect("Asks the problem for a complete iterate in place of a starting point."));
  // Here too the range is open on purpose: the default of 0, like a negative value, sets no
  // starting mu.
  table.add_number_option("warm_start_target_mu", 0, kUnbounded, "",
                          "If positive, a warm start begins with this value of mu.");
}

}  // namespace velkin::option_sections
