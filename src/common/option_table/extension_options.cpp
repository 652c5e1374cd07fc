/*
 * Registers the options of three areas: the ℓ₁ penalty wrapper, the sensitivity step and the
 * presolve. The first two functions are entries of kCoreSections, while the presolve has a list of
 * its own, so a failure there is reported under the name "Presolve". The wrapper's long
 * descriptions are passed as they are, and those of the other two areas go through no_effect. The
 * choice tables at the top serve the text options of the presolve.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// Each entry is a value and its description, printed as "- warn: log a warning". The default given
// to add_string_option has to be one of these values. The second one refers to the wrapper that
// register_l1_penalty_options describes.
constexpr Choice kRankDeficiencyActions[] = {
    {"warn", "log a warning"},
    {"auto_l1", "switch to the ℓ1 wrapper"},
};

// Runs from the most cautious choice to the boldest. The default, "safe", is the middle one.
constexpr Choice kBlockCouplings[] = {
    {"none", "no block"},
    {"safe", "only blocks that are safe to eliminate"},
    {"aggressive", "more blocks than are safe"},
};

}  // namespace

void register_l1_penalty_options(OptionRegistrar& table) {
  table.set_registering_category("L1 Exact Penalty-Barrier Wrapper");
  // Wraps the problem from the first solve on. l1_fallback_on_restoration_failure is a separate
  // switch that brings in the wrapper only after a standard solve has ended badly. Both are off by
  // default.
  table.add_yes_no_option(
      "l1_exact_penalty_barrier", "no",
      "Wrap the problem in the ℓ₁ exact penalty-barrier reformulation before solving.",
      "Gives each equality constraint two nonnegative slacks, whose sum times a weight ρ joins the "
      "objective.");
  table.add_number_option("l1_penalty_init", 1, above(0),
                          "Initial value of the penalty weight ρ in the ℓ₁ wrapper.",
                          "The weight of the slacks in the first inner solve.");
  // Since slacks left at the cap are reported as infeasibility, a cap that is too low can give
  // that verdict for a problem that does have a solution.
  table.add_number_option(
      "l1_penalty_max", 1e6, above(0), "Upper cap on the ℓ₁ penalty weight ρ.",
      "Slacks that remain when the weight has reached this cap report the problem as infeasible.");
  // With the defaults the weight goes 1, 8, 64 and so on to 262144 in the seventh solve. The
  // eighth, which is the last that l1_penalty_max_outer_iter allows, would use 2097152 and is held
  // at the cap of 1e6. A factor of 1 is allowed and leaves the growth to l1_steering_factor, while
  // a smaller one would let the weight shrink.
  table.add_number_option(
      "l1_penalty_increase_factor", 8, at_least(1), "Geometric ρ-escalation factor.",
      "Between inner solves the weight grows by at least this factor, up to its cap.");
  table.add_integer_option("l1_penalty_max_outer_iter", 8, at_least(1),
                           "Maximum number of outer ρ-escalation steps.",
                           "Limits the number of inner solves.");
  // Applies to the sum and not to each slack: 100 slacks of 2e-8 add up to 2e-6 and miss the
  // default, though each one is far below it.
  table.add_number_option(
      "l1_slack_tol", 1e-6, above(0),
      "Slack-sum tolerance for termination and honest-infeasibility upgrade.",
      "A sum of slacks at or below this value counts as satisfying the original constraints.");
  // An ℓ₁ penalty is exact once its weight exceeds the largest multiplier, which is why the
  // multipliers steer it. If the largest is 50, the weight grows from 1 to at least 500, where
  // l1_penalty_increase_factor alone would ask for 8.
  table.add_number_option("l1_steering_factor", 10, above(0),
                          "BNW steering factor τ relating ρ to ‖y_eq‖∞.",
                          "Between inner solves the weight grows to at least this factor times the "
                          "largest equality multiplier, up to its cap.");
  table.add_yes_no_option(
      "l1_fallback_on_restoration_failure", "no",
      "Auto-retry with the ℓ₁ wrapper when the standard solve hits a non-success terminal status.",
      "Repeats a solve that ends without full success, for one of five reasons, with the ℓ1 "
      "wrapper, whose status counts only if it succeeds.");
}

void register_sensitivity_options(OptionRegistrar& table) {
  table.set_registering_category("sRUNEL");
  // Counts the steps, while run_sens is the switch that asks for them. The default of 1 therefore
  // goes together with a run_sens of "no".
  table.add_integer_option("n_sens_steps", 1, at_least(0),
                           "Number of sensitivity steps to perform per converged solve.",
                           no_effect("The number of sensitivity steps after a solve."));
  table.add_yes_no_option("compute_red_hessian", "no",
                          "Compute the reduced Hessian at the converged solution.",
                          no_effect("Asks for the reduced Hessian after a solve."));
  table.add_yes_no_option("run_sens", "no", "Run the sensitivity step calc after convergence.",
                          no_effect("Asks for a sensitivity step after a solve."));
  table.add_yes_no_option(
      "sens_boundcheck", "no", "Verify the sensitivity step does not violate bound multipliers.",
      no_effect("Asks for the sensitivity step to be checked against the bounds."));
  // Its descriptions mention sens_boundcheck by name, so renaming that option means changing the
  // texts here too.
  table.add_number_option("sens_bound_eps", 0.001, above(0),
                          "Safety margin enforced when sens_boundcheck is set.",
                          no_effect("The margin of the check that sens_boundcheck asks for."));
  table.add_number_option(
      "sens_max_pdpert", 0.001, above(0),
      "Maximum primal-dual perturbation accepted in the sensitivity step.",
      no_effect("Limits the perturbation with which a sensitivity step would be taken."));
  // Concerns the same matrix as compute_red_hessian, but is a switch of its own.
  table.add_yes_no_option(
      "rh_eigendecomp", "no", "Compute eigendecomposition of the reduced Hessian.",
      no_effect("Asks for the eigenvalues and eigenvectors of the reduced Hessian."));
}

void register_presolve_options(OptionRegistrar& table) {
  table.set_registering_category("NLP Presolve");
  // The switch for the whole stage. Several of the passes below default to "yes", which describes
  // what a presolve would include and does not ask for one.
  table.add_yes_no_option("presolve", "no", "Master switch for algorithmic NLP preprocessing.",
                          no_effect("Asks for the problem to be simplified before the solve."));
  table.add_yes_no_option("presolve_bound_tightening", "yes",
                          "Tighten variable bounds via constraint propagation.",
                          no_effect("Asks for tighter bounds derived from the constraints."));
  table.add_yes_no_option("presolve_redundant_constraint_removal", "yes",
                          "Drop constraints implied by current variable bounds.",
                          no_effect("Asks for the removal of constraints that the bounds imply."));
  table.add_yes_no_option("presolve_linear_eq_reduction", "no",
                          "Eliminate variables via linear-equality rows.",
                          no_effect("Asks for variables to be eliminated by linear equalities."));
  table.add_yes_no_option("presolve_licq_check", "yes",
                          "Detect rank-deficient equality blocks before the IPM starts.",
                          no_effect("Asks for a test of the rank of the equality constraints."));
  // Concerns the outcome of presolve_licq_check, which is on by default, and so are its choices
  // tied to that test.
  table.add_string_option(
      "presolve_licq_action", "warn", kRankDeficiencyActions,
      "Action when presolve_licq_check reports rank deficiency.",
      no_effect("Chooses what follows when the equality constraints lack full rank."));
  // Both ends are allowed, so there are nine levels. The scale is not that of print_level, which
  // goes up to 12.
  table.add_integer_option("presolve_print_level", 0, at_least(0).at_most(8),
                           "Per-pass progress reporting for presolve.",
                           no_effect("The amount of detail that a presolve would print."));
  table.add_integer_option("presolve_max_passes", 3, at_least(1).at_most(50),
                           "Maximum fixed-point iterations across presolve passes.",
                           no_effect("Limits the passes of a presolve."));
  table.add_yes_no_option(
      "presolve_warm_z_bounds", "yes",
      "Warm-start bound multipliers for bounds tightened by presolve.",
      no_effect("Asks for starting multipliers on the bounds that a presolve tightened."));
  table.add_number_option(
      "presolve_bound_mult_init_val", 1, above(0),
      "Value used when warm-starting bound multipliers from presolve.",
      no_effect("The starting multiplier of a bound that a presolve tightened."));
  // A second switch inside the presolve: the presolve_auxiliary_ options below describe this stage
  // alone.
  table.add_yes_no_option(
      "presolve_auxiliary", "no", "Master switch for the auxiliary-equality preprocessing stage.",
      no_effect("Asks for small blocks of equalities to be solved in advance."));
  table.add_number_option(
      "presolve_auxiliary_tol", 1e-8, above(0),
      "Residual tolerance for accepting an auxiliary block solve.",
      no_effect("The residual at which a block of equalities counts as solved."));
  table.add_integer_option(
      "presolve_auxiliary_max_block_dim", 8, at_least(1).at_most(1024),
      "Largest block the lightweight Newton solver will attempt.",
      no_effect("Limits the size of a block of equalities that is solved in advance."));
  // Zero is excluded and 1, the whole budget, is allowed. At the default, a budget of 60 seconds
  // gives this stage 6.
  table.add_number_option(
      "presolve_auxiliary_wall_time_fraction", 0.1, above(0).at_most(1),
      "Share of the wall-time budget that the auxiliary-equality preprocessing may spend.",
      no_effect("Limits the time spent on blocks of equalities."));
  table.add_string_option("presolve_auxiliary_coupling", "safe", kBlockCouplings,
                          "Coupling-class gate for auxiliary block elimination.",
                          no_effect("Chooses which blocks of equalities may be eliminated."));
  table.add_yes_no_option(
      "presolve_auxiliary_diagnostics", "no",
      "Emit the auxiliary-preprocessing diagnostics summary.",
      no_effect("Asks for a summary of the blocks of equalities that were solved."));
  table.add_yes_no_option(
      "presolve_fbbt", "no", "Feasibility-Based Bound Tightening on nonlinear constraints.",
      no_effect("Asks for tighter bounds derived from the nonlinear constraints."));
  // One of two limits on the same loop: the tightening ends when the gain falls below this value
  // or when fbbt_max_iter sweeps are done.
  table.add_number_option("fbbt_tol", 1e-6, above(0),
                          "Minimum bound improvement to keep FBBT iterating.",
                          no_effect("The least gain for which the tightening of bounds goes on."));
  table.add_integer_option("fbbt_max_iter", 10, at_least(1).at_most(100),
                           "Outer-sweep cap for FBBT.",
                           no_effect("Limits the sweeps that tighten bounds."));
  // Here 0 is a special value that means no limit, so the range has to include it. The range of
  // fbbt_max_iter starts at 1 because it has no such value.
  table.add_integer_option(
      "fbbt_max_constraints", 0, at_least(0),
      "Per-sweep cap on the number of constraints FBBT inspects.",
      no_effect("Limits the constraints that one sweep inspects, with 0 for no limit."));
}

}  // namespace velkin::option_sections
