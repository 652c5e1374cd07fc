/*
 * Registers the options of the Chen-Goldfarb penalty line search, all under one category. The
 * function runs as one entry of kCoreSections and passes names, defaults, ranges and texts to the
 * registrar that the core sections share. Every long description here goes through no_effect. No
 * call is followed by a check, because register_sections asks the registrar for a failure after
 * the last section.
 */
#include "common/option_table/sections.hpp"

namespace velkin::option_sections {

void register_cg_penalty_options(OptionRegistrar& table) {
  // Applies to every option below, up to the next call of this kind, which is made by the section
  // that runs next.
  table.set_registering_category("CG Penalty");
  // The defaults of this option and the next two are ordered: the first weight lies between 1 and
  // 100000, and the weight itself may grow to 1e30. Each range covers its own option only, so a
  // change to one default has to keep that order by hand.
  table.add_number_option(
      "penalty_init_max", 100000, above(0),
      "Maximal value for the initial penalty parameter (for Chen-Goldfarb line search).",
      no_effect("The upper limit on the first penalty weight."));
  table.add_number_option("penalty_init_min", 1, above(0),
                          "Minimal value for the initial penalty parameter for line search (for "
                          "Chen-Goldfarb line search).",
                          no_effect("The lower limit on the first penalty weight."));
  table.add_number_option(
      "penalty_max", 1e30, above(0),
      "Maximal value for the penalty parameter (for Chen-Goldfarb line search).",
      no_effect("The upper limit on the penalty weight."));
  table.add_number_option(
      "pen_des_fact", 0.2, above(0),
      "a parameter used in penalty parameter computation (for Chen-Goldfarb line search).",
      no_effect("A factor in the computation of the penalty weight."));
  // This option and the four after it describe one test and share the same short description, so
  // the long description is what tells them apart. The pieces of a text are joined as they stand:
  // without the space that ends "line ", the printed text would read "linesearch".
  table.add_number_option(
      "kappa_x_dis", 100, above(0),
      "a parameter used to check if the fast direction can be used as the line "
      "search direction (for Chen-Goldfarb line search).",
      no_effect("The constant for x in the test that admits the fast direction."));
  table.add_number_option(
      "kappa_y_dis", 10000, above(0),
      "a parameter used to check if the fast direction can be used as the line "
      "search direction (for Chen-Goldfarb line search).",
      no_effect("The constant for y in the test that admits the fast direction."));
  table.add_number_option("vartheta", 0.5, above(0),
                          "a parameter used to check if the fast direction can be used as the line "
                          "search direction (for Chen-Goldfarb line search).",
                          no_effect("The constant ϑ in the test that admits the fast direction."));
  table.add_number_option(
      "delta_y_max", 1e12, above(0),
      "a parameter used to check if the fast direction can be used as the line "
      "search direction (for Chen-Goldfarb line search).",
      no_effect("The limit on the change of y in the test that admits the fast direction."));
  table.add_number_option("fast_des_fact", 0.1, above(0),
                          "a parameter used to check if the fast direction can be used as the line "
                          "search direction (for Chen-Goldfarb line search).",
                          no_effect("A factor in the test that admits the fast direction."));
  table.add_number_option("pen_init_fac", 50, above(0),
                          "a parameter used to choose initial penalty parameters when the "
                          "regularized Newton method is used.",
                          no_effect("A factor in the first penalty weight of a regularised step."));
  // The question is put in the negative, here and in the next option: "no" leaves the fast
  // direction allowed, and "yes" rules it out.
  table.add_yes_no_option("never_use_fact_cgpen_direction", "no",
                          "Toggle to switch off the fast Chen-Goldfarb direction",
                          no_effect("Asks that the fast direction never be taken."));
  table.add_yes_no_option("never_use_piecewise_penalty_ls", "no",
                          "Toggle to switch off the piecewise penalty method",
                          no_effect("Asks that the piecewise penalty never be used."));
  // The upper limit follows from Newton's method: on a quadratic function, a full Newton step
  // achieves exactly half of the decrease that the slope predicts. A share above 0.5 would refuse
  // that step. The default of 1e-8 asks for little more than some decrease.
  table.add_number_option(
      "eta_penalty", 1e-8, above(0).below(0.5),
      "Relaxation factor in the Armijo condition for the penalty function.",
      no_effect(
          "The share of the predicted decrease of the penalty function that a step must achieve."));
  // Belongs with penalty_update_compl_tol further down. Both are thresholds for updating the
  // penalty weight, this one on infeasibility and the other on complementarity, and their defaults
  // of 1e-9 and 10 are far apart.
  table.add_number_option(
      "penalty_update_infeasibility_tol", 1e-9, above(0),
      "Threshold for infeasibility in penalty parameter update test.",
      no_effect("The infeasibility at which the penalty weight is reconsidered."));
  // Names such as eta_min and theta_min do not mention their category, yet all sections fill one
  // registry, in which a name can be taken once. Another section that wants such a name needs a
  // longer one.
  table.add_number_option("eta_min", 10, above(0), "",
                          no_effect("The least value of η in the Chen-Goldfarb line search."));
  table.add_number_option(
      "pen_theta_max_fact", 10000, above(0),
      "Determines upper bound for constraint violation in the filter.",
      no_effect("Scales the largest constraint violation that this line search admits."));
  table.add_number_option(
      "penalty_update_compl_tol", 10, above(0), "",
      no_effect("A tolerance on complementarity for updating the penalty weight."));
  // The long descriptions count the χ constants as first, second and last in the order of these
  // calls, and the γ constants after them likewise. Moving or adding one means rewording its
  // neighbours.
  table.add_number_option(
      "chi_hat", 2, above(0), "",
      no_effect("The first of three constants χ of the Chen-Goldfarb line search."));
  table.add_number_option(
      "chi_tilde", 5, above(0), "",
      no_effect("The second of three constants χ of the Chen-Goldfarb line search."));
  table.add_number_option(
      "chi_cup", 1.5, above(0), "",
      no_effect("The last of three constants χ of the Chen-Goldfarb line search."));
  table.add_number_option(
      "gamma_hat", 0.04, above(0), "",
      no_effect("The first of two constants γ of the Chen-Goldfarb line search."));
  table.add_number_option(
      "gamma_tilde", 4, above(0), "",
      no_effect("The second of two constants γ of the Chen-Goldfarb line search."));
  table.add_number_option("epsilon_c", 0.01, above(0), "",
                          no_effect("The constant ε of the Chen-Goldfarb line search."));
  // Forms a pair with the next option: one constant is for the objective and one for the
  // infeasibility, and both start at 1e-13.
  table.add_number_option(
      "piecewisepenalty_gamma_obj", 1e-13, above(0), "",
      no_effect("The constant for the objective in the piecewise penalty method."));
  table.add_number_option(
      "piecewisepenalty_gamma_infeasi", 1e-13, above(0), "",
      no_effect("The constant for the infeasibility in the piecewise penalty method."));
  table.add_number_option(
      "min_alpha_primal", 1e-13, above(0), "",
      no_effect("The least primal step size of the Chen-Goldfarb line search."));
  table.add_number_option("theta_min", 1e-6, above(0), "",
                          no_effect("The least value of θ in the Chen-Goldfarb line search."));
  // One half of a test whose other half is mult_diverg_y_tol. This one sets the infeasibility,
  // 1e-7 by default, and the other the size of the multipliers, 1e8 by default.
  table.add_number_option("mult_diverg_feasibility_tol", 1e-7, above(0),
                          "tolerance for deciding if the multipliers are diverging",
                          no_effect("The infeasibility in the test for diverging multipliers."));
  table.add_number_option(
      "mult_diverg_y_tol", 1e8, above(0), "tolerance for deciding if the multipliers are diverging",
      no_effect("The size of the multipliers in the test for their divergence."));
}

}  // namespace velkin::option_sections
