/*
 * Registers the options that end a solve, those that say how the problem is treated, and those for
 * the iteration table. There are three ways to stop early or normally: convergence with all
 * tolerances met, a run of acceptable points, and a run of infeasible, stationary points; limits
 * on iterations and time come on top. Several options lean on constr_viol_tol, which also caps the
 * relaxation of the bounds and sets the scale for infeasibility. A category holds until the next
 * call that sets one, which is why the treatment options switch back and forth.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// A problem that gives no second derivatives gets limited-memory unless the option is set, so
// exact is the default only where the problem can supply them.
constexpr Choice kHessianSources[] = {
    {"exact", "the problem's own Hessian"},
    {"limited-memory", "a limited-memory BFGS approximation"},
};

constexpr Choice kApproximationSpaces[] = {
    {"nonlinear-variables", "the variables that enter nonlinearly"},
    {"all-variables", "every variable"},
};

constexpr Choice kViolationMeasures[] = {
    {"internal", "the violation as the algorithm sees it"},
    {"original", "the violation of the problem as given"},
};

}  // namespace

// The convergence thresholds hold jointly, and so do those with the acceptable_ prefix, which
// describe a looser level. A solve that stalls above the strict level can still end at the looser
// one.
void register_termination_options(OptionRegistrar& table) {
  table.set_registering_category("Termination");
  table.add_integer_option("max_iter", 3000, at_least(0), "Maximum number of iterations.",
                           "The interior-point method gives up after this many iterations.");
  // The listed default and the limit in force differ while the option is not set, so the reader of
  // this option needs to know whether it was set. The same holds for max_cpu_time.
  table.add_number_option("max_wall_time", 1e20, above(0),
                          "Maximum number of walltime clock seconds.",
                          "The interior-point method gives up after this many seconds, which is "
                          "1e6 unless the option is set.");
  // Both limits run on the same elapsed time, so the smaller one decides: with 600 seconds above
  // and 60 here, the solve ends after 60.
  table.add_number_option("max_cpu_time", 1e20, above(0), "Maximum number of CPU seconds.",
                          "A second limit on the elapsed seconds, as no processor clock is read, "
                          "which is 1e6 unless the option is set.");
  table.add_number_option("dual_inf_tol", 1, above(0),
                          "Desired threshold for the dual infeasibility.",
                          "Convergence also needs a dual infeasibility of at most this value.");
  // Lowering this value has side effects: it shrinks the largest allowed relaxation of the bounds,
  // and it lowers the violation from which a point counts as infeasible, which is
  // infeas_viol_kappa times this.
  table.add_number_option("constr_viol_tol", 0.0001, above(0),
                          "Desired threshold for the constraint and variable bound violation.",
                          "Convergence also needs a violation of at most this value, which limits "
                          "the relaxation of the bounds as well.");
  table.add_number_option("compl_inf_tol", 0.0001, above(0),
                          "Desired threshold for the complementarity conditions.",
                          "Convergence also needs a complementarity error of at most this value.");
  // All the conditions have to hold at once. A point with a scaled error of 5e-7 but a violation
  // of 0.02 is not acceptable, because acceptable_constr_viol_tol is 0.01 by default.
  table.add_number_option("acceptable_tol", 1e-6, above(0),
                          "\"Acceptable\" convergence tolerance (relative).",
                          "A point is acceptable when the scaled optimality error is at most this "
                          "and the other acceptable_ thresholds hold.");
  // The points must follow one another, so a single point that is not acceptable starts the count
  // again. After 14 acceptable points and one miss, another 15 are needed.
  table.add_integer_option(
      "acceptable_iter", 15, at_least(0),
      "Number of \"acceptable\" iterates before triggering termination.",
      "The solve stops after this many acceptable points in a row, and 0 switches that off.");
  // The default is so large that it hardly ever rejects a point, which leaves the violation and
  // the complementarity as the tests that bite.
  table.add_number_option("acceptable_dual_inf_tol", 1e10, above(0),
                          "\"Acceptance\" threshold for the dual infeasibility.",
                          "An acceptable point has a dual infeasibility of at most this value.");
  table.add_number_option("acceptable_constr_viol_tol", 0.01, above(0),
                          "\"Acceptance\" threshold for the constraint violation.",
                          "An acceptable point has a constraint violation of at most this value.");
  table.add_number_option("acceptable_compl_inf_tol", 0.01, above(0),
                          "\"Acceptance\" threshold for the complementarity conditions.",
                          "An acceptable point has a complementarity error of at most this value.");
  // The default is exactly the value that turns the test off. With 0.001, a change of the
  // objective from 100 to 100.05 is about 0.0005 relatively and passes.
  table.add_number_option("acceptable_obj_change_tol", 1e20, at_least(0),
                          "\"Acceptance\" stopping criterion based on objective function change.",
                          "At an acceptable point the objective has changed by less than this "
                          "relative amount, and 1e20 or more switches the test off.");
  table.add_number_option(
      "diverging_iterates_tol", 1e20, above(0), "Threshold for maximal value of primal iterates.",
      no_effect("The size of an iterate from which on the solve counts as diverging."));
  // A floor and not a starting value: the monotone strategy approaches it from above and then
  // holds mu there. With the default of 0 it sets no floor of its own.
  table.add_number_option("mu_target", 0, at_least(0), "Desired value of complementarity.",
                          "The monotone strategy does not lower mu below this value.");
  // This test, the violation margin and the streak below work as one detector. A point has to be
  // both infeasible and stationary to count, since a large violation that still falls is no sign
  // of an infeasible problem.
  table.add_number_option("infeas_stationarity_tol", 1e-8, at_least(0),
                          "Stationarity tolerance for rapid infeasibility detection.",
                          "An infeasible point counts as stationary when the measure of its "
                          "violation's slope is at most this, and 0 switches the detection off.");
  // With the defaults the border lies at 100 times 0.0001, or 0.01. The factor keeps points that
  // are merely short of the tolerance from counting as infeasible.
  table.add_number_option(
      "infeas_viol_kappa", 100, at_least(0),
      "Constraint-violation margin for rapid infeasibility detection.",
      "A point counts as infeasible when its violation exceeds this factor times constr_viol_tol.");
  // Asking for several such points in a row guards against stopping at a place that the iterates
  // only pass through.
  table.add_integer_option(
      "infeas_max_streak", 5, at_least(0),
      "Successive infeasible-stationary iterations before declaring local infeasibility.",
      "This many infeasible, stationary iterates in a row end the solve as locally infeasible, and "
      "0 switches the detection off.");
}

void register_problem_treatment_options(OptionRegistrar& table) {
  table.set_registering_category("NLP");
  // With the defaults, a bound of 0 moves by 1e-8, one of 5000 by 5e-5, and one of 1000000 by
  // 1e-4, since the 0.01 from the factor is cut by constr_viol_tol. The maximum with 1 is what
  // gives bounds near zero any room at all.
  table.add_number_option("bound_relax_factor", 1e-8, at_least(0),
                          "Factor for initial relaxation of the bounds.",
                          "Each bound b is moved outward by this factor times max(1, |b|), but by "
                          "no more than constr_viol_tol.");
  table.add_yes_no_option(
      "honor_original_bounds", "no",
      "Indicates whether final points should be projected into original bounds.",
      no_effect("Asks for the solution to be moved back inside the unrelaxed bounds."));

  table.set_registering_category("Warm Start");
  table.add_yes_no_option(
      "warm_start_same_structure", "no",
      "Indicates whether a problem with a structure identical to the previous one is to be solved.",
      no_effect("Declares that the problem has the sparsity of the one solved before."));
  // This is the switch for the warm_start_ options in step_options.cpp, which move the point off
  // its bounds and limit the multipliers. With the default of no, setting those has no influence
  // on the start.
  table.add_yes_no_option("warm_start_init_point", "no", "Warm-start for initial point",
                          "Starts from the multipliers that the caller gives, with the warm_start_ "
                          "options in place of the usual initialisation.");

  // Goes back to the earlier category after the two warm-start options. Without it, the options on
  // constant derivatives would be filed under Warm Start.
  table.set_registering_category("NLP");
  table.add_yes_no_option(
      "check_derivatives_for_naninf", "no",
      "Indicates whether it is desired to check for Nan/Inf in derivative matrices",
      no_effect(
          "Asks for every derivative matrix to be searched for entries that are not finite."));
  // The four options on constant derivatives are promises by the caller that would allow a
  // derivative to be computed once. As they have no effect, a wrong promise does no harm and a
  // right one saves no work.
  table.add_yes_no_option("grad_f_constant", "no",
                          "Indicates whether to assume that the objective function is linear",
                          no_effect("Declares that the objective's gradient never changes."));
  table.add_yes_no_option(
      "jac_c_constant", "no",
      "Indicates whether to assume that all equality constraints are linear",
      no_effect("Declares that the Jacobian of the equality constraints never changes."));
  table.add_yes_no_option(
      "jac_d_constant", "no",
      "Indicates whether to assume that all inequality constraints are linear",
      no_effect("Declares that the Jacobian of the inequality constraints never changes."));
  table.add_yes_no_option(
      "hessian_constant", "no",
      "Indicates whether to assume the problem is a QP (quadratic objective, linear constraints)",
      no_effect("Declares that the Hessian of the Lagrangian never changes."));

  table.set_registering_category("Hessian Approximation");
  table.add_string_option("hessian_approximation", "exact", kHessianSources,
                          "Indicates what Hessian information is to be used.",
                          "Chooses between the problem's own second derivatives and an "
                          "approximation, which a problem without them gets by default.");
  // Concerns the approximation only, so it would have no meaning with exact.
  table.add_string_option(
      "hessian_approximation_space", "nonlinear-variables", kApproximationSpaces,
      "Indicates in which subspace the Hessian information is to be approximated.",
      no_effect("Chooses the variables that the quasi-Newton Hessian would cover."));
}

// Of these options, print_info_string is the one that changes the output.
void register_iteration_table_options(OptionRegistrar& table) {
  table.set_registering_category("Output");
  table.add_yes_no_option(
      "print_info_string", "no",
      "Enables printing of additional info string at end of iteration output.",
      "Ends each row of the iteration table with short codes for what happened in the iteration.");
  table.add_string_option(
      "inf_pr_output", "original", kViolationMeasures,
      "Determines what value is printed in the \"inf_pr\" output column.",
      no_effect("Chooses the measure of the constraint violation in the iteration table."));
  // Starts at 1, the distance between neighbouring iterations, whereas the interval in seconds
  // below may be 0, which describes no waiting time.
  table.add_integer_option(
      "print_frequency_iter", 1, at_least(1),
      "Determines at which iteration frequency the summarizing iteration output line should be "
      "printed.",
      no_effect("The number of iterations from one row of the table to the next."));
  table.add_number_option(
      "print_frequency_time", 0, at_least(0),
      "Determines at which time frequency the summarizing iteration output line should be printed.",
      no_effect("The least number of seconds from one row of the table to the next."));
}

}  // namespace velkin::option_sections
