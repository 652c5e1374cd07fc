#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velkin {

class Matrix;
class SymMatrix;
class Vector;

/// A factor for each row of c and of d; a list is empty if all its factors are 1.
struct RowScaling {
  std::vector<double> c;
  std::vector<double> d;
};

/// A problem in the form that the methods work on, scaled and without fixed variables:
///
///     minimise f(x)  subject to  c(x) = 0,  d_l ≤ d(x) ≤ d_u,  x_l ≤ x ≤ x_u.
///
/// An evaluation that fails gives NaN. "Full" means in the numbering of the user's problem; a
/// problem that has no user's problem behind it keeps the defaults.
class RunelNlp {
 public:
  virtual ~RunelNlp() = default;

  [[nodiscard]] virtual int n_x() const = 0;
  [[nodiscard]] virtual int n_c() const = 0;
  [[nodiscard]] virtual int n_d() const = 0;

  [[nodiscard]] virtual double eval_f(const Vector& x) = 0;
  virtual void eval_grad_f(const Vector& x, Vector& out) = 0;
  virtual void eval_c(const Vector& x, Vector& out) = 0;
  virtual void eval_d(const Vector& x, Vector& out) = 0;
  [[nodiscard]] virtual std::shared_ptr<const Matrix> eval_jac_c(const Vector& x) = 0;
  [[nodiscard]] virtual std::shared_ptr<const Matrix> eval_jac_d(const Vector& x) = 0;
  /// The Hessian of obj_factor·f + y_cᵀc + y_dᵀd.
  [[nodiscard]] virtual std::shared_ptr<const SymMatrix> eval_h(const Vector& x, const Vector& y_c,
                                                                const Vector& y_d,
                                                                double obj_factor) = 0;
  /// Whether f and its derivatives change with the barrier parameter, not with x alone.
  [[nodiscard]] virtual bool objective_depends_on_mu() const { return false; }

  // The finite bounds, packed, and the matrices that expand each into the space of x or d.

  [[nodiscard]] virtual std::shared_ptr<const Vector> x_l() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const Vector> x_u() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const Vector> d_l() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const Vector> d_u() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const Matrix> px_l() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const Matrix> px_u() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const Matrix> pd_l() const = 0;
  [[nodiscard]] virtual std::shared_ptr<const Matrix> pd_u() const = 0;

  struct BoundValues {
    std::shared_ptr<const Vector> x_l;
    std::shared_ptr<const Vector> x_u;
    std::shared_ptr<const Vector> d_l;
    std::shared_ptr<const Vector> d_u;
  };
  [[nodiscard]] BoundValues bounds_in_force() const { return {x_l(), x_u(), d_l(), d_u()}; }
  /// The bounds as the problem gives them, packed and scaled as those in force, which a relaxation
  /// may have moved outward: what the problem's own violation is measured against.
  [[nodiscard]] virtual BoundValues given_bounds() const { return bounds_in_force(); }

  // The starting point. On false, and by default, the vectors are left as they are.

  [[nodiscard]] virtual bool starting_x(Vector& /*x*/) { return true; }
  virtual bool starting_constraint_multipliers(Vector& /*y_c*/, Vector& /*y_d*/) { return true; }
  virtual bool starting_bound_multipliers(Vector& /*z_l*/, Vector& /*z_u*/, Vector& /*v_l*/,
                                          Vector& /*v_u*/) {
    return true;
  }

  // Back to the user's problem. The arguments must be dense.

  [[nodiscard]] virtual std::vector<double> lift_x_to_full(const Vector& x) const;
  /// The multipliers of the unscaled rows, still for the scaled objective.
  [[nodiscard]] virtual std::vector<double> lift_lambda_to_full(const Vector& y_c,
                                                                const Vector& y_d) const;
  /// The unscaled rows. An equality gives its residual, without the right-hand side.
  [[nodiscard]] virtual std::vector<double> full_constraint_values(const Vector& c,
                                                                   const Vector& d) const;
  /// One multiplier for each variable, still for the scaled objective.
  [[nodiscard]] virtual std::vector<double> full_bound_multipliers_lower(const Vector& z_l) const;
  [[nodiscard]] virtual std::vector<double> full_bound_multipliers_upper(const Vector& z_u) const;
  [[nodiscard]] virtual int n_full_x() const { return 0; }
  [[nodiscard]] virtual int n_full_g() const { return 0; }
  /// The multipliers in the user's own units.
  [[nodiscard]] virtual std::vector<double> unscaled_lambda_to_full(const Vector& y_c,
                                                                    const Vector& y_d) const;
  [[nodiscard]] virtual std::vector<double> finalize_solution_z_l(const Vector& z_l) const;
  [[nodiscard]] virtual std::vector<double> finalize_solution_z_u(const Vector& z_u) const;

  /// Where a variable of the user is in x; nothing if it is fixed or does not exist.
  [[nodiscard]] virtual std::optional<int> reduced_x_index(int index) const { return index; }
  /// Where a constraint of the user is in c; nothing unless it is an equality.
  [[nodiscard]] virtual std::optional<int> c_position(int index) const { return index; }
  /// Which variable of the user is at a position of x.
  [[nodiscard]] virtual int full_x_index(int position) const { return position; }

  // Scaling.

  /// The factor by which the user's objective is multiplied.
  [[nodiscard]] virtual double objective_scaling() const { return 1.0; }
  /// The objective factor that gradient-based scaling would choose at a point with this gradient
  /// of the scaled objective, at most 1; absent when the problem is not scaled.
  [[nodiscard]] virtual std::optional<double> objective_scaling_at(const Vector& /*grad_f*/) const {
    return std::nullopt;
  }
  /// The row factors that gradient-based scaling would choose at a point with these Jacobians of
  /// the scaled rows, each at most 1; absent when the problem is not scaled.
  [[nodiscard]] virtual std::optional<RowScaling> row_scaling_at(const Matrix& /*jac_c*/,
                                                                 const Matrix& /*jac_d*/) const {
    return std::nullopt;
  }
  /// The factors by which the rows of c and of d are multiplied; empty if all are 1.
  [[nodiscard]] virtual std::span<const double> c_scaling() const { return {}; }
  [[nodiscard]] virtual std::span<const double> d_scaling() const { return {}; }
  /// The max-norm of c and d − s with each row in the user's units; NaN if an entry is.
  [[nodiscard]] double unscaled_violation(const Vector& c, const Vector& d_minus_s) const;
};

}  // namespace velkin
