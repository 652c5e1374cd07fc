/*
 * Keeps, behind the Python class, what must last from one solve to the next: a definition fixed at
 * construction, settings that the caller may change, and the working sets. A session is built from
 * the definition and settings anew for each solve, with or without sensitivities.
 */
#pragma once

#include <optional>

#include "py/layer/access.hpp"
#include "py/layer/arguments.hpp"
#include "py/pending_options.hpp"
#include "py/py_tnlp.hpp"
#include "py/solve_session.hpp"
#include "qp/working_set.hpp"

namespace velkin::py {

/// The Python class `Problem`. What each method does is in docstrings.hpp.
class PyProblem {
 public:
  static Object create_type();

  explicit PyProblem(const Call& call);

  [[nodiscard]] int n() const { return definition_.n; }
  [[nodiscard]] int m() const { return definition_.m; }
  [[nodiscard]] bool has_hessian() const { return definition_.has_hessian; }

  void add_option(const Call& call);
  Object solve(const Call& call);
  Object solve_with_sens(const Call& call);

  void set_working_set(const Call& call);
  void clear_working_set() { pending_working_set_.reset(); }
  [[nodiscard]] Object get_working_set() const;

  void set_problem_scaling(const Call& call);
  void clear_problem_scaling() { user_scaling_.reset(); }

  /// The session must not outlive this object.
  [[nodiscard]] SolveSession start_session(const StartArguments& start) const {
    return build_solve_session(definition_, options_, user_scaling_, start);
  }

  [[nodiscard]] Users& users() const { return users_; }
  [[nodiscard]] const Object& referent() const { return definition_.problem_obj; }

 private:
  std::optional<WorkingSet> take_working_set(const Argument& argument);
  void require_equalities(std::span<const int> pins) const;

  // Const, so has_hessian() keeps the answer found at construction, even if problem_obj gains the
  // methods later.
  const ProblemDefinition definition_;
  PendingOptions options_;
  std::optional<ScalingParameters> user_scaling_;
  // Waits for the next solve() that is given no working set of its own; clearing it does not touch
  // the last one.
  std::optional<WorkingSet> pending_working_set_;
  std::optional<WorkingSet> last_working_set_;
  mutable Users users_{"Problem"};
};

}  // namespace velkin::py
