/*
 * Registers the options for output, for the form of the problem and for the derivative checker, in
 * three functions that open kCoreSections. Each sets a category and then adds options, which
 * belong to the category set last, so the order of the calls decides where an option is listed.
 * Long descriptions that go through no_effect stand beside plain ones, which tell what the solver
 * does with the value. The tables at the top list the values that the text options accept.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {
namespace {

// The same words are compared in parse_print_options_mode, which takes a word it does not know for
// plain text. A new format therefore needs an entry here and a branch there.
constexpr Choice kDocumentationFormats[] = {
    {"text", "plain text"},
    {"latex", "plain text after a LaTeX comment"},
    {"doxygen", "plain text after an HTML comment"},
};

// Three of the four values remove the variable. They differ in the multipliers reported for it,
// and only "relax_bounds" keeps it in the problem.
constexpr Choice kFixedVariableTreatments[] = {
    {"make_parameter", "remove the variable, and recover its bound multipliers at the end"},
    {"make_parameter_nodual", "remove the variable, and report zero multipliers for it"},
    {"make_constraint", "the same as make_parameter"},
    {"relax_bounds", "keep the variable and relax its bounds by bound_relax_factor"},
};

// Shared by jacobian_approximation and gradient_approximation, so a value added here becomes valid
// for both.
constexpr Choice kDerivativeSources[] = {
    {"exact", "the problem's own derivatives"},
    {"finite-difference-values", "finite differences"},
};

constexpr Choice kDerivativeTests[] = {
    {"none", "no check"},
    {"first-order", "first derivatives"},
    {"second-order", "first and second derivatives"},
    {"only-second-order", "second derivatives"},
};

constexpr Choice kDependencyDetectors[] = {
    {"none", "no search"},
    {"mumps", "an outside solver"},
    {"wsmp", "an outside solver"},
    {"ma28", "an outside solver"},
};

}  // namespace

void register_output_options(OptionRegistrar& table) {
  table.set_registering_category("Output");
  // Both ends are allowed. For the iteration table only the difference between 0 and the rest
  // counts: levels 1 and 12 print the same table.
  table.add_integer_option("print_level", 5, at_least(0).at_most(12), "Output verbosity level.",
                           "At 0 the iteration table is not printed; every other level prints it.");
  table.add_string_option("output_file", "", kAnyText,
                          "File name of desired output file (leave unset for no file output).",
                          no_effect("Names a file that would receive a copy of the output."));
  table.add_integer_option("file_print_level", 5, at_least(0).at_most(12),
                           "Verbosity level for output file.",
                           no_effect("The amount of detail for the file named by output_file."));
  table.add_yes_no_option(
      "file_append", "no", "Whether to append to output file, if set, instead of truncating.",
      no_effect("Chooses between extending and replacing the file named by output_file."));
  // The list is made at the start of a solve, so an option that is read later is not yet marked as
  // used.
  table.add_yes_no_option("print_user_options", "no", "Print all options set by the user.",
                          "Lists the options that were set at the start of an interior-point "
                          "solve, each marked as used if it has been read by then.");
  // Decides whether the documentation is printed, while print_options_mode, registered further
  // down, decides which notice precedes it.
  table.add_yes_no_option("print_options_documentation", "no",
                          "Switch to print all algorithmic options with some documentation before "
                          "solving the optimization problem.",
                          "Prints this documentation at the start of an interior-point solve.");
  table.add_integer_option("debug_print_level", 5, at_least(0).at_most(12),
                           "Verbosity level for debug file.",
                           no_effect("The amount of detail for a debug file."));
  table.add_yes_no_option(
      "print_timing_statistics", "no", "Switch to print timing statistics.",
      "Prints the wall-clock time of each phase after an interior-point solve.");

  table.set_registering_category("Miscellaneous");
  table.add_string_option(
      "option_file_name", "runel.opt", kAnyText, "File name of options file.",
      no_effect("Names a file of option settings, of which the solver reads none."));
  table.add_yes_no_option(
      "replace_bounds", "no",
      "Whether all variable bounds should be replaced by inequality constraints",
      no_effect("Asks for the bounds on variables to be treated as inequality constraints."));
  table.add_yes_no_option(
      "skip_finalize_solution_call", "no",
      "Whether the call of finalize_solution after optimization should be suppressed",
      no_effect("Asks that the solution not be handed back to the problem."));

  // An ordinary category in spite of its name: print_options_documentation does not look at the
  // category when it leaves out options, so these are printed under the header "Undocumented".
  table.set_registering_category("Undocumented");
  table.add_yes_no_option("suppress_all_output", "no", "",
                          no_effect("Asks for a solve that prints nothing."));
  table.add_yes_no_option(
      "inexact_algorithm", "no",
      "Whether to activate the version of Runel that allows iterative linear solvers.",
      no_effect("Asks for steps from an iterative linear solver."));

  // Returns to the first category for the last two options. If the options are listed in the order
  // of registration, the documentation shows the header "Output" twice.
  table.set_registering_category("Output");
  table.add_string_option("print_options_mode", "text", kDocumentationFormats,
                          "format in which to print options documentation",
                          "The documentation is always plain text, and the other formats only put "
                          "a notice in front of it.");
  // Corresponds to include_advanced in print_options_documentation, which makes a difference only
  // for options whose advanced flag is set.
  table.add_yes_no_option("print_advanced_options", "no", "whether to print also advanced options",
                          no_effect("Asks for the advanced options in the documentation, though no "
                                    "option is marked as one."));
}

void register_problem_options(OptionRegistrar& table) {
  table.set_registering_category("NLP");
  // The comparison includes the limit: -1e19 and -1e20 both count as absent, as does a true minus
  // infinity, while -1e18 remains a bound. The range is unbounded because the value may have
  // either sign.
  table.add_number_option(
      "nlp_lower_bound_inf", -1e19, kUnbounded,
      "any bound less or equal this value will be considered -inf (i.e. not lower bounded).",
      "A lower bound at or below this value counts as absent in an interior-point solve.");
  table.add_number_option(
      "nlp_upper_bound_inf", 1e19, kUnbounded,
      "any bound greater or this value will be considered +inf (i.e. not upper bounded).",
      "An upper bound at or above this value counts as absent in an interior-point solve.");
  // The default must be one of the values in kFixedVariableTreatments. A variable is fixed when
  // its two bounds are equal.
  table.add_string_option(
      "fixed_variable_treatment", "make_parameter", kFixedVariableTreatments,
      "Determines how fixed variables should be handled.",
      "A variable with equal bounds is removed from the problem unless this is relax_bounds.");
  // Refines the search that dependency_detector chooses, an option which is registered in the next
  // function and under another category.
  table.add_yes_no_option(
      "dependency_detection_with_rhs", "no",
      "Indicates if the right hand sides of the constraints should be considered in addition to "
      "gradients during dependency detection",
      no_effect(
          "Asks that the search for dependent constraints also compare their right-hand sides."));
  table.add_integer_option(
      "num_linear_variables", 0, at_least(0), "Number of linear variables",
      no_effect("Declares how many variables enter the problem only linearly."));
  table.add_string_option(
      "jacobian_approximation", "exact", kDerivativeSources,
      "Specifies technique to compute constraint Jacobian",
      no_effect("Chooses between the problem's own Jacobian and finite differences."));
  table.add_string_option(
      "gradient_approximation", "exact", kDerivativeSources,
      "Specifies technique to compute objective Gradient",
      no_effect("Chooses between the problem's own gradient and finite differences."));
  // A step that is too large adds truncation error, and one that is too small loses digits to
  // cancellation. For one-sided differences the best relative step is near the square root of the
  // machine epsilon, about 1.5e-8, so the default lies a little above it.
  table.add_number_option(
      "findiff_perturbation", 1e-7, above(0),
      "Size of the finite difference perturbation for derivative approximation.",
      no_effect("The step of the finite differences that would stand in for derivatives."));
}

void register_derivative_checker_options(OptionRegistrar& table) {
  table.set_registering_category("Derivative Checker");
  table.add_string_option(
      "derivative_test", "none", kDerivativeTests, "Enable derivative checker",
      no_effect("Chooses which derivatives to compare with finite differences."));
  // Two negative values have a meaning of their own, and the range ends at -2 to admit just these.
  // From 0 on, the value is an index.
  table.add_integer_option("derivative_test_first_index", -2, at_least(-2),
                           "Index of first quantity to be checked by derivative checker",
                           no_effect("The first variable or constraint to check, from 0, with -2 "
                                     "for everything and -1 for the objective's Hessian."));
  // Separate from findiff_perturbation, which is the step for derivatives used in the solve and
  // not for checking them.
  table.add_number_option("derivative_test_perturbation", 1e-8, above(0),
                          "Size of the finite difference perturbation in derivative test.",
                          no_effect("The step of the finite differences in the derivative check."));
  table.add_number_option(
      "derivative_test_tol", 0.0001, above(0), "Threshold for indicating wrong derivative.",
      no_effect("The deviation above which the derivative check would report an entry."));
  table.add_yes_no_option(
      "derivative_test_print_all", "no",
      "Indicates whether information for all estimated derivatives should be printed.",
      no_effect("Asks the derivative check to list the correct entries too."));
  // Zero is allowed and keeps the check at the starting point itself.
  table.add_number_option(
      "point_perturbation_radius", 10, at_least(0), "Maximal perturbation of an evaluation point.",
      no_effect("How far the derivative check may move from the starting point."));
  // Listed under "Derivative Checker", the category set at the top of this function. It concerns
  // dependent constraints, as dependency_detection_with_rhs does.
  table.add_string_option(
      "dependency_detector", "none", kDependencyDetectors,
      "Indicates which linear solver should be used to detect linearly dependent equality "
      "constraints.",
      no_effect("Names a solver with which to look for dependent equality constraints."));
}

}  // namespace velkin::option_sections
