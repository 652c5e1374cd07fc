/*
 * Prepares one solve for Python and packs its outcome. The start becomes a `PyTnlp`, which fetches
 * the sparsity structures at once; then a fresh application gets the user's options. Only after
 * that is the algorithm known, which decides on the warnings and on how the bridge tracks its
 * start. After the solve, `SolveResult` turns status, statistics and solution into Python objects.
 */
#include "py/solve_session.hpp"

#include "py/conversions.hpp"

namespace velkin::py {
namespace {

bool has_intermediate(const ProblemDefinition& definition) {
  try {
    return static_cast<bool>(
        definition.problem_obj.optional_attribute(definition.methods.intermediate));
  } catch (const PythonError&) {
    // The answer only decides on a warning, so a lookup that raises, as a property may, counts as
    // no method, and its error must not stay pending.
    drop_error();
    return false;
  }
}

/// The SQP method reads few of the options, and reports no iterations: what the user asked of the
/// solve by other means is not done, and the user is told so.
void warn_of_what_the_sqp_method_ignores(const ProblemDefinition& definition,
                                         const PendingOptions& options) {
  options.warn_of_options_without_effect_on_sqp();
  if (has_intermediate(definition)) {
    warn(
        "problem_obj.intermediate() is not called with algorithm \"active-set-sqp\": that method "
        "reports no iterations to it, so it can neither watch nor stop the solve; "
        "sqp_print_level = 1 prints the iterations");
  }
}

}  // namespace

SolveSession build_solve_session(const ProblemDefinition& definition, const PendingOptions& options,
                                 const std::optional<ScalingParameters>& user_scaling,
                                 const StartArguments& start) {
  // x0 and the bound multipliers have n entries, `lagrange` has m. For multipliers left out,
  // get_starting_point() does not touch the solver's buffers.
  InitialValues initial{.x0 = extract_f64_vector(start.x0.object(), definition.n, "x0"),
                        .lambda0 = optional_vector(start.lagrange, definition.m),
                        .z_l0 = optional_vector(start.zl, definition.n),
                        .z_u0 = optional_vector(start.zu, definition.n)};
  // The bridge keeps a reference to `definition`, not a copy, so the session must not outlive it.
  auto tnlp = std::make_shared<PyTnlp>(definition, std::move(initial), user_scaling);

  RunelApplication application;
  if (!definition.has_hessian) {
    // Set first, so that the caller's own choice wins.
    (void)application.options().set_string_value("hessian_approximation", "limited-memory");
  }
  options.apply_to(application.options());
  if (application.selects_sqp()) warn_of_what_the_sqp_method_ignores(definition, options);
  // Without reports the bridge keeps just the first point it is asked about as the start. Left at
  // true, it would collect each new iterate as one, since no first report would end the
  // collecting.
  tnlp->set_reports_progress(!application.selects_sqp());
  application.set_restoration_factory(make_restoration_factory_provider());
  return {std::move(application), std::move(tnlp)};
}

void warn_if_no_factor_is_kept(const RunelApplication& application, std::string_view caller,
                               std::string_view loss) {
  if (!application.selects_sqp()) return;
  warn(fmt::format(
      "{}: algorithm \"active-set-sqp\" keeps no KKT factor, so {}: parametric sensitivity "
      "needs the interior-point method's final KKT matrix. Leave algorithm at its default for it",
      caller, loss));
}

SolveResult::SolveResult(ApplicationReturnStatus status, const SolveStatistics& statistics,
                         const FinalSolution& solution)
    : x(to_python(solution.x)) {
  info.set("status", static_cast<int>(status));
  info.set("status_msg", to_string(status));
  info.set("obj_val", solution.obj_value);
  info.set("g", solution.g);
  info.set("mult_g", solution.lambda);
  info.set("mult_x_L", solution.z_l);
  info.set("mult_x_U", solution.z_u);
  info.set("iter_count", statistics.iteration_count);
  info.set("mu", statistics.mu);
}

}  // namespace velkin::py
