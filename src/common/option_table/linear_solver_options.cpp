/*
 * Adds the options for on-demand scaling of linear systems and for the TIVAK backend. Several
 * TIVAK options also have a counterpart in the environment, which an option overrides when the
 * user has set it, so a reader of these options needs to know whether a value was set and not just
 * what it is.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

constexpr Choice kTivakOrderings[] = {
    {"auto", "chosen by the size and density of the matrix"},
    {"auto_race", "the smallest factor of several orderings"},
    {"amd", "approximate minimum degree"},
    {"amf", "approximate minimum fill"},
    {"metis", "multilevel nested dissection"},
    {"scotch", "nested dissection with graph compression"},
    {"kahip", "nested dissection with max-flow refinement"},
};

}  // namespace

void register_linear_scaling_options(OptionRegistrar& table) {
  table.set_registering_category("Linear Solver");
  // This decides when scaling happens; which scaling is used comes from linear_system_scaling.
  table.add_yes_no_option(
      "linear_scaling_on_demand", "yes",
      "Flag indicating that linear scaling is only done if it seems required.",
      "Puts off the scaling chosen by linear_system_scaling until a solve proves inaccurate.");
}

void register_tivak_options(OptionRegistrar& table) {
  table.set_registering_category("TIVAK Linear Solver");
  // Leaving this unset is not the same as writing "no": unset keeps the environment's choice,
  // while an explicit "no" switches the cascade break off. The default shown is therefore not
  // always what is in force.
  table.add_yes_no_option(
      "tivak_cascade_break", "no",
      "Whether to explicitly force TIVAK's cascade-break pivot heuristic on or off.",
      "The cascade break, which limits runs of delayed pivots, stays as the environment has it "
      "unless this is set, and \"no\" switches it off.");
  table.add_yes_no_option(
      "tivak_fma", "no",
      "Whether TIVAK should dispatch dense kernels through fused multiply-add intrinsics.",
      no_effect("Asks for fused multiply-add operations in the dense kernels."));
  table.add_yes_no_option("tivak_refine", "yes",
                          "Whether TIVAK should run iterative refinement on every back-solve.",
                          "Refines each solution of a linear system against the matrix, and when "
                          "set overrides VELKIN_TIVAK_REFINE.");
  // The comparison is strict: a pivot of 1e-21 counts as singular and one of exactly 1e-20 does
  // not. No magnitude is below 0, so 0 switches the test off.
  table.add_number_option("tivak_singular_pivot_floor", 1e-20, at_least(0),
                          "Near-singularity trigger for the TIVAK backend.",
                          "A factorisation with a pivot below this magnitude counts as singular, "
                          "and 0 switches the test off.");
  // Zero is refused but 0.5 itself is allowed.
  table.add_number_option("tivak_pivtol", 1e-8, above(0).at_most(0.5),
                          "Pivot tolerance for the linear solver TIVAK.",
                          "A larger threshold gives more stable pivots at the price of more fill, "
                          "and when set it overrides TIVAK_PIVTOL.");
  table.add_string_option("tivak_ordering", "auto", kTivakOrderings,
                          "Fill-reducing ordering method for the TIVAK backend.",
                          "Chooses the order of elimination, which decides the size of the factor, "
                          "and when set overrides VELKIN_TIVAK_ORDERING.");
}

}  // namespace velkin::option_sections
