/*
 * Registers the options of six outside linear solvers, with one function for each. A function sets
 * its category on the registrar and then adds its rows, each giving a name, a default, a range or
 * choice table and two descriptions. Every row wraps its long description in `no_effect`, so the
 * option is stored as having none and its text ends by saying so. The functions return nothing and
 * share no state except the registrar passed in. When a row fails, that registrar skips the rows
 * after it, so the caller has to read `failure()` to learn of it.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// Shared by `pardiso_matching_strategy` and `pardisomkl_matching_strategy`, so an entry added or
// removed here changes what both accept. Both default to "complete+2x2", which therefore has to
// stay in the table with exactly that spelling.
constexpr Choice kPardisoMatchings[] = {
    {"complete", "a method of the outside library"},
    {"complete+2x2", "a method of the outside library"},
    {"constraints", "a method of the outside library"},
};

// Used for `pardiso_order` only. The MKL variant has a shorter table of its own, so "four" and
// "five" can be chosen here but not there.
constexpr Choice kPardisoOrderings[] = {
    {"amd", "approximate minimum degree"},
    {"one", "a method of the outside library"},
    {"metis", "nested dissection"},
    {"pmetis", "a method of the outside library"},
    {"four", "a method of the outside library"},
    {"five", "a method of the outside library"},
};

// Holds the first four entries of `kPardisoOrderings` with the same texts. The two arrays are
// separate, so an edit to one does not reach the other.
constexpr Choice kPardisoMklOrderings[] = {
    {"amd", "approximate minimum degree"},
    {"one", "a method of the outside library"},
    {"metis", "nested dissection"},
    {"pmetis", "a method of the outside library"},
};

// "matching" is an ordering here and also appears as a scaling in the two scaling tables.
// `spral_order` and `spral_scaling` both default to that word, yet each is looked up in its own
// table.
constexpr Choice kSpralOrderings[] = {
    {"metis", "nested dissection"},
    {"matching", "based on a matching"},
};

// The default of `spral_pivot_method` is "block", so that entry must stay.
constexpr Choice kSpralPivotMethods[] = {
    {"aggressive", "a method of the outside library"},
    {"block", "block pivoting"},
    {"threshold", "threshold pivoting"},
};

// Equals `kSpralScalings` plus "dynamic". Only `spral_scaling` uses this longer table, since
// "dynamic" refers to the three numbered scalings and does not name a scaling itself.
constexpr Choice kSpralStrategies[] = {
    {"none", "no scaling"},
    {"mc64", "a method of the outside library"},
    {"auction", "a method of the outside library"},
    {"matching", "based on a matching"},
    {"ruiz", "Ruiz equilibration"},
    {"dynamic", "the three numbered scalings, each under its switch"},
};

// Choices for `spral_scaling_1` to `spral_scaling_3`. Leaving "dynamic" out keeps a numbered
// scaling from referring back to the numbered scalings. A plain scaling added here has to be added
// to `kSpralStrategies` too if `spral_scaling` is to offer it.
constexpr Choice kSpralScalings[] = {
    {"none", "no scaling"},
    {"mc64", "a method of the outside library"},
    {"auction", "a method of the outside library"},
    {"matching", "based on a matching"},
    {"ruiz", "Ruiz equilibration"},
};

}  // namespace

// MUMPS methods are picked by integer code, so these rows limit them with inclusive numeric ranges
// where the Pardiso and SPRAL rows use tables of strings.
void register_mumps_options(OptionRegistrar& table) {
  table.set_registering_category("Mumps Linear Solver");
  // `at_least(0)` alone sets no upper bound, so 0 and every larger int lie in the range.
  table.add_integer_option("mumps_print_level", 0, at_least(0),
                           "Debug printing level for the linear solver MUMPS",
                           no_effect("The amount of detail that MUMPS would print."));
  // Both ends belong to the range: `at_least` and `at_most` build bounds that are not strict, so 0
  // and 1 are as valid as the default 1e-6.
  table.add_number_option("mumps_pivtol", 1e-6, at_least(0).at_most(1),
                          "Pivot tolerance for the linear solver MUMPS.",
                          no_effect("The pivot tolerance that MUMPS would work with."));
  table.add_number_option("mumps_pivtolmax", 0.1, at_least(0).at_most(1),
                          "Maximum pivot tolerance for the linear solver MUMPS.",
                          no_effect("The upper limit on the pivot tolerance of MUMPS."));
  // The value is an increase, not a total, so 100 is no ceiling. With the default of 1000, an
  // estimate of 50 units grows by 500 to 550.
  table.add_integer_option("mumps_mem_percent", 1000, at_least(0),
                           "Percentage increase in the estimated working space for MUMPS.",
                           no_effect("The percentage by which MUMPS would pad its workspace."));
  // The default is the upper bound itself, so the range needs the inclusive `at_most(7)`;
  // `below(7)` would shut the default out.
  table.add_integer_option("mumps_permuting_scaling", 7, at_least(0).at_most(7),
                           "Controls permuting and scaling in MUMPS",
                           no_effect("Picks by number how MUMPS would permute and scale."));
  table.add_integer_option("mumps_pivot_order", 7, at_least(0).at_most(7),
                           "Controls pivot order in MUMPS",
                           no_effect("Picks a pivot order of MUMPS by its number."));
  // The range runs from -2 to 77 with both ends included, and the default sits on the upper end.
  // It is one continuous range, so it also admits every integer between the two, such as 50.
  table.add_integer_option("mumps_scaling", 77, at_least(-2).at_most(77),
                           "Controls scaling in MUMPS",
                           no_effect("Picks a scaling of MUMPS by its number."));
  // Without bounds, negative thresholds are in range as well. The literal 0 turns into a double
  // through the parameter type, so the option is stored as a number and not as an integer.
  table.add_number_option(
      "mumps_dep_tol", 0, kUnbounded,
      "Threshold to consider a pivot at zero in detection of linearly "
      "dependent constraints with MUMPS.",
      no_effect("The pivot size at which MUMPS would call a constraint dependent."));
  // The default is negative, so a lower bound of 0, as on the other MUMPS integers except the
  // scaling, would exclude it.
  table.add_integer_option(
      "mumps_mpi_communicator", -987654, kUnbounded, "MPI communicator used for matrix operations",
      no_effect("The communicator for MUMPS, with -987654 for the default one."));
}

// Names here start with `pardiso_` and those of the MKL variant with `pardisomkl_`, so both sets
// can be registered side by side without a clash. The rows up to `pardiso_order` have counterparts
// there; the later ones do not.
void register_pardiso_options(OptionRegistrar& table) {
  table.set_registering_category("Pardiso (project) Linear Solver");
  table.add_string_option("pardiso_matching_strategy", "complete+2x2", kPardisoMatchings,
                          "Matching strategy to be used by Pardiso",
                          no_effect("Chooses the matching that Pardiso would use."));
  // Inertia is the count of positive, negative and zero eigenvalues of a symmetric matrix. The
  // inertia checks further down, for both Pardiso variants and WSMP, use the word in the same
  // sense.
  table.add_yes_no_option(
      "pardiso_redo_symbolic_fact_only_if_inertia_wrong", "no",
      "Toggle for handling case when elements were perturbed by Pardiso.",
      no_effect("Asks Pardiso to analyse anew only when the inertia is wrong."));
  table.add_yes_no_option(
      "pardiso_repeated_perturbation_means_singular", "no",
      "Whether to assume that matrix is singular if elements were perturbed "
      "after recent symbolic factorization.",
      no_effect("Asks Pardiso to call a matrix singular that it perturbs again."));
  table.add_integer_option("pardiso_msglvl", 0, at_least(0), "Pardiso message level",
                           no_effect("The amount of detail that Pardiso would print."));
  table.add_yes_no_option("pardiso_skip_inertia_check", "no",
                          "Whether to pretend that inertia is correct.",
                          no_effect("Asks that the inertia from Pardiso not be checked."));
  // The default is 0 here but 1 for the MKL variant, so the two rows are not interchangeable.
  table.add_integer_option("pardiso_max_iterative_refinement_steps", 0, kUnbounded,
                           "Limit on number of iterative refinement steps.",
                           no_effect("Limits how often Pardiso would refine a solution."));
  table.add_string_option("pardiso_order", "metis", kPardisoOrderings,
                          "Controls the fill-in reduction ordering algorithm for the input matrix.",
                          no_effect("Chooses the order in which Pardiso would eliminate."));
  // This limit and the `pardiso_iter_` rows below describe the iterative variant, which
  // `pardiso_iterative` asks for and which is "no" by default.
  table.add_integer_option("pardiso_max_iter", 500, at_least(1),
                           "Maximum number of Krylov-Subspace Iteration",
                           no_effect("Limits the iterations of Pardiso's iterative solver."));
  // `above(0)` builds a strict lower bound, and `below(1)` keeps it and adds a strict upper one.
  // So 1e-6 and 0.999 are in range, while 0 and 1 are not. `below` returns a plain `OptionRange`,
  // which has to come last in the chain.
  table.add_number_option(
      "pardiso_iter_relative_tol", 1e-6, above(0).below(1), "Relative Residual Convergence",
      no_effect("The relative residual at which iterative Pardiso would stop."));
  table.add_integer_option("pardiso_iter_coarse_size", 5000, at_least(1),
                           "Maximum Size of Coarse Grid Matrix",
                           no_effect("Limits the coarse matrix of iterative Pardiso."));
  table.add_integer_option("pardiso_iter_max_levels", 10, at_least(1),
                           "Maximum Size of Grid Levels",
                           no_effect("Limits the grid levels of iterative Pardiso."));
  table.add_number_option("pardiso_iter_dropping_factor", 0.5, above(0).below(1),
                          "dropping value for incomplete factor",
                          no_effect("Steers what Pardiso would drop from an incomplete factor."));
  table.add_number_option("pardiso_iter_dropping_schur", 0.1, above(0).below(1),
                          "dropping value for sparsify schur complement factor",
                          no_effect("Steers what Pardiso would drop from a Schur complement."));
  // Ten million fits an int, whose usual 32-bit limit is 2147483647. A default beyond that limit
  // could not be passed to `add_integer_option`.
  table.add_integer_option("pardiso_iter_max_row_fill", 10000000, at_least(1),
                           "max fill for each row",
                           no_effect("Limits the fill in one row of Pardiso's factor."));
  // The bound is strict, so 1 itself is out of range while 1.5 is in it. There is no upper bound.
  table.add_number_option("pardiso_iter_inverse_norm_factor", 5e6, above(1), "",
                          no_effect("The inverse-norm factor of iterative Pardiso."));
  table.add_yes_no_option("pardiso_iterative", "no",
                          "Switch for iterative solver in Pardiso library",
                          no_effect("Asks for the iterative variant of Pardiso."));
  table.add_integer_option("pardiso_max_droptol_corrections", 4, at_least(1),
                           "Maximal number of decreases of drop tolerance during one solve.",
                           no_effect("Limits how often Pardiso would lower its drop tolerance."));
}

// Repeats the first seven rows of `register_pardiso_options` in the same order under the other
// prefix. Apart from the wording about MKL, they differ in the refinement default and in the
// ordering table. Nothing links the two functions, so a change meant for both has to be made
// twice.
void register_pardiso_mkl_options(OptionRegistrar& table) {
  table.set_registering_category("Pardiso (MKL) Linear Solver");
  table.add_string_option("pardisomkl_matching_strategy", "complete+2x2", kPardisoMatchings,
                          "Matching strategy to be used by Pardiso",
                          no_effect("Chooses the matching that MKL's Pardiso would use."));
  table.add_yes_no_option(
      "pardisomkl_redo_symbolic_fact_only_if_inertia_wrong", "no",
      "Toggle for handling case when elements were perturbed by Pardiso.",
      no_effect("Asks MKL's Pardiso to analyse anew only when the inertia is wrong."));
  table.add_yes_no_option(
      "pardisomkl_repeated_perturbation_means_singular", "no",
      "Whether to assume that matrix is singular if elements were perturbed "
      "after recent symbolic factorization.",
      no_effect("Asks MKL's Pardiso to call a matrix singular that it perturbs again."));
  table.add_integer_option("pardisomkl_msglvl", 0, at_least(0), "Pardiso message level",
                           no_effect("The amount of detail that MKL's Pardiso would print."));
  table.add_yes_no_option("pardisomkl_skip_inertia_check", "no",
                          "Whether to pretend that inertia is correct.",
                          no_effect("Asks that the inertia from MKL's Pardiso not be checked."));
  table.add_integer_option("pardisomkl_max_iterative_refinement_steps", 1, kUnbounded,
                           "Limit on number of iterative refinement steps.",
                           no_effect("Limits how often MKL's Pardiso would refine a solution."));
  // Takes the shorter MKL table: "metis" is valid for both variants, but "five" only for
  // `pardiso_order`.
  table.add_string_option("pardisomkl_order", "metis", kPardisoMklOrderings,
                          "Controls the fill-in reduction ordering algorithm for the input matrix.",
                          no_effect("Chooses the order in which MKL's Pardiso would eliminate."));
}

// The scaling rows belong together: `spral_scaling` picks the strategy, and its "dynamic" choice
// refers to the numbered scalings and their switches. The other rows stand alone.
void register_spral_options(OptionRegistrar& table) {
  table.set_registering_category("SPRAL Linear Solver");
  table.add_integer_option(
      "spral_cpu_block_size", 256, at_least(1), "CPU Parallelization Block Size",
      no_effect("The size of the blocks that SPRAL would share among processors."));
  table.add_number_option("spral_gpu_perf_coeff", 1, above(0), "GPU Performance Coefficient",
                          no_effect("Tells SPRAL how fast the graphics processor is."));
  table.add_yes_no_option("spral_ignore_numa", "yes",
                          "Non-uniform memory access (NUMA) region setting.",
                          no_effect("Asks SPRAL to disregard the machine's memory regions."));
  // A strict lower bound keeps 1 out, so 1.2 and 1.01 are in range but 1 is not.
  table.add_number_option("spral_max_load_inbalance", 1.2, above(1), "Maximum Permissible Load",
                          no_effect("Limits how unevenly SPRAL would spread its work."));
  // Registered as a number because 5e9 is larger than a 32-bit int can hold. Zero is allowed here,
  // unlike in the rows that use `above(0)`.
  table.add_number_option(
      "spral_min_gpu_work", 5e9, at_least(0), "Minimum GPU Work",
      no_effect("The least work that SPRAL would give to a graphics processor."));
  table.add_integer_option("spral_nemin", 32, at_least(1), "Node Amalgamation Parameter",
                           no_effect("Steers how SPRAL would merge tree nodes."));
  table.add_string_option("spral_order", "matching", kSpralOrderings,
                          "Controls type of ordering used by SPRAL",
                          no_effect("Chooses the order in which SPRAL would eliminate."));
  table.add_string_option("spral_pivot_method", "block", kSpralPivotMethods,
                          "Specifies strategy for scaling in SPRAL linear solver.",
                          no_effect("Chooses how SPRAL would find its pivots."));
  // The default of -1 lies below zero, so this row cannot take the `at_least(0)` that the MUMPS
  // and Pardiso print levels have.
  table.add_integer_option("spral_print_level", -1, kUnbounded,
                           "Print level for the linear solver SPRAL",
                           no_effect("The amount of detail that SPRAL would print."));
  // With "dynamic" and the other defaults unchanged, the rows below pair up as "matching" under
  // "at_start", "mc64" under "on_demand" and "none" under "never". The default here is "matching",
  // which names one scaling directly.
  table.add_string_option("spral_scaling", "matching", kSpralStrategies,
                          "Specifies strategy for scaling in SPRAL linear solver.",
                          no_effect("Chooses how SPRAL would scale the matrix."));
  table.add_string_option("spral_scaling_1", "matching", kSpralScalings, "First scaling strategy.",
                          no_effect("The first of three scalings for SPRAL."));
  table.add_string_option("spral_scaling_2", "mc64", kSpralScalings, "Second scaling strategy.",
                          no_effect("The second of three scalings for SPRAL."));
  table.add_string_option("spral_scaling_3", "none", kSpralScalings, "Third scaling strategy.",
                          no_effect("The last of three scalings for SPRAL."));
  // Switch and scaling are paired by the number at the end of their names. All three switches draw
  // on the same `kScalingSwitches` table and differ only in their defaults.
  table.add_string_option("spral_switch_1", "at_start", kScalingSwitches,
                          "First switch, determining when spral_scaling_1 is enabled.",
                          no_effect("Chooses when SPRAL would use its first scaling."));
  table.add_string_option("spral_switch_2", "on_demand", kScalingSwitches,
                          "Second switch, determining when spral_scaling_2 is enabled.",
                          no_effect("Chooses when SPRAL would use its second scaling."));
  table.add_string_option("spral_switch_3", "never", kScalingSwitches,
                          "Third switch, determining when spral_scaling_3 is enabled.",
                          no_effect("Chooses when SPRAL would use its last scaling."));
  // The strict bound rules out a threshold of exactly 0, however small the value may otherwise be.
  table.add_number_option("spral_small", 1e-20, above(0), "Zero Pivot Threshold",
                          no_effect("The size below which SPRAL would take a pivot for zero."));
  table.add_number_option("spral_small_subtree_threshold", 4e6, above(0), "Small Subtree Threshold",
                          no_effect("The size below which SPRAL would call a subtree small."));
  // The range leaves out 0 but includes 0.5. `spral_umax` has the same range, and its default of
  // 0.0001 is ten thousand times the 1e-8 used here.
  table.add_number_option("spral_u", 1e-8, above(0).at_most(0.5), "Pivoting Threshold",
                          no_effect("The pivot threshold that SPRAL would work with."));
  table.add_number_option("spral_umax", 0.0001, above(0).at_most(0.5), "Maximum Pivoting Threshold",
                          no_effect("The upper limit on the pivot threshold of SPRAL."));
  table.add_yes_no_option("spral_use_gpu", "yes",
                          "Specifies whether or not graphics processing units (GPUs) are used by "
                          "the SPRAL linear solver if present.",
                          no_effect("Lets SPRAL use graphics processors."));
}

void register_wsmp_options(OptionRegistrar& table) {
  table.set_registering_category("WSMP Linear Solver");
  table.add_integer_option("wsmp_num_threads", 1, kUnbounded,
                           "Number of threads to be used in WSMP",
                           no_effect("The number of threads that WSMP would run on."));
  // The two ordering numbers have different ranges: this one takes the six integers from -2 to 3,
  // the second only the four from 0 to 3. A negative code is therefore valid here alone.
  table.add_integer_option("wsmp_ordering_option", 1, at_least(-2).at_most(3),
                           "Determines how ordering is done in WSMP",
                           no_effect("The first of two numbers that pick WSMP's ordering."));
  table.add_integer_option("wsmp_ordering_option2", 1, at_least(0).at_most(3),
                           "Determines how ordering is done in WSMP",
                           no_effect("The second of two numbers that pick WSMP's ordering."));
  // Both ends are strict, so a tolerance of 1, which `mumps_pivtol` and `ma28_pivtol` accept, is
  // out of range for WSMP.
  table.add_number_option("wsmp_pivtol", 0.0001, above(0).below(1),
                          "Pivot tolerance for the linear solver WSMP.",
                          no_effect("The pivot tolerance that WSMP would work with."));
  table.add_number_option("wsmp_pivtolmax", 0.1, above(0).below(1),
                          "Maximum pivot tolerance for the linear solver WSMP.",
                          no_effect("The upper limit on the pivot tolerance of WSMP."));
  table.add_integer_option("wsmp_scaling", 0, at_least(0).at_most(3),
                           "Determines how the matrix is scaled by WSMP.",
                           no_effect("Picks a scaling of WSMP by its number."));
  table.add_number_option("wsmp_singularity_threshold", 1e-18, above(0).below(1),
                          "WSMP's singularity threshold.",
                          no_effect("The threshold at which WSMP would call a matrix singular."));
  // The default is also the smallest value allowed, so -1 is the only negative number in range.
  table.add_integer_option("wsmp_write_matrix_iteration", -1, at_least(-1),
                           "Iteration in which the matrices are written to files.",
                           no_effect("The iteration whose matrices WSMP would write out."));
  table.add_yes_no_option("wsmp_skip_inertia_check", "no",
                          "Whether to always pretend that inertia is correct.",
                          no_effect("Asks that the inertia from WSMP not be checked."));
  table.add_yes_no_option("wsmp_no_pivoting", "no",
                          "Whether to use the static pivoting option of WSMP.",
                          no_effect("Asks WSMP for static pivoting."));
  table.add_integer_option("wsmp_max_iter", 1000, at_least(1),
                           "Maximal number of iterations in iterative WISMP",
                           no_effect("Limits the iterations of WSMP's iterative solver."));
  // The default of 0 sits on the lower bound, so the bound has to be inclusive; `above(0)` would
  // put the default outside its own range. The fill-in limit below follows the same pattern.
  table.add_number_option(
      "wsmp_inexact_droptol", 0, at_least(0),
      "Drop tolerance for inexact factorization preconditioner in WISMP.",
      no_effect("Steers what iterative WSMP would drop from its preconditioner."));
  table.add_number_option("wsmp_inexact_fillin_limit", 0, at_least(0),
                          "Fill-in limit for inexact factorization preconditioner in WISMP.",
                          no_effect("Limits the fill in the preconditioner of iterative WSMP."));
}

// The single tolerance mixes the two kinds of bound: 0 is excluded, while 1 is included.
void register_ma28_options(OptionRegistrar& table) {
  table.set_registering_category("MA28 Linear Solver");
  table.add_number_option("ma28_pivtol", 0.01, above(0).at_most(1),
                          "Pivot tolerance for linear solver MA28.",
                          no_effect("The pivot tolerance that MA28 would work with."));
}

}  // namespace velkin::option_sections
