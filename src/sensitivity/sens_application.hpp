#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sensitivity/algorithm_backsolver.hpp"

namespace velkin {

/// How the solution of a converged run depends on pinned equalities g_i(x) = p_i.
///
/// Pins count in the user's constraints. A computation gives nothing if one of them is no equality
/// or a back-solve fails.
class SensApplication {
 public:
  /// `n_user` is the number of the user's variables; the run's problem may have more behind them.
  SensApplication(std::shared_ptr<SolveContext> context, int n_user);

  [[nodiscard]] PdSensBacksolver& backsolver() { return backsolver_; }
  [[nodiscard]] const PdSensBacksolver& backsolver() const { return backsolver_; }

  /// K⁻¹·Bᵀ·deltas, the first-order change of the whole iterate, as a flat KKT vector.
  [[nodiscard]] std::optional<std::vector<double>> parametric_step(std::span<const int> pins,
                                                                   std::span<const double> deltas);
  /// The entries of such a step that belong to the user's variables; removed ones have none.
  [[nodiscard]] std::vector<double> user_step(std::span<const double> step) const;

  /// obj_scal·B·K⁻¹·Bᵀ in the user's units, column-major: with `obj_scal` 1, minus the second
  /// derivative of the optimal value with respect to p.
  [[nodiscard]] std::optional<std::vector<double>> compute_reduced_hessian(
      std::span<const int> pins, double obj_scal);

 private:
  PdSensBacksolver backsolver_;
  int n_user_x_;  ///< The leading entries of the x block that are the user's.
};

}  // namespace velkin
