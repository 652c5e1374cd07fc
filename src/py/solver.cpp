/*
 * Runs solves for Python and keeps the last one's sensitivity solver, so that later queries can
 * use its KKT factor. `solve` replaces `sens_` and `no_factor_reason_` together, also when the run
 * throws. The queries convert their arguments first, then ask for the solver, and pass its answer
 * through `value_or_raise`, which turns a refusal into a Python exception that carries the reason.
 * `users` ties each object to the thread that created it.
 */
#include "py/solver.hpp"

#include <atomic>

#include "py/console_streams.hpp"
#include "py/conversions.hpp"
#include "py/docstrings.hpp"
#include "py/layer/native_class.hpp"

namespace velkin::py {
namespace {

/// Unlike a thread's id, this number is never given to a later thread. That matters because change
/// tags are counted per thread.
std::uint64_t thread_number() {
  static std::atomic<std::uint64_t> threads_seen = 0;
  // Set at a thread's first call and kept for its life. The increment is atomic, so two threads
  // that ask at once still get different numbers.
  thread_local const std::uint64_t number = threads_seen++;
  return number;
}

/// Why a solve kept no factor: "" if it kept one.
std::string why_no_factor(const sensitivity::Solver& solver, ApplicationReturnStatus status,
                          bool by_sqp) {
  if (solver.converged()) return {};
  // Comes before the general message, because an SQP solve may end with Solve_Succeeded and still
  // keep no factor.
  if (by_sqp) {
    return fmt::format(
        "the last solve ({}) ran algorithm \"active-set-sqp\", which keeps no KKT factor; the "
        "queries need the interior-point method's final KKT matrix",
        to_string(status));
  }
  return fmt::format(
      "the last solve ended with {}, and a factor is kept only after Solve_Succeeded or "
      "Solved_To_Acceptable_Level",
      to_string(status));
}

}  // namespace

// The reason is empty before the first solve. After an interrupted one the text reads, for
// example, "kkt_solve_many: no converged factor (call solve() first): the last solve did not end".
void PySolver::raise_no_factor(const char* method) const {
  raise(PyExc_RuntimeError, "{}: no converged factor (call solve() first){}", method,
        no_factor_reason_.empty() ? "" : ": " + no_factor_reason_);
}

template <class T>
auto PySolver::value_or_raise(Expected<T, SensSolverError> result) const {
  if (result) return *std::move(result);
  const SensSolverError::Kind kind = result.error().kind;
  // Only a wrong length counts as the caller's mistake and raises ValueError; the other kinds
  // raise RuntimeError.
  const bool callers_fault = kind == SensSolverError::Kind::LengthMismatch;
  std::string message = result.error().message;
  if (kind == SensSolverError::Kind::NotConverged && !no_factor_reason_.empty()) {
    message += ": " + no_factor_reason_;
  }
  raise_text(callers_fault ? PyExc_ValueError : PyExc_RuntimeError, message);
}

Object PySolver::create_type() {
  using Class = NativeClass<PySolver>;
  // Python keeps pointers into both tables for as long as the type lives, so they are static. The
  // empty last entry marks the end of each.
  static PyMethodDef methods[] = {
      Class::method<&PySolver::solve>("solve", doc::kSolverSolve),
      Class::method<&PySolver::kkt_solve>("kkt_solve", doc::kKktSolve),
      Class::method<&PySolver::kkt_solve_many>("kkt_solve_many", doc::kKktSolveMany),
      Class::method<&PySolver::parametric_step>("parametric_step", doc::kParametricStep),
      Class::method<&PySolver::reduced_hessian>("reduced_hessian", doc::kReducedHessian),
      {}};
  static PyGetSetDef properties[] = {
      Class::property<&PySolver::kkt_dim>("kkt_dim", doc::kKktDim),
      Class::property<&PySolver::block_dims>("block_dims", doc::kBlockDims),
      Class::property<&PySolver::converged>("converged", doc::kConverged),
      {}};
  return Class::create_type("velkin._velkin.Solver", doc::kSolver, methods, properties);
}

PySolver::PySolver(const Call& call) : creating_thread_(thread_number()) {
  const auto [problem] = call.bind("Solver", 1, "problem");
  // The cast raises for anything but a Problem. The object is kept beside `problem_`, which later
  // solves and the pin checks go on using.
  problem_ = problem.as(NativeClass<PyProblem>::cast);
  problem_object_ = problem.object();
}

Object PySolver::solve(const Call& call) {
  const auto [x0, lagrange, zl, zu] = call.bind("solve", 1, "x0", "lagrange", "zl", "zu");
  const StartArguments start{x0, lagrange, zl, zu};
  // A fault in the arguments or options is raised here, before `sens_` is touched, so an earlier
  // factor can still be queried. The shared access ends with the lambda and is not held during the
  // run.
  SolveSession session = [&] {
    const SharedAccess access(problem_->users());
    return problem_->start_session(start);
  }();
  // Read now, because the application is moved into the sensitivity solver below; from then on it
  // is reached through `sens->application()`.
  const bool by_sqp = session.application.selects_sqp();
  warn_if_no_factor_is_kept(session.application, "Solver.solve",
                            "converged stays False and the queries raise");

  auto sens = std::make_unique<sensitivity::Solver>(std::move(session.application), session.tnlp);
  ApplicationReturnStatus status{};
  try {
    const ConsoleRedirection console(interpreter_streams());
    status = sens->solve();
  } catch (...) {
    // Ctrl-C, sys.exit or an internal error ended the solve. The earlier solve's factor would then
    // answer for this one, so the new solver, which holds none, takes its place as after any solve
    // that did not converge.
    sens_ = std::move(sens);
    no_factor_reason_ = "the last solve did not end";
    throw;
  }

  // take_solution() moves the solution out, so it is called once: a second call would give zeros.
  const SolveResult result(status, sens->application().statistics(), session.tnlp->take_solution());
  // Must come before the move below, as it still reads `sens`.
  no_factor_reason_ = why_no_factor(*sens, status, by_sqp);
  sens_ = std::move(sens);
  return result.to_tuple();
}

Object PySolver::kkt_solve(const Call& call) const {
  const auto [rhs] = call.bind("kkt_solve", 1, "rhs");
  const Array<double> values = rhs.as(to_float_sequence);
  return to_python(value_or_raise(solved("kkt_solve").kkt_solve(values.values())));
}

Object PySolver::kkt_solve_many(const Call& call) const {
  const auto [rhs_flat, n_rhs] = call.bind("kkt_solve_many", 2, "rhs_flat", "n_rhs");
  const Array<double> rhs = rhs_flat.as(to_float_sequence);
  const std::size_t count = n_rhs.as(to_size);
  // Also shows that `sens_` is set, since kkt_dim() gives none without it; the call through
  // `sens_` below relies on that.
  const std::optional<std::size_t> dim = kkt_dim();
  if (!dim) raise_no_factor("kkt_solve_many");
  // With no right-hand sides the answer is an empty array, whatever the length of `rhs_flat`; a
  // missing factor has already been raised.
  if (count == 0) return Array<double>(0).object();

  // The product is taken in 128 bits because it can wrap in 64: n_rhs = 2^63 with kkt_dim = 2
  // would give 0 and match an empty `rhs_flat`.
  const auto expected = static_cast<__uint128_t>(count) * *dim;
  if (rhs.size() != expected) {
    raise(PyExc_ValueError, "kkt_solve_many: rhs_flat length {} != n_rhs ({}) * kkt_dim ({}) = {}",
          rhs.size(), count, *dim, expected);
  }
  // The solver writes straight into the array that is returned.
  const Array<double> solutions(rhs.size());
  value_or_raise(sens_->kkt_solve_many(rhs.values(), solutions.values(), count));
  return solutions.object();
}

Object PySolver::parametric_step(const Call& call) const {
  const auto [pin_indices, deltas] =
      call.bind("parametric_step", 2, "pin_constraint_indices", "deltas");
  const std::vector<std::int64_t> indices = pin_indices.as(to_integer_sequence);
  const std::vector<double> changes = deltas.as(to_float_vector);
  sensitivity::Solver& solver = solved("parametric_step");
  // The 64-bit indices become int only together with the check against m, so a large one cannot be
  // cut down to a valid row.
  const std::vector<int> pins = validate_pin_indices(indices, problem_->m());
  require_delta_for_each_pin(changes.size(), pins.size());
  return to_python(value_or_raise(solver.parametric_step(pins, changes)));
}

Object PySolver::reduced_hessian(const Call& call) const {
  const auto [pin_indices, obj_scal] =
      call.bind("reduced_hessian", 1, "pin_constraint_indices", "obj_scal");
  const std::vector<std::int64_t> indices = pin_indices.as(to_integer_sequence);
  // Left out, `obj_scal` is 1.0.
  const double factor = finite_obj_scal(obj_scal.as(to_double, 1.0));
  sensitivity::Solver& solver = solved("reduced_hessian");
  const std::vector<int> pins = validate_pin_indices(indices, problem_->m());
  return to_python(value_or_raise(solver.reduced_hessian(pins, factor)));
}

std::optional<std::size_t> PySolver::kkt_dim() const {
  return sens_ ? sens_->kkt_dim() : std::nullopt;
}

Object PySolver::block_dims() const {
  const auto dims = sens_ ? sens_->block_dims() : std::nullopt;
  return dims ? list_of(*dims) : Object::none();
}

Users& PySolver::users() const {
  // Compares thread numbers, so a new thread that is given the id of the ended creator is still
  // refused.
  if (thread_number() != creating_thread_) {
    raise(PyExc_RuntimeError,
          "{} is unsendable, but sent to another thread: a Solver serves only the thread that "
          "created it. Create a Solver in each thread that needs one; they may share a Problem",
          "_velkin::solver::PySolver");
  }
  return users_;
}

sensitivity::Solver& PySolver::solved(const char* method) const {
  // The dereference below relies on this call leaving by an exception. A solver that is set may
  // still lack a factor; its own refusal then goes through `value_or_raise`.
  if (!sens_) raise_no_factor(method);
  return *sens_;
}

}  // namespace velkin::py
