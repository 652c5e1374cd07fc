/*
 * Registers the options that choose between whole methods: the algorithm, the barrier strategy and
 * its oracle, the line search, the SQP method's parts and the scalings. The choice tables come
 * first, and each string option passes one of them along with a default that is spelled like an
 * entry, or fits the star of kAnyText. Choices made here decide which other options count: the
 * adaptive_mu_ options need the adaptive strategy, and the sqp_ options need the active-set
 * algorithm. The category stays in force until it is set again, so moving a registration past such
 * a call files it elsewhere.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// The adaptive strategy falls back to its monotone mode when the chosen test fails. With
// never-monotone-mode there is no test to fail, so the strategy stays adaptive throughout.
constexpr Choice kMuGlobalizations[] = {
    {"kkt-error", "the KKT error must fall"},
    {"obj-constr-filter", "a filter on objective and violation must accept the point"},
    {"never-monotone-mode", "no test"},
};

constexpr Choice kMuStrategies[] = {
    {"monotone", "lower mu when the barrier problem is solved"},
    {"adaptive", "ask an oracle in every iteration"},
};

// The three entries are repeated at the head of kFixedMuOracles, so a change to a name or text
// here usually belongs there too.
constexpr Choice kMuOracles[] = {
    {"probing", "from the progress of an affine step"},
    {"loqo", "from the spread of the complementarity products"},
    {"quality-function", "by minimising the predicted error"},
};

// Adds average_compl to the oracles above. It needs a table of its own because fixed_mu_oracle has
// that entry as its default, while mu_oracle does not offer it.
constexpr Choice kFixedMuOracles[] = {
    {"probing", "from the progress of an affine step"},
    {"loqo", "from the spread of the complementarity products"},
    {"quality-function", "by minimising the predicted error"},
    {"average_compl", "from the average complementarity"},
};

constexpr Choice kLowRankSolvers[] = {
    {"sherman-morrison", "correct the solution by the low-rank terms"},
    {"extended", "enlarge the system"},
};

// cg-penalty and penalty are two names for one method, so a reader of this option has to treat
// them alike.
constexpr Choice kLineSearchMethods[] = {
    {"filter", "a filter on violation and barrier objective"},
    {"cg-penalty", "the same as penalty"},
    {"penalty", "an Armijo test on an ℓ1 merit function"},
};

// The names are all accepted, but the choice between them is not acted on, as the text of
// linear_solver says.
constexpr Choice kLinearSolvers[] = {
    {"ma27", "an outside solver"},          {"ma57", "an outside solver"},
    {"ma77", "an outside solver"},          {"ma86", "an outside solver"},
    {"ma97", "an outside solver"},          {"pardiso", "an outside solver"},
    {"pardisomkl", "an outside solver"},    {"spral", "an outside solver"},
    {"wsmp", "an outside solver"},          {"mumps", "an outside solver"},
    {"custom", "a solver of the caller's"}, {"tivak", "the built-in solver"},
};

constexpr Choice kAlgorithms[] = {
    {"interior-point", "the primal-dual interior-point method"},
    {"active-set-sqp", "sequential quadratic programming with an active-set QP solver"},
};

// The two entries read different options: the sqp_l1_penalty options shape the merit function of
// l1-elastic and have no part in the filter.
constexpr Choice kSqpGlobalizations[] = {
    {"filter", "a filter on violation and objective"},
    {"l1-elastic", "backtracking on an ℓ1 merit function"},
};

constexpr Choice kSqpHessians[] = {
    {"exact", "the problem's own Hessian"},
    {"damped-bfgs", "a dense, damped BFGS approximation"},
    {"lbfgs", "a limited-memory BFGS approximation"},
};

// Only ruiz scales anything. The other three leave the system as it is, and mc19 differs from none
// and slack-based in that it also gives a warning.
constexpr Choice kLinearSystemScalings[] = {
    {"none", "no scaling"},
    {"mc19", "no scaling, with a warning"},
    {"ruiz", "Ruiz equilibration"},
    {"slack-based", "no scaling"},
};

// equilibration-based is a second name for the default, so switching between the two changes no
// factor.
constexpr Choice kNlpScalings[] = {
    {"none", "no scaling"},
    {"user-scaling", "the factors that the problem gives"},
    {"gradient-based", "from the gradients at the starting point"},
    {"equilibration-based", "the same as gradient-based"},
};

}  // namespace

// Covers the limits on mu and the test that keeps the adaptive strategy honest. The category
// changes twice on the way, so the place of a registration between those calls decides where it is
// filed.
void register_adaptive_barrier_options(OptionRegistrar& table) {
  table.set_registering_category("Barrier Parameter Update");
  // If the first average complementarity is 0.5, the default holds mu at or below 500 for the
  // solve. The limit follows the scale of the problem, which a fixed number could not do.
  table.add_number_option("mu_max_fact", 1000, above(0),
                          "Factor for initialization of maximum value for barrier parameter.",
                          "Unless mu_max is set, the adaptive strategy keeps mu below this factor "
                          "times the first average complementarity.");
  // The listed default of 100000 is not in force by itself: until the option is set, the limit
  // comes from mu_max_fact. Code that reads it must therefore tell a value that was set from the
  // default.
  table.add_number_option(
      "mu_max", 100000, above(0), "Maximum value for barrier parameter.",
      "When set, this upper limit on mu takes the place of the one derived from mu_max_fact.");
  table.add_number_option("mu_min", 1e-11, above(0), "Minimum value for barrier parameter.",
                          "The barrier update never takes mu below this value.");

  table.set_registering_category("Undocumented");
  // The floor sinks as the iterates become feasible. With a factor of 0.1 and an infeasibility
  // that has gone from 10 to 2, mu stays above 0.1 times 0.2, or 0.02.
  table.add_number_option("adaptive_mu_safeguard_factor", 0, at_least(0), "",
                          "The adaptive strategy keeps mu above this factor times the "
                          "infeasibility relative to its first value, and 0 switches that off.");

  // Without this call the options from here to the end of the function would be filed with the one
  // above, under Undocumented.
  table.set_registering_category("");
  table.add_string_option("adaptive_mu_globalization", "obj-constr-filter", kMuGlobalizations,
                          "Globalization strategy for the adaptive mu selection mode.",
                          "Chooses the test of progress whose failure sends the adaptive strategy "
                          "into its monotone mode.");
  table.add_integer_option(
      "adaptive_mu_kkterror_red_iters", 4, at_least(0),
      "Maximum number of iterations requiring sufficient progress.",
      "The number of earlier KKT errors with which the kkt-error test compares the current one.");
  // Beating any one of the remembered errors is enough, so the error may rise for a while. After
  // errors of 4, 3, 2 and 1, a current error of 3.5 passes, since it is below 0.9999 times 4.
  table.add_number_option("adaptive_mu_kkterror_red_fact", 0.9999, above(0).below(1),
                          "Sufficient decrease factor for \"kkt-error\" globalization strategy.",
                          "The kkt-error test asks for an error of at most this factor times one "
                          "of the earlier errors.");
  table.add_number_option(
      "filter_margin_fact", 1e-5, above(0).below(1),
      "Factor determining width of margin for obj-constr-filter adaptive globalization strategy.",
      no_effect("Scales the margin around the entries of the adaptive strategy's filter."));
  table.add_number_option(
      "filter_max_margin", 1, above(0),
      "Maximum width of margin in obj-constr-filter adaptive globalization strategy.",
      no_effect("Limits the margin around the entries of the adaptive strategy's filter."));
  // Matters only at the moment of the switch, so it has no bearing where the chosen test never
  // triggers the monotone mode.
  table.add_yes_no_option("adaptive_mu_restore_previous_iterate", "no",
                          "Indicates if the previous accepted iterate should be restored if the "
                          "monotone mode is entered.",
                          "On entering its monotone mode, the adaptive strategy goes back to the "
                          "last iterate that made progress.");
  // An average complementarity of 0.05 gives a first mu of 0.04. The range has no upper end, so a
  // factor above 1 is allowed and starts the mode with mu above the average.
  table.add_number_option(
      "adaptive_mu_monotone_init_factor", 0.8, above(0),
      "Determines the initial value of the barrier parameter when switching to the monotone mode.",
      "The monotone mode starts with mu at this factor times the average complementarity.");
  table.add_string_option(
      "adaptive_mu_kkt_norm_type", "2-norm-squared", kErrorNorms,
      "Norm used for the KKT error in the adaptive mu globalization strategies.",
      no_effect("The norm in which the kkt-error test would measure the error."));
}

// Gathers the main switches, whose categories differ, hence the call before each group. An option
// added at the end of a group takes the category of that group.
void register_strategy_options(OptionRegistrar& table) {
  table.set_registering_category("Linear Solver");
  // The default is a file name that kAnyText does not list. The star in that table stands for any
  // text, so the option takes a free string, and pardisolib below does the same.
  table.add_string_option("hsllib", "libhsl.so", kAnyText,
                          "Name of library containing HSL routines for load at runtime",
                          no_effect("Names the HSL library, which is never loaded."));
  table.add_string_option("pardisolib", "libpardiso.so", kAnyText,
                          "Name of the library with the Pardiso routines, loaded at run time.",
                          no_effect("Names the Pardiso library, which is never loaded."));

  table.set_registering_category("Barrier Parameter Update");
  // The default is monotone, so the oracles and the adaptive_mu_ options stay idle until this is
  // changed to adaptive.
  table.add_string_option("mu_strategy", "monotone", kMuStrategies,
                          "Update strategy for barrier parameter.",
                          "Chooses between lowering mu once each barrier problem is solved and "
                          "picking it afresh in every iteration.");
  table.add_string_option("mu_oracle", "quality-function", kMuOracles,
                          "Oracle for a new barrier parameter in the adaptive strategy.",
                          "Chooses how the adaptive strategy picks mu in each iteration.");
  // The switch to the monotone mode takes its first mu from adaptive_mu_monotone_init_factor
  // instead, whose text states the rule: a factor times the average complementarity.
  table.add_string_option(
      "fixed_mu_oracle", "average_compl", kFixedMuOracles,
      "Oracle for the barrier parameter when switching to fixed mode.",
      no_effect(
          "Chooses where mu would start when the adaptive strategy enters its monotone mode."));

  table.set_registering_category("Hessian Approximation");
  table.add_string_option(
      "limited_memory_aug_solver", "sherman-morrison", kLowRankSolvers,
      "Strategy for solving the augmented system for low-rank Hessian.",
      no_effect("Chooses how a low-rank Hessian would enter the augmented system."));

  table.set_registering_category("Line Search");
  table.add_string_option("line_search_method", "filter", kLineSearchMethods,
                          "Globalization method used in backtracking line search",
                          "Chooses the test that a trial point has to pass.");

  table.set_registering_category("Undocumented");
  table.add_yes_no_option(
      "wsmp_iterative", "no", "Switches to use iterative instead of direct solver in WSMP.",
      no_effect("Asks for the iterative variant of an outside solver that is never loaded."));
  // The default names an outside solver although tivak does the work, so the value of this option
  // must not be taken as a record of which solver ran.
  table.add_string_option("linear_solver", "ma57", kLinearSolvers,
                          "Linear solver used for step computations.",
                          no_effect("Every linear system is solved by tivak, whatever the value."));
  // Decides which family of limits applies: the interior-point method stops by max_iter and its
  // companions, the SQP method by sqp_max_iter and the sqp_ tolerances.
  table.add_string_option("algorithm", "interior-point", kAlgorithms,
                          "Top-level optimization algorithm.",
                          "Chooses between the interior-point method and the active-set SQP "
                          "method, which alone reads the sqp_ options.");
}

// Follows one SQP iteration: the Hessian of the QP, the tolerances that end the solve, the weight
// of the merit function and the shortening of a step. The sqp_ prefix keeps these apart from the
// interior-point options of similar meaning.
void register_sqp_options(OptionRegistrar& table) {
  table.set_registering_category("Undocumented");
  table.add_string_option("sqp_globalization", "filter", kSqpGlobalizations,
                          "Globalization strategy for the active-set SQP outer loop.",
                          "Chooses the test that a step of the SQP method has to pass.");
  table.add_string_option("sqp_hessian", "exact", kSqpHessians,
                          "Hessian source for the SQP QP subproblem.",
                          "Chooses where the curvature of the QP subproblems comes from.");
  table.add_integer_option("sqp_max_iter", 200, at_least(0),
                           "Maximum number of SQP outer iterations.",
                           "The SQP method gives up after this many iterations.");
  // Tightening this value does not make the solution more accurate. The stationarity test uses
  // sqp_dual_inf_tol, whose default of 0.0001 is much looser than the 1e-8 here.
  table.add_number_option(
      "sqp_tol", 1e-8, above(0), "KKT stationarity tolerance (max-norm).",
      no_effect(
          "A tolerance on stationarity, for which the SQP method reads sqp_dual_inf_tol instead."));
  table.add_number_option(
      "sqp_constr_viol_tol", 1e-6, above(0), "Constraint-violation tolerance (max-norm).",
      "The SQP method converges only where no constraint is violated by more than this.");
  // One number serves for two measures, and sqp_constr_viol_tol has to hold as well. A point with
  // a gradient of 5e-5 and a complementarity of 2e-4 has not converged under the default.
  table.add_number_option("sqp_dual_inf_tol", 0.0001, above(0),
                          "Dual-infeasibility tolerance (max-norm).",
                          "The SQP method converges only where the gradient of the Lagrangian and "
                          "the complementarity are within this value.");
  table.add_number_option(
      "sqp_l1_penalty", 1, above(0), "Initial l1-merit penalty weight.",
      "The first weight of the constraint violation in the merit function of l1-elastic.");
  // If the largest multiplier is 12, the weight becomes at least 12.1. An ℓ1 merit function needs
  // a weight above the largest multiplier to be exact, and the margin keeps it there.
  table.add_number_option("sqp_l1_penalty_safety", 0.1, at_least(0),
                          "Additive safety margin in the Han-Powell ν update.",
                          "With l1-elastic, the weight is raised to at least the largest QP "
                          "multiplier plus this margin.");
  // The cap has the last word: a multiplier of 2e10 asks for more than 1e10, yet the weight stops
  // at 1e10.
  table.add_number_option("sqp_l1_penalty_max", 1e10, above(0),
                          "Upper clamp on the l1-merit penalty ν.",
                          "With l1-elastic, the weight is never raised above this value.");
  // Both ends are open, because a factor of 1 would repeat the same trial point for ever and 0
  // would leave no step.
  table.add_number_option("sqp_bt_reduction", 0.5, above(0).below(1),
                          "Backtracking step-reduction factor for the SQP line search.",
                          "Each rejected SQP step is shortened by this factor.");
  // Starting from a step size of 1 and halving, 39 cuts leave about 1.8e-12 and the 40th about
  // 9e-13, which is below the default and ends the search. A value above 0 is needed for the test
  // to stop the search.
  table.add_number_option("sqp_bt_min_alpha", 1e-12, above(0),
                          "Smallest line-search step before declaring failure.",
                          "The SQP line search fails once the step size falls below this value.");
  // The default of 0 keeps the table off.
  table.add_integer_option("sqp_print_level", 0, at_least(0).at_most(12),
                           "Print-level for the SQP outer loop.",
                           "From 1 on, the SQP method prints a row of its iteration table for each "
                           "iteration: objective, infeasibility, dual infeasibility, "
                           "complementarity and the seconds since the solve began.");
  // At least one pair is required, as an approximation without pairs would hold no curvature from
  // the steps. The option has a bearing only when sqp_hessian is lbfgs.
  table.add_integer_option("sqp_lbfgs_max_history", 6, at_least(1),
                           "Maximum number of (s, y) pairs stored by the SQP L-BFGS Hessian.",
                           "The number of recent steps from which the lbfgs Hessian is built.");
}

// The two scalings act at different levels and can be combined: one changes the linear system
// inside each step, the other the problem that the algorithm sees.
void register_scaling_method_options(OptionRegistrar& table) {
  table.set_registering_category("Undocumented");
  table.add_string_option(
      "linear_system_scaling", "none", kLinearSystemScalings,
      "Method for scaling the linear system.",
      "Scales the augmented system before it is factored, independently of nlp_scaling_method.");
  table.add_string_option("nlp_scaling_method", "gradient-based", kNlpScalings,
                          "Select the technique used for scaling the NLP.",
                          "Chooses the factors by which the interior-point method multiplies the "
                          "objective and the constraints.");
}

}  // namespace velkin::option_sections
