/*
 * Adds the options for the outside solvers MA27, MA57, MA77, MA86 and MA97, with one function and
 * one category for each. Each description passes through no_effect, and the texts tell what a
 * solver would do with the value. The functions can run in any order as far as categories go,
 * since each sets its own before adding options. Prefixes keep apart options that recur from
 * solver to solver, such as the print level or the pivot tolerance, and their defaults and ranges
 * differ, so a change to one solver's option does not carry over to the others.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// There is no automatic entry here, unlike in the lists for MA86 and MA97, so the default of
// ma77_order has to name a method.
constexpr Choice kMa77Orderings[] = {
    {"amd", "approximate minimum degree"},
    {"metis", "nested dissection"},
};

// Shorter than the lists for MA97: mc30 is not a value that ma86_scaling offers.
constexpr Choice kMa86Scalings[] = {
    {"none", "no scaling"},
    {"mc64", "a method of the outside library"},
    {"mc77", "a method of the outside library"},
};

constexpr Choice kMa86Orderings[] = {
    {"auto", "the library's own choice"},
    {"amd", "approximate minimum degree"},
    {"metis", "nested dissection"},
};

// Holds the values of ma97_scaling, the top-level choice. The dynamic entry hands the decision to
// the three numbered scalings and their switches; the other entries name one treatment directly.
constexpr Choice kMa97Strategies[] = {
    {"none", "no scaling"},
    {"mc30", "a method of the outside library"},
    {"mc64", "a method of the outside library"},
    {"mc77", "a method of the outside library"},
    {"dynamic", "the three numbered scalings, each under its switch"},
};

// Holds the values of the numbered scalings. It repeats the strategies without dynamic, because a
// numbered scaling that named dynamic would refer back to itself. A method added for MA97 belongs
// in both lists.
constexpr Choice kMa97Scalings[] = {
    {"none", "no scaling"},
    {"mc30", "a method of the outside library"},
    {"mc64", "a method of the outside library"},
    {"mc77", "a method of the outside library"},
};

// The three matched entries are separate values and not modifiers, so a user picks one name from
// the list and cannot combine two.
constexpr Choice kMa97Orderings[] = {
    {"auto", "the library's own choice"},
    {"best", "the best of several orderings"},
    {"amd", "approximate minimum degree"},
    {"metis", "nested dissection"},
    {"matched-auto", "a method of the outside library"},
    {"matched-metis", "a method of the outside library"},
    {"matched-amd", "a method of the outside library"},
};

}  // namespace

void register_ma27_options(OptionRegistrar& table) {
  table.set_registering_category("MA27 Linear Solver");
  // This is the one print level here with an upper limit; 0 to 4 are admitted, both ends included.
  table.add_integer_option("ma27_print_level", 0, at_least(0).at_most(4),
                           "Debug printing level for the linear solver MA27",
                           no_effect("The amount of detail that MA27 would print."));
  // Both ends of the range are excluded, so neither 0 nor 1 can be set. The default 1e-8 lies
  // below the 1e-4 of ma27_pivtolmax, the upper limit for this tolerance; keep that order when
  // changing either default.
  table.add_number_option("ma27_pivtol", 1e-8, above(0).below(1),
                          "Pivot tolerance for the linear solver MA27.",
                          no_effect("The pivot tolerance that MA27 would work with."));
  table.add_number_option("ma27_pivtolmax", 0.0001, above(0).below(1),
                          "Maximum pivot tolerance for the linear solver MA27.",
                          no_effect("The upper limit on the pivot tolerance of MA27."));
  // A number option, not an integer one, so a factor such as 5.5 is valid too. The minimum of 1
  // keeps the factor from shrinking the size it scales.
  table.add_number_option("ma27_liw_init_factor", 5, at_least(1),
                          "Integer workspace memory for MA27.",
                          no_effect("Scales the first integer workspace of MA27."));
  table.add_number_option("ma27_la_init_factor", 5, at_least(1), "Real workspace memory for MA27.",
                          no_effect("Scales the first workspace for the reals of MA27."));
  // At 2 a workspace of 1000 entries would grow to 2000, then to 4000.
  table.add_number_option("ma27_meminc_factor", 2, at_least(1),
                          "Increment factor for workspace size for MA27.",
                          no_effect("The factor by which a workspace of MA27 would grow."));
  // Turning this on would let a factorisation with the wrong number of negative eigenvalues pass
  // unnoticed, which is why the default is "no".
  table.add_yes_no_option("ma27_skip_inertia_check", "no",
                          "Whether to always pretend that inertia is correct.",
                          no_effect("Asks that the inertia from MA27 not be checked."));
  table.add_yes_no_option(
      "ma27_ignore_singularity", "no",
      "Whether to use MA27's ability to solve a linear system even if the matrix is singular.",
      no_effect("Asks MA27 to solve singular systems too."));
}

void register_ma57_options(OptionRegistrar& table) {
  table.set_registering_category("MA57 Linear Solver");
  table.add_integer_option("ma57_print_level", 0, at_least(0),
                           "Debug printing level for the linear solver MA57",
                           no_effect("The amount of detail that MA57 would print."));
  table.add_number_option("ma57_pivtol", 1e-8, above(0).below(1),
                          "Pivot tolerance for the linear solver MA57.",
                          no_effect("The pivot tolerance that MA57 would work with."));
  // Caps ma57_pivtol, but the two ranges are independent, so nothing in them rejects a maximum
  // below the tolerance itself.
  table.add_number_option("ma57_pivtolmax", 0.0001, above(0).below(1),
                          "Maximum pivot tolerance for the linear solver MA57.",
                          no_effect("The upper limit on the pivot tolerance of MA57."));
  // At 1.05 an estimate of 1000 entries would become 1050. The minimum of 1 rules out a workspace
  // smaller than the estimate.
  table.add_number_option(
      "ma57_pre_alloc", 1.05, at_least(1),
      "Safety factor for work space memory allocation for the linear solver MA57.",
      no_effect("The factor by which MA57 would pad its workspace."));
  // The default 5 is also the highest number admitted, so the upper end of the range has to be
  // included.
  table.add_integer_option("ma57_pivot_order", 5, at_least(0).at_most(5),
                           "Controls pivot order in MA57",
                           no_effect("Picks a pivot order of MA57 by its number."));
  table.add_yes_no_option("ma57_automatic_scaling", "no",
                          "Controls whether to enable automatic scaling in MA57",
                          no_effect("Asks MA57 to scale the matrix itself."));
  table.add_integer_option("ma57_block_size", 16, at_least(1),
                           "Controls block size used by Level 3 BLAS in MA57BD",
                           no_effect("The size of the dense blocks that MA57 would work on."));
  table.add_integer_option("ma57_node_amalgamation", 16, at_least(1), "Node amalgamation parameter",
                           no_effect("Steers how MA57 would merge tree nodes."));
  // An integer limited to 0 and 1 serves as a flag, so its values are written as numbers and not
  // as "yes" or "no".
  table.add_integer_option("ma57_small_pivot_flag", 0, at_least(0).at_most(1),
                           "Handling of small pivots",
                           no_effect("Chooses what MA57 would do with a small pivot."));
}

void register_ma77_options(OptionRegistrar& table) {
  table.set_registering_category("MA77 Linear Solver");
  // The default is negative, so a range starting at 0, as for MA27 and MA57, would shut it out.
  table.add_integer_option("ma77_print_level", -1, kUnbounded,
                           "Debug printing level for the linear solver MA77",
                           no_effect("The amount of detail that MA77 would print."));
  // The page length and the page count multiply: 4096 scalars times 1600 pages make a buffer of
  // 6553600 scalars, or 50 MiB at 8 bytes each. Raising either default raises the memory in
  // proportion.
  table.add_integer_option(
      "ma77_buffer_lpage", 4096, at_least(1),
      "Number of scalars per MA77 in-core buffer page in the out-of-core solver MA77",
      no_effect("The length of one page of MA77's buffer."));
  table.add_integer_option("ma77_buffer_npage", 1600, at_least(1),
                           "Number of pages that make up MA77 buffer",
                           no_effect("The size of MA77's buffer, in pages."));
  // Counted in scalars and not in bytes: 2097152 scalars are 512 buffer pages of 4096, or 16 MiB
  // at 8 bytes each.
  table.add_integer_option("ma77_file_size", 2097152, at_least(1),
                           "Target size of each temporary file for MA77, scalars per type",
                           no_effect("The size at which a temporary file of MA77 would aim."));
  table.add_integer_option("ma77_maxstore", 0, at_least(0),
                           "Maximum storage size for MA77 in-core mode",
                           no_effect("Limits what MA77 would keep in memory."));
  table.add_integer_option("ma77_nemin", 8, at_least(1), "Node Amalgamation parameter",
                           no_effect("Steers how MA77 would merge tree nodes."));
  table.add_number_option("ma77_small", 1e-20, at_least(0), "Zero Pivot Threshold",
                          no_effect("The size below which MA77 would take a pivot for zero."));
  table.add_number_option("ma77_static", 0, at_least(0), "Static Pivoting Threshold",
                          no_effect("The threshold of MA77's static pivoting."));
  // Unlike the tolerances of MA27 and MA57, this range includes both its ends, so 0 and 0.5 are
  // valid, and it stops at half instead of just below 1.
  table.add_number_option("ma77_u", 1e-8, at_least(0).at_most(0.5), "Pivoting Threshold",
                          no_effect("The pivot threshold that MA77 would work with."));
  table.add_number_option("ma77_umax", 0.0001, at_least(0).at_most(0.5),
                          "Maximum Pivoting Threshold",
                          no_effect("The upper limit on the pivot threshold of MA77."));
  // The default is the second entry of the list. Defaults are given by name and not by position,
  // so reordering a list is harmless but renaming an entry means changing the default too.
  table.add_string_option("ma77_order", "metis", kMa77Orderings,
                          "Controls type of ordering used by MA77",
                          no_effect("Chooses the order in which MA77 would eliminate."));
}

void register_ma86_options(OptionRegistrar& table) {
  table.set_registering_category("MA86 Linear Solver");
  table.add_integer_option("ma86_print_level", -1, kUnbounded, "Debug printing level",
                           no_effect("The amount of detail that MA86 would print."));
  // The default differs from the 8 of MA77 and MA97, so the three should not be folded into one
  // shared constant.
  table.add_integer_option("ma86_nemin", 32, at_least(1), "Node Amalgamation parameter",
                           no_effect("Steers how MA86 would merge tree nodes."));
  table.add_number_option("ma86_small", 1e-20, at_least(0), "Zero Pivot Threshold",
                          no_effect("The size below which MA86 would take a pivot for zero."));
  table.add_number_option("ma86_static", 0, at_least(0), "Static Pivoting Threshold",
                          no_effect("The threshold of MA86's static pivoting."));
  table.add_number_option("ma86_u", 1e-8, at_least(0).at_most(0.5), "Pivoting Threshold",
                          no_effect("The pivot threshold that MA86 would work with."));
  // The same range as ma86_u, with a default 10000 times as large, which leaves room between the
  // tolerance and its upper limit.
  table.add_number_option("ma86_umax", 0.0001, at_least(0).at_most(0.5),
                          "Maximum Pivoting Threshold",
                          no_effect("The upper limit on the pivot threshold of MA86."));
  // The default names a method, so scaling is asked for unless the user writes "none".
  table.add_string_option("ma86_scaling", "mc64", kMa86Scalings, "Controls scaling of matrix",
                          no_effect("Chooses how MA86 would scale the matrix."));
  table.add_string_option("ma86_order", "auto", kMa86Orderings, "Controls type of ordering",
                          no_effect("Chooses the order in which MA86 would eliminate."));
}

// Scaling takes seven options: ma97_scaling picks the strategy, and three pairs of scaling and
// switch describe what dynamic would choose from. The pairs matter under dynamic, which is the
// default.
void register_ma97_options(OptionRegistrar& table) {
  table.set_registering_category("MA97 Linear Solver");
  table.add_integer_option("ma97_print_level", -1, kUnbounded, "Debug printing level",
                           no_effect("The amount of detail that MA97 would print."));
  table.add_integer_option("ma97_nemin", 8, at_least(1), "Node Amalgamation parameter",
                           no_effect("Steers how MA97 would merge tree nodes."));
  table.add_number_option("ma97_small", 1e-20, at_least(0), "Zero Pivot Threshold",
                          no_effect("The size below which MA97 would take a pivot for zero."));
  table.add_number_option("ma97_u", 1e-8, at_least(0).at_most(0.5), "Pivoting Threshold",
                          no_effect("The pivot threshold that MA97 would work with."));
  table.add_number_option("ma97_umax", 0.0001, at_least(0).at_most(0.5),
                          "Maximum Pivoting Threshold",
                          no_effect("The upper limit on the pivot threshold of MA97."));
  table.add_string_option("ma97_scaling", "dynamic", kMa97Strategies,
                          "Specifies strategy for scaling",
                          no_effect("Chooses how MA97 would scale the matrix."));
  // Takes its values from kMa97Scalings, so "dynamic" is refused here although ma97_scaling
  // accepts it.
  table.add_string_option("ma97_scaling1", "mc64", kMa97Scalings, "First scaling.",
                          no_effect("The first of three scalings for MA97."));
  // The first switch is the one with a default other than "never". With the defaults, then, mc64
  // under this switch is the one numbered scaling that could come into use. The list
  // kScalingSwitches is shared by the three switches and comes from the included header.
  table.add_string_option("ma97_switch1", "od_hd_reuse", kScalingSwitches,
                          "First switch, determine when ma97_scaling1 is enabled.",
                          no_effect("Chooses when MA97 would use its first scaling."));
  table.add_string_option("ma97_scaling2", "mc64", kMa97Scalings, "Second scaling.",
                          no_effect("The second of three scalings for MA97."));
  // Setting ma97_scaling2 alone would change nothing while this stays at "never"; the pair has to
  // be set together.
  table.add_string_option("ma97_switch2", "never", kScalingSwitches,
                          "Second switch, determine when ma97_scaling2 is enabled.",
                          no_effect("Chooses when MA97 would use its second scaling."));
  table.add_string_option("ma97_scaling3", "mc64", kMa97Scalings, "Third scaling.",
                          no_effect("The last of three scalings for MA97."));
  // As with the second pair, the third scaling has a method by default but is held back by its
  // switch.
  table.add_string_option("ma97_switch3", "never", kScalingSwitches,
                          "Third switch, determine when ma97_scaling3 is enabled.",
                          no_effect("Chooses when MA97 would use its last scaling."));
  table.add_string_option("ma97_order", "auto", kMa97Orderings, "Controls type of ordering",
                          no_effect("Chooses the order in which MA97 would eliminate."));
  // A file for every matrix can add up quickly, since an interior-point solve factorises at least
  // one matrix per iteration.
  table.add_yes_no_option("ma97_dump_matrix", "no",
                          "Controls whether HSL_MA97 dumps each matrix to a file",
                          no_effect("Asks MA97 to write every matrix to a file."));
  table.add_yes_no_option("ma97_solve_blas3", "no",
                          "Controls if blas2 or blas3 routines are used for solve",
                          no_effect("Chooses between two kinds of kernel for MA97's solves."));
}

}  // namespace velkin::option_sections
