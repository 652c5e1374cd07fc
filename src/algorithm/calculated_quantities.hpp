#pragma once

#include <memory>
#include <vector>

#include "algorithm/bound_family.hpp"
#include "algorithm/iterates_vector.hpp"
#include "linalg/matrix.hpp"

namespace velkin {

class RunelNlp;
struct RunelData;

/// How much larger the factors of a solve started at the current point would be than those in
/// force: each ratio is at least 1. No row factor is listed if none would grow.
struct RestartUnits {
  [[nodiscard]] bool are_current() const {
    return objective == 1.0 && c_rows.empty() && d_rows.empty();
  }

  double objective = 1.0;
  std::vector<double> c_rows;
  std::vector<double> d_rows;
};

/// The measures of optimality by which an iterate is judged, in some units.
struct ErrorMeasures {
  double nlp_error;           ///< Relative to the size of the multipliers.
  double dual_infeasibility;  ///< Max-norm of the gradient of the Lagrangian.
  double complementarity;     ///< Max-norm of the complementarity products.
};

/// Everything that the method derives from the current and the trial iterate.
///
/// Results are remembered by the change tags of what they were computed from, so asking again is
/// free and returns the same object, also after the trial iterate has become the current one.
/// A NaN in a vector makes every infeasibility and error that reads the vector NaN. Asking about an
/// iterate that is not set is an internal error. All vectors may be compound.
class RunelCalculatedQuantities {
 public:
  /// Both arguments must outlive this object, and the problem's bounds must no longer change.
  RunelCalculatedQuantities(const RunelData& data, RunelNlp& nlp);
  ~RunelCalculatedQuantities();
  RunelCalculatedQuantities(const RunelCalculatedQuantities&) = delete;
  RunelCalculatedQuantities& operator=(const RunelCalculatedQuantities&) = delete;

  [[nodiscard]] RunelNlp& nlp() const { return nlp_; }
  [[nodiscard]] const IteratesVector& curr() const { return iterate(Point::Curr); }
  [[nodiscard]] const IteratesVector& trial() const { return iterate(Point::Trial); }

  // The problem's functions.

  double curr_f() { return f(Point::Curr); }
  double trial_f() { return f(Point::Trial); }
  /// The objective in the user's units.
  double curr_unscaled_f();
  VectorPtr curr_grad_f() { return grad_f(Point::Curr); }
  VectorPtr trial_grad_f() { return grad_f(Point::Trial); }
  VectorPtr curr_c() { return c(Point::Curr); }
  VectorPtr trial_c() { return c(Point::Trial); }
  VectorPtr curr_d() { return d(Point::Curr); }
  VectorPtr trial_d() { return d(Point::Trial); }
  VectorPtr curr_d_minus_s() { return d_minus_s(Point::Curr); }
  VectorPtr trial_d_minus_s() { return d_minus_s(Point::Trial); }
  MatrixPtr curr_jac_c() { return jac_c(Point::Curr); }
  MatrixPtr trial_jac_c() { return jac_c(Point::Trial); }
  MatrixPtr curr_jac_d() { return jac_d(Point::Curr); }
  MatrixPtr trial_jac_d() { return jac_d(Point::Trial); }
  /// The Hessian of the Lagrangian, with objective factor 1.
  SymMatrixPtr curr_exact_hessian();

  std::unique_ptr<Vector> curr_jac_c_times_vec(const Vector& v);
  std::unique_ptr<Vector> curr_jac_d_times_vec(const Vector& v);
  std::unique_ptr<Vector> curr_jac_c_t_times_vec(const Vector& v);
  std::unique_ptr<Vector> curr_jac_d_t_times_vec(const Vector& v);

  // Bounds, by family.

  [[nodiscard]] const Vector& bounds(const BoundFamily& family) const {
    return *bounds_[family.index];
  }
  /// Maps one entry for each bound of the family into the space of x or s.
  [[nodiscard]] const Matrix& expansion(const BoundFamily& family) const {
    return *expansions_[family.index];
  }
  /// The distances to the bounds, negative where a bound is violated.
  VectorPtr curr_slack(const BoundFamily& family) { return slack(Point::Curr, family); }
  VectorPtr trial_slack(const BoundFamily& family) { return slack(Point::Trial, family); }
  /// The change of the slack along a direction: sign·Pᵀ·Δprimal.
  [[nodiscard]] std::unique_ptr<Vector> slack_step(const BoundFamily& family,
                                                   const IteratesVector& delta) const;
  /// slack ∘ multiplier.
  VectorPtr curr_compl(const BoundFamily& family) { return products(Point::Curr, family); }
  VectorPtr trial_compl(const BoundFamily& family) { return products(Point::Trial, family); }
  /// slack ∘ multiplier − mu.
  std::shared_ptr<Vector> curr_relaxed_compl(const BoundFamily& family);
  /// The primal-dual diagonal: the sum of P·(multiplier / slack) over both families.
  VectorPtr curr_sigma_x() { return sigma(Part::X); }
  VectorPtr curr_sigma_s() { return sigma(Part::S); }

  // The barrier problem. Its damping term mu·kappa_d·slack, on each bound without an opposite one,
  // keeps a variable from running away from its only bound.

  /// 1 for a bound without an opposite one, else 0.
  const Vector& damping_indicator(const BoundFamily& family);
  /// f − mu·Σ log(slack) + damping: infinite for a zero slack, NaN for a negative one.
  double curr_barrier_obj() { return barrier_obj(Point::Curr); }
  double trial_barrier_obj() { return barrier_obj(Point::Trial); }
  VectorPtr curr_grad_barrier_obj_x() { return grad_barrier_obj(Part::X); }
  VectorPtr curr_grad_barrier_obj_s() { return grad_barrier_obj(Part::S); }
  VectorPtr curr_grad_lag_x() { return grad_lag_x(Point::Curr); }
  VectorPtr trial_grad_lag_x() { return grad_lag_x(Point::Trial); }
  VectorPtr curr_grad_lag_s() { return grad_lag_s(Point::Curr); }
  VectorPtr trial_grad_lag_s() { return grad_lag_s(Point::Trial); }
  VectorPtr curr_grad_lag_with_damping_x() { return grad_lag_with_damping(Part::X); }
  VectorPtr curr_grad_lag_with_damping_s() { return grad_lag_with_damping(Part::S); }
  /// The gradient of the damping term without its factor mu.
  std::unique_ptr<Vector> grad_kappa_times_damping_x() { return grad_kappa_times_damping(Part::X); }
  std::unique_ptr<Vector> grad_kappa_times_damping_s() { return grad_kappa_times_damping(Part::S); }

  // Measures of error.

  /// Max-norm of the gradient of the Lagrangian.
  double curr_dual_infeasibility();
  /// Max-norm of c and d − s.
  double curr_primal_infeasibility();
  /// The same with each row in the user's units.
  double curr_unscaled_primal_infeasibility();
  /// 1-norm of c and d − s: the θ of the line search.
  double curr_constraint_violation() { return constraint_violation(Point::Curr); }
  double trial_constraint_violation() { return constraint_violation(Point::Trial); }
  /// The mean, the largest magnitude and the smallest of the complementarity products; each is 0
  /// for a problem without bounds.
  double curr_avrg_compl();
  double curr_complementarity() { return complementarity_error(0.0); }
  double curr_min_compl();
  /// The optimality error of the problem, relative to the size of the multipliers.
  double curr_nlp_error() { return optimality_error(0.0); }
  /// How many times larger the objective's factor would be in a solve started at the current
  /// point, or 1 if it would not be larger. The point is judged in those units as well.
  double curr_restart_objective_ratio();
  /// The same for the objective, given as `objective_ratio`, and for each row.
  RestartUnits curr_restart_units(double objective_ratio);
  /// The measures in the units in force, where `nlp_error` is `curr_nlp_error`.
  ErrorMeasures curr_error_measures(double nlp_error) {
    return {nlp_error, curr_dual_infeasibility(), curr_complementarity()};
  }
  /// The measures in the units of a solve started at the current point, with every multiplier
  /// converted to them: y·R/r for a row whose factor grows r times where the objective's grows R.
  ErrorMeasures curr_error_measures_in(const RestartUnits& units);
  /// The measures in the units in force, but with the error's divisors taken from each row's
  /// multiplier in units in which that row's gradient has size one, y_k·‖∇c_k‖∞, and the same
  /// for the multipliers of its slack's bounds: a row scaled down has multipliers that much larger,
  /// and would otherwise excuse any dual infeasibility by its own scale.
  ErrorMeasures curr_error_measures_in_row_units();
  /// max(‖∇f‖∞, ‖J_cᵀy_c + J_dᵀy_d‖∞): the largest of the forces that meet at the current point.
  double curr_largest_force();
  /// The same for the barrier problem of the current mu.
  double curr_barrier_error();
  /// The sum of the mean absolute dual, primal and complementarity residuals for the given mu.
  double curr_primal_dual_system_error(double mu) { return system_error(Point::Curr, mu); }
  double trial_primal_dual_system_error(double mu) { return system_error(Point::Trial, mu); }
  /// ‖J_cᵀc + J_dᵀ(d − s)‖∞ / max(1, primal infeasibility).
  double curr_infeasibility_stationarity();

  // Measures of a direction at the current iterate.

  /// The longest step, at most 1, that leaves each slack the fraction 1 − tau of its value.
  double curr_primal_frac_to_the_bound(double tau, const IteratesVector& delta);
  /// The same for the bound multipliers.
  [[nodiscard]] double curr_dual_frac_to_the_bound(double tau, const IteratesVector& delta) const;
  double avrg_compl_after_step(const IteratesVector& delta, double alpha_primal, double alpha_dual);
  /// The directional derivative of the barrier objective.
  double curr_grad_barr_t_delta(const Vector& dx, const Vector& ds);
  /// max(0, Δᵀ(W + Σ + δI)Δ) for the primal step Δ = (dx, ds).
  double curr_curvature_term(const Vector& dx, const Vector& ds);

 private:
  enum class Point { Curr, Trial };
  struct Memos;

  [[nodiscard]] const IteratesVector& iterate(Point point) const;
  [[nodiscard]] double objective_mu() const;

  double f(Point point);
  VectorPtr grad_f(Point point);
  VectorPtr c(Point point);
  VectorPtr d(Point point);
  VectorPtr d_minus_s(Point point);
  MatrixPtr jac_c(Point point);
  MatrixPtr jac_d(Point point);
  VectorPtr slack(Point point, const BoundFamily& family);
  VectorPtr products(Point point, const BoundFamily& family);
  VectorPtr sigma(Part primal);

  double barrier_obj(Point point);
  VectorPtr grad_barrier_obj(Part primal);
  VectorPtr grad_lag_x(Point point);
  VectorPtr grad_lag_s(Point point);
  VectorPtr grad_lag_with_damping(Part primal);
  std::unique_ptr<Vector> grad_kappa_times_damping(Part primal);
  void add_damping(double factor, Part primal, Vector& gradient);

  double constraint_violation(Point point);
  double complementarity_error(double mu);
  double optimality_error(double mu, double objective_ratio = 1.0);
  double system_error(Point point, double mu);

  const RunelData& data_;
  RunelNlp& nlp_;
  PerBoundFamily<VectorPtr> bounds_;
  PerBoundFamily<MatrixPtr> expansions_;
  std::unique_ptr<Memos> memos_;
};

}  // namespace velkin
