/*
 * Turns calls on a Python problem object into runs of the solver. Construction reads the arguments
 * once into a definition that later calls share, and warns early of what would spoil a solve. Each
 * solve then builds a fresh session from that definition, the options and the scaling, runs it
 * with the console redirected, and packs status, statistics and solution into a tuple. Working
 * sets pass between solves through two members: a pending one, which solve may use up, and the
 * last one, which it records.
 */
#include "py/problem.hpp"

#include <cmath>
#include <limits>

#include "common/number_format.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"
#include "py/console_streams.hpp"
#include "py/conversions.hpp"
#include "py/docstrings.hpp"
#include "py/layer/interpreter_lock.hpp"
#include "py/layer/native_class.hpp"
#include "sensitivity/convenience.hpp"

namespace velkin::py {
namespace {

// Without the test, a count such as 3000000000, above the largest int of 2147483647, would wrap in
// the cast to a wrong dimension.
int checked_dimension(const char* name, long long value) {
  if (!std::in_range<int>(value)) {
    raise(PyExc_ValueError, "{} = {} exceeds the solver's signed-32-bit Index range", name, value);
  }
  return static_cast<int>(value);
}

// True only when both attributes are found. A lookup that raises, as a property may, counts as
// absent, and its Python error is dropped so that it does not linger into the next call.
bool detect_hessian(const Object& problem_obj) {
  try {
    return problem_obj.optional_attribute("hessian") &&
           problem_obj.optional_attribute("hessianstructure");
  } catch (const PythonError&) {
    drop_error();
    return false;
  }
}

bool has_attribute(const Object& object, const char* name) {
  try {
    return static_cast<bool>(object.optional_attribute(name));
  } catch (const PythonError&) {
    drop_error();
    return false;
  }
}

/// " (it has gradiant())" if the object has a public attribute that is a slip of the pen away.
std::string near_miss(const Object& problem_obj, std::string_view wanted) {
  // More than two slips, and the name is rather another word.
  constexpr std::size_t kMostSlips = 2;
  try {
    Iterator names(Object::from_result(PyObject_Dir(problem_obj.get())));
    while (const Object name = names.next()) {
      const std::string text = name.str();
      // The first name close enough wins, even if a later one is closer. An error on the way only
      // costs the hint, not the warning that it would decorate.
      if (!text.starts_with('_') && edit_distance(text, wanted) <= kMostSlips) {
        return fmt::format(" (it has {}())", text);
      }
    }
  } catch (const PythonError&) {
    drop_error();
  }
  return {};
}

/// "a(), b() and c()", each with what it may have been misspelt as.
std::string method_list(const Object& problem_obj, const std::vector<const char*>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += fmt::format("{}(){}", names[i], near_miss(problem_obj, names[i]));
  }
  return text;
}

/// Warns of the methods that a solve will call and that the object lacks, and of a Hessian method
/// without the other, which makes a solve ignore it.
void warn_of_missing_methods(const ProblemDefinition& definition) {
  const Object& problem_obj = definition.problem_obj;
  if (definition.n == 0) {
    // A solve ends before it calls anything but the structure methods.
    warn(
        "n = 0: a problem needs at least one variable, so a solve ends with "
        "Invalid_Problem_Definition");
    return;
  }
  std::vector<const char*> missing;
  std::vector<const char*> required = {"objective", "gradient"};
  if (definition.m > 0)
    required.insert(required.end(), {"constraints", "jacobian", "jacobianstructure"});
  for (const char* name : required) {
    if (!has_attribute(problem_obj, name)) missing.push_back(name);
  }
  if (!missing.empty()) {
    warn(fmt::format(
        "problem_obj, of type {}, lacks {}, which a solve with n = {} and m = {} calls",
        problem_obj.type_name(), method_list(problem_obj, missing), definition.n, definition.m));
  }
  // Equal answers mean both methods or neither, and having neither is a legitimate choice, so only
  // a lone one is warned of. Both are looked up again because has_hessian cannot tell which one is
  // absent.
  const bool has_values = has_attribute(problem_obj, "hessian");
  if (has_values == has_attribute(problem_obj, "hessianstructure")) return;
  const char* absent = has_values ? "hessianstructure" : "hessian";
  warn(
      fmt::format("problem_obj has {}() but lacks {}, so a solve uses neither and approximates "
                  "the Hessian by limited-memory quasi-Newton updates",
                  has_values ? "hessian" : "hessianstructure", method_list(problem_obj, {absent})));
}

/// Warns of the first lower bound above its upper one, which a solve refuses.
void warn_of_crossed_bounds(std::span<const double> lower, std::span<const double> upper,
                            const char* lower_name, const char* upper_name) {
  // Reads upper at each index of lower, so the two must be equally long. Equal bounds pass. With
  // lower {0, 5} and upper {1, 4} the warning names index 1.
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] > upper[i]) {
      warn(fmt::format(
          "{}[{}] = {} is above {}[{}] = {}, so a solve ends with "
          "Invalid_Problem_Definition",
          lower_name, i, format_compact(lower[i]), upper_name, i, format_compact(upper[i])));
      return;
    }
  }
}

ProblemDefinition read_definition(const Call& call) {
  const auto [n, m, problem_obj, lb, ub, cl, cu] =
      call.bind("Problem", 3, "n", "m", "problem_obj", "lb", "ub", "cl", "cu");
  const long long variables = n.as(to_int64);
  const long long constraints = m.as(to_int64);
  // The sign is tested before the range, so -3000000000 is refused as negative rather than as too
  // large.
  if (variables < 0) raise(PyExc_ValueError, "n must be non-negative");
  if (constraints < 0) raise(PyExc_ValueError, "m must be non-negative");

  ProblemDefinition definition;
  definition.n = checked_dimension("n", variables);
  definition.m = checked_dimension("m", constraints);
  definition.problem_obj = problem_obj.object();
  definition.bounds.x_l = bounds_or_default(lb, definition.n, -kInfinity);
  definition.bounds.x_u = bounds_or_default(ub, definition.n, kInfinity);
  // With constraints both bounds must be given, so the infinite defaults below serve only m = 0.
  if (definition.m > 0 && !(cl.given() && cu.given())) {
    raise(PyExc_ValueError, "cl and cu must be provided when m > 0");
  }
  definition.bounds.g_l = bounds_or_default(cl, definition.m, -kInfinity);
  definition.bounds.g_u = bounds_or_default(cu, definition.m, kInfinity);
  definition.has_hessian = detect_hessian(definition.problem_obj);
  warn_of_missing_methods(definition);
  warn_of_crossed_bounds(definition.bounds.x_l, definition.bounds.x_u, "lb", "ub");
  warn_of_crossed_bounds(definition.bounds.g_l, definition.bounds.g_u, "cl", "cu");
  return definition;
}

void warn_of_ignored_working_set() {
  constexpr std::string_view kWarning =
      "working_set was supplied but `algorithm` is not \"active-set-sqp\"; the IPM path ignores "
      "working sets. Either call add_option(\"algorithm\", \"active-set-sqp\") before solve(), or "
      "drop the working_set argument.";
  const Object warnings = Object::from_result(enter_interpreter(PyImport_ImportModule, "warnings"));
  // Under a filter that turns warnings into errors, warnings.warn raises. Dropping that error lets
  // the solve go on without the working set.
  try {
    warnings.attribute("warn").call(tuple_of(kWarning));
  } catch (const PythonError&) {
    drop_error();
  }
}

// Merges the separate multipliers of lower and upper bounds into one signed value for each
// variable, z_l0 minus z_u0, where a missing vector counts as zeros. With z_l0 = {2, 0} and z_u0 =
// {0, 3}, lambda_x is {2, -3}; with z_u0 alone it is {0, -3}. The loop needs z_u0 to be as long as
// lambda_x.
SqpWarmStart make_warm_start(const InitialValues& initial, int m,
                             std::optional<WorkingSet> working_set) {
  std::vector<double> lambda_x = initial.z_l0.value_or(std::vector<double>(initial.x0.size()));
  if (initial.z_u0) {
    for (std::size_t i = 0; i < lambda_x.size(); ++i) lambda_x[i] -= (*initial.z_u0)[i];
  }
  return {.x = initial.x0,
          .lambda_x = std::move(lambda_x),
          .lambda_g = initial.lambda0.value_or(std::vector<double>(m)),
          .working_set = std::move(working_set)};
}

// The order of the two locals matters. The redirection is set up while the interpreter lock is
// still held, and as destructors run in reverse, the lock is taken back before the redirection
// ends.
ApplicationReturnStatus optimize_without_lock(SolveSession& session) {
  const ConsoleRedirection console(interpreter_streams());
  const ReleaseInterpreter unlocked;
  return session.application.optimize_tnlp(session.tnlp);
}

}  // namespace

Object PyProblem::create_type() {
  using Class = NativeClass<PyProblem>;
  // Static, because the Python type goes on pointing into these tables. The empty last entry marks
  // the end of each.
  static PyMethodDef methods[] = {
      Class::method<&PyProblem::add_option>("add_option", doc::kAddOption),
      Class::method<&PyProblem::add_option>("addOption", doc::kAddOptionAlias),
      Class::method<&PyProblem::solve>("solve", doc::kSolve),
      Class::method<&PyProblem::solve_with_sens>("solve_with_sens", doc::kSolveWithSens),
      Class::method<&PyProblem::set_working_set>("set_working_set", doc::kSetWorkingSet),
      Class::method<&PyProblem::clear_working_set>("clear_working_set", doc::kClearWorkingSet),
      Class::method<&PyProblem::get_working_set>("get_working_set", doc::kGetWorkingSet),
      Class::method<&PyProblem::set_problem_scaling>("set_problem_scaling", doc::kSetScaling),
      Class::method<&PyProblem::clear_problem_scaling>("clear_problem_scaling", doc::kClearScaling),
      {}};
  static PyGetSetDef properties[] = {
      Class::property<&PyProblem::n>("n", doc::kN),
      Class::property<&PyProblem::m>("m", doc::kM),
      Class::property<&PyProblem::has_hessian>("has_hessian", doc::kHasHessian),
      {}};
  return Class::create_type("velkin._velkin.Problem", doc::kProblem, methods, properties);
}

PyProblem::PyProblem(const Call& call) : definition_(read_definition(call)) {}

// The option is kept and handed to every session built afterwards, so it holds for all later
// solves of this object.
void PyProblem::add_option(const Call& call) {
  const auto [name, value] = call.bind("add_option", 2, "name", "value");
  options_.add(name.as(to_string), value.object());
}

Object PyProblem::solve(const Call& call) {
  const auto [x0, lagrange, zl, zu, working_set] =
      call.bind("solve", 1, "x0", "lagrange", "zl", "zu", "working_set");
  SolveSession session = start_session({x0, lagrange, zl, zu});
  // Taken after the session is built, so that arguments refused there leave the pending set in
  // place. From here on a pending set is used up, even if the solve does not run the SQP method.
  std::optional<WorkingSet> initial_set = take_working_set(working_set);
  if (session.application.selects_sqp()) {
    session.application.set_sqp_warm_start(
        make_warm_start(session.tnlp->initial_values(), m(), std::move(initial_set)));
  }

  const ApplicationReturnStatus status = optimize_without_lock(session);

  // Stored before the info is filled, because get_working_set reads this member. It is overwritten
  // whatever the status.
  last_working_set_ = session.application.last_working_set();
  SolveResult result(status, session.application.statistics(), session.tnlp->take_solution());
  result.info.set("working_set", get_working_set());
  return result.to_tuple();
}

// The sensitivity arguments are checked before a session is built, so a wrong one costs no solve.
// Unlike solve, this leaves both working sets alone: the pending one waits for a later solve, and
// get_working_set still tells of the last solve().
Object PyProblem::solve_with_sens(const Call& call) {
  const auto [x0, pins, deltas, reduced_hessian, eigendecomp, boundcheck, bound_eps, obj_scal,
              lagrange, zl, zu] =
      call.bind("solve_with_sens", 2, "x0", "pin_constraint_indices", "deltas",
                "compute_reduced_hessian", "rh_eigendecomp", "sens_boundcheck", "sens_bound_eps",
                "obj_scal", "lagrange", "zl", "zu");
  constexpr double kDefaultBoundEps = 1e-9;
  const std::vector<std::int64_t> pin_indices = pins.as(to_integer_sequence);
  SensOptions options;
  if (deltas.given()) options.deltas = deltas.as(to_float_vector);
  options.compute_reduced_hessian = reduced_hessian.as(to_bool, false);
  options.rh_eigendecomp = eigendecomp.as(to_bool, false);
  // The decomposition needs the reduced Hessian, so rh_eigendecomp=True alone also passes the test
  // below for something to compute.
  options.compute_reduced_hessian |= options.rh_eigendecomp;
  const bool clamp = boundcheck.as(to_bool, false);
  // Converted even without clamping, so a value of the wrong type raises either way, but it
  // reaches the options only with sens_boundcheck.
  const double eps = bound_eps.as(to_double, kDefaultBoundEps);
  if (clamp) options.sens_bound_eps = eps;
  options.obj_scal = obj_scal.as(to_double, 1.0);
  options.pin_constraint_indices = validate_pin_indices(pin_indices, m());
  // Must follow validate_pin_indices, since it uses each pin as an index into the constraint
  // bounds.
  require_equalities(options.pin_constraint_indices);
  if (options.compute_reduced_hessian) finite_obj_scal(options.obj_scal);
  if (options.deltas) {
    require_delta_for_each_pin(options.deltas->size(), pin_indices.size());
  } else if (!options.compute_reduced_hessian) {
    raise(PyExc_ValueError,
          "solve_with_sens: pass deltas=..., compute_reduced_hessian=True, or both");
  }

  SolveSession session = start_session({x0, lagrange, zl, zu});
  warn_if_no_factor_is_kept(session.application, "solve_with_sens",
                            "the five sensitivity keys of the info hold None");
  const ConsoleRedirection console(interpreter_streams());
  const auto [status, outputs] = solve_with_sens_driver(options, session.application, session.tnlp);

  SolveResult result(status, session.application.statistics(), session.tnlp->take_solution());
  // The five keys are set whatever the status, so a caller can look them up without testing for
  // them.
  result.info.set("dx", outputs.dx);
  result.info.set("dx_full", outputs.dx_full);
  result.info.set("reduced_hessian", outputs.reduced_hessian);
  result.info.set("reduced_hessian_eigenvalues", outputs.reduced_hessian_eigenvalues);
  result.info.set("reduced_hessian_eigenvectors", outputs.reduced_hessian_eigenvectors);
  return result.to_tuple();
}

/// The solve would find out only at its end that an inequality's right-hand side cannot move.
void PyProblem::require_equalities(std::span<const int> pins) const {
  const NlpBounds& bounds = definition_.bounds;
  for (std::size_t position = 0; position < pins.size(); ++position) {
    // The message gives both the place in the list and the constraint found there: with pins {3,
    // 2}, where only constraint 2 has cl = 0 and cu = 5, it reads pin_constraint_indices[1] = 2.
    // The comparison is exact, so bounds that differ by mere rounding count as an inequality.
    const int pin = pins[position];
    if (bounds.g_l[pin] != bounds.g_u[pin]) {
      raise(PyExc_ValueError,
            "pin_constraint_indices[{}] = {} is an inequality: only an equality (cl = cu) can be "
            "pinned",
            position, pin);
    }
  }
}

// A set that is refused raises before the assignment, so an earlier pending one stays.
void PyProblem::set_working_set(const Call& call) {
  const auto [working_set] = call.bind("set_working_set", 1, "working_set");
  pending_working_set_ = parse_working_set(working_set.object(), n(), m());
}

Object PyProblem::get_working_set() const { return working_set_to_tuple(last_working_set_); }

void PyProblem::set_problem_scaling(const Call& call) {
  const auto [obj_scaling, x_scaling, g_scaling] =
      call.bind("set_problem_scaling", 1, "obj_scaling", "x_scaling", "g_scaling");
  // With 0 every point minimises the objective. Below the square root of the smallest normal
  // number, the squares that the method takes of scaled derivatives would underflow to 0 too.
  static const double kSmallestObjectiveFactor = std::sqrt(std::numeric_limits<double>::min());
  const double objective_factor = obj_scaling.as(to_double);
  if (!std::isfinite(objective_factor) || std::abs(objective_factor) < kSmallestObjectiveFactor) {
    raise(PyExc_ValueError, "obj_scaling must be finite and at least {:.3g} in magnitude, not {}",
          kSmallestObjectiveFactor, objective_factor);
  }
  const std::vector<double> none;
  // Replaces the whole scaling: a vector left out is stored empty, not kept from an earlier call.
  // Both vectors are read before the assignment, so a refused one leaves the former scaling in
  // force.
  user_scaling_ = ScalingParameters{.obj_scaling = objective_factor,
                                    .x_scaling = optional_vector(x_scaling, n()).value_or(none),
                                    .g_scaling = optional_vector(g_scaling, m()).value_or(none)};
}

/// The working set that a solve starts from: its argument, or else the pending one.
std::optional<WorkingSet> PyProblem::take_working_set(const Argument& argument) {
  // An argument takes precedence and leaves the pending set for a later solve. Otherwise exchange
  // hands out the pending set and empties the member, so that it starts one solve only.
  std::optional<WorkingSet> working_set = argument.given()
                                              ? parse_working_set(argument.object(), n(), m())
                                              : std::exchange(pending_working_set_, std::nullopt);
  if (working_set && !options_.mentions_sqp()) warn_of_ignored_working_set();
  return working_set;
}

}  // namespace velkin::py
