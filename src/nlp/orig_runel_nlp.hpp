#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/timing.hpp"
#include "linalg/cache.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/triplet_matrix.hpp"
#include "nlp/derivative_structures.hpp"
#include "nlp/nlp_scaling.hpp"
#include "nlp/runel_nlp.hpp"
#include "nlp/tnlp_adapter.hpp"

namespace velkin {

/// The user's problem in the methods' form: c(x) is an equality's row of g less its right-hand
/// side, d(x) an inequality's row, and everything is scaled.
///
/// Vectors are `DenseVector`s; the matrices are `GenTMatrix`, `SymTMatrix` and `ExpansionMatrix`.
/// The result of each user function at the last point is kept, by the change tags of the arguments,
/// so c and d share one call, as do their Jacobians, and asking again gives the same matrix object.
class OrigRunelNlp final : public RunelNlp {
 public:
  /// An error of kind `InvalidTnlp` means that the problem's definition is invalid; any other is a
  /// failure of the problem to answer.
  static Expected<std::shared_ptr<OrigRunelNlp>, SolverException> create(
      TNLPAdapter adapter, ObjectiveScalingSource scaling_source = {});
  OrigRunelNlp(TNLPAdapter adapter, DerivativeStructures structures,
               ObjectiveScalingSource scaling_source);

  // Set-up: each at most once, in this order, before the problem is given to a method.

  void set_timing_statistics(std::shared_ptr<TimingStatistics> timing);
  /// The factor of `relax_bounds` unless the user chooses another.
  static constexpr double kDefaultBoundRelaxation = 1e-8;

  /// Moves each bound b outward by min(factor·max(|b|, 1), cap), unless factor ≤ 0. A variable
  /// with equal bounds that stays in x is given room in any case.
  void relax_bounds(double factor, double cap);
  void compute_scaling(const NlpScalingOptions& options);

  [[nodiscard]] const TNLPAdapter& adapter() const { return adapter_; }
  [[nodiscard]] const NlpIndexMaps& maps() const { return adapter_.maps(); }

  int n_x() const override { return maps().n_x(); }
  int n_c() const override { return maps().n_eq(); }
  int n_d() const override { return maps().n_ineq(); }

  double eval_f(const Vector& x) override;
  void eval_grad_f(const Vector& x, Vector& out) override;
  void eval_c(const Vector& x, Vector& out) override;
  void eval_d(const Vector& x, Vector& out) override;
  MatrixPtr eval_jac_c(const Vector& x) override { return jacobians(x).c; }
  MatrixPtr eval_jac_d(const Vector& x) override { return jacobians(x).d; }
  /// False if the problem refused to give the Hessian's structure: it has no Hessian.
  [[nodiscard]] bool has_hessian() const { return hessian_.has_value(); }
  /// An internal error if the problem has no Hessian.
  SymMatrixPtr eval_h(const Vector& x, const Vector& y_c, const Vector& y_d,
                      double obj_factor) override;

  VectorPtr x_l() const override { return x_l_.values; }
  VectorPtr x_u() const override { return x_u_.values; }
  VectorPtr d_l() const override { return d_l_.values; }
  VectorPtr d_u() const override { return d_u_.values; }
  MatrixPtr px_l() const override { return x_l_.expansion; }
  MatrixPtr px_u() const override { return x_u_.expansion; }
  MatrixPtr pd_l() const override { return d_l_.expansion; }
  MatrixPtr pd_u() const override { return d_u_.expansion; }
  BoundValues given_bounds() const override;

  bool starting_x(Vector& x) override;
  /// The user's multipliers in the scaled problem's units; zeros where none are given.
  bool starting_constraint_multipliers(Vector& y_c, Vector& y_d) override;
  /// Likewise. v_l and v_u are the negative and the positive part of the starting y_d.
  bool starting_bound_multipliers(Vector& z_l, Vector& z_u, Vector& v_l, Vector& v_u) override;

  std::vector<double> lift_x_to_full(const Vector& x) const override;
  std::vector<double> lift_lambda_to_full(const Vector& y_c, const Vector& y_d) const override;
  std::vector<double> full_constraint_values(const Vector& c, const Vector& d) const override;
  std::vector<double> full_bound_multipliers_lower(const Vector& z_l) const override;
  std::vector<double> full_bound_multipliers_upper(const Vector& z_u) const override;
  int n_full_x() const override { return maps().n(); }
  int n_full_g() const override { return maps().m(); }
  std::vector<double> unscaled_lambda_to_full(const Vector& y_c, const Vector& y_d) const override;
  std::vector<double> finalize_solution_z_l(const Vector& z_l) const override;
  std::vector<double> finalize_solution_z_u(const Vector& z_u) const override;
  std::optional<int> reduced_x_index(int index) const override;
  std::optional<int> c_position(int index) const override;
  int full_x_index(int position) const override;

  double objective_scaling() const override { return scaling_.objective; }
  /// The user's objective at the first point where it was evaluated, which is where a run starts;
  /// none before that.
  [[nodiscard]] std::optional<double> objective_at_start() const { return objective_at_start_; }
  std::optional<double> objective_scaling_at(const Vector& grad_f) const override;
  std::optional<RowScaling> row_scaling_at(const Matrix& jac_c, const Matrix& jac_d) const override;
  std::span<const double> c_scaling() const override { return scaling_.c; }
  std::span<const double> d_scaling() const override { return scaling_.d; }

 private:
  struct PackedBounds {
    /// `user_index` takes a position of x or d to its place in `user_bounds`.
    PackedBounds(std::span<const double> user_bounds, std::span<const int> user_index,
                 std::span<const int> bounded_positions);

    std::shared_ptr<DenseVector> values;
    std::shared_ptr<const ExpansionMatrix> expansion;
  };

  /// A part of one of the user's sparse matrices.
  template <class Space>
  struct Submatrix {
    Submatrix() = default;
    /// `entries` gives each triplet its place among the `n_user` values of the user.
    Submatrix(std::shared_ptr<const Space> space, std::vector<int> entries, int n_user);

    std::shared_ptr<const Space> space;
    /// The part is all of the user's matrix, in the user's order, so the user can write its values
    /// in place. `entries` is then empty.
    bool is_whole = false;
    std::vector<int> entries;  ///< For each triplet, its place among the user's values.
  };

  struct Jacobians {
    MatrixPtr c;
    MatrixPtr d;
  };

  /// What one user function gave at its last point, in the user's numbering and units.
  class UserValues {
   public:
    template <class Evaluate>
    std::span<const double> at(Tag point, int count, Evaluate evaluate);

   private:
    Tag point_;
    std::vector<double> values_;
  };

  /// What the problem returned at its last points.
  struct Caches {
    MemoCell<double> f;
    UserValues gradient;
    UserValues g;
    MemoCell<Jacobians> jacobians;
    Cache<SymMatrixPtr> hessian{1};
  };

  class EvaluationTimer;

  void open_fixed_intervals(double cap);
  /// Multiplies bounds of d by the factors of their rows.
  void scale(PackedBounds& bounds) const;
  [[nodiscard]] std::span<const double> user_x(const Vector& x);
  [[nodiscard]] std::span<const double> user_g(const Vector& x);
  [[nodiscard]] Jacobians jacobians(const Vector& x);
  [[nodiscard]] std::vector<double> in_user_units(std::vector<double> multipliers) const;

  TNLPAdapter adapter_;
  ObjectiveScalingSource scaling_source_;
  NlpScaling scaling_;
  /// Set if the problem is scaled: the options by which gradient-based scaling would choose the
  /// factors at a later point, against which the run judges its end.
  std::optional<NlpScalingOptions> gradient_scaling_;
  PackedBounds x_l_;
  PackedBounds x_u_;
  PackedBounds d_l_;
  PackedBounds d_u_;
  /// The structure of the user's Jacobian, until the scaling has read it. Nothing reads it later,
  /// and at a million entries it is worth its room.
  TripletPlaces jacobian_places_;
  Submatrix<GenTMatrixSpace> jac_c_;
  Submatrix<GenTMatrixSpace> jac_d_;
  std::optional<Submatrix<SymTMatrixSpace>> hessian_;
  std::shared_ptr<TimingStatistics> timing_;

  Caches caches_;
  std::optional<double> objective_at_start_;
  std::vector<double> lifted_x_;
  std::vector<double> jacobian_values_;
  std::vector<double> hessian_values_;
};

}  // namespace velkin
