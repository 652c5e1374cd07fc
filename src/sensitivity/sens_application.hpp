#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "sensitivity/algorithm_backsolver.hpp"

namespace velkin {

/// An answer, or why there is none.
using SensExpected = Expected<std::vector<double>, std::string>;

/// How the solution of a converged run depends on pinned equalities g_i(x) = p_i.
///
/// Pins count in the user's constraints. There is no answer if one of them is no equality, if a
/// back-solve fails, or if the pinned rows and the others are linearly dependent, so that no step
/// moves the pinned right-hand sides alone: the KKT matrix is then singular, and only its
/// regularisation gives a solution, which misses the rows.
class SensApplication {
 public:
  /// `n_user` is the number of the user's variables; the run's problem may have more behind them.
  SensApplication(std::shared_ptr<SolveContext> context, int n_user);

  [[nodiscard]] PdSensBacksolver& backsolver() { return backsolver_; }
  [[nodiscard]] const PdSensBacksolver& backsolver() const { return backsolver_; }

  /// K⁻¹·Bᵀ·deltas, the first-order change of the whole iterate, as a flat KKT vector.
  [[nodiscard]] SensExpected parametric_step(std::span<const int> pins,
                                             std::span<const double> deltas);
  /// The entries of such a step that belong to the user's variables; removed ones have none.
  [[nodiscard]] std::vector<double> user_step(std::span<const double> step) const;

  /// obj_scal·B·K⁻¹·Bᵀ in the user's units, column-major: with `obj_scal` 1, minus the second
  /// derivative of the optimal value with respect to p.
  [[nodiscard]] SensExpected compute_reduced_hessian(std::span<const int> pins, double obj_scal);

 private:
  /// K⁻¹·rhs, if it meets the linearised rows that rhs moves.
  [[nodiscard]] SensExpected solve_for_rows(std::vector<double> rhs);
  /// The most by which a step misses the changes of the rows that its right-hand side asks for.
  [[nodiscard]] double row_residual(std::span<const double> rhs, std::span<const double> step);

  PdSensBacksolver backsolver_;
  int n_user_x_;  ///< The leading entries of the x block that are the user's.
};

}  // namespace velkin
