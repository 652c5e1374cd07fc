#pragma once

#include "linalg/triplet_matrix.hpp"
#include "restoration/resto_layout.hpp"

namespace velkin {

/// Removes the relaxations n and p of one kind of constraint from an augmented system. With
/// w = 1 / (D_x + δ_x) in their blocks, their rows say
///
///     Δn = w_n·(r_n − Δy),   Δp = w_p·(r_p + Δy),
///
/// which turns the constraints' rows  J·Δx + Δn − Δp − D·Δy = r  into
///
///     J·Δx − (D + w_n + w_p)·Δy = r − w_n·r_n + w_p·r_p.
///
/// A result that is returned by reference stays the same object until its inputs change.
class RelaxationElimination {
 public:
  explicit RelaxationElimination(RelaxationBlocks blocks) : blocks_(blocks) {}

  /// The J of [J, I, −I], with `n` columns. The structure must be the same in every call.
  [[nodiscard]] const Matrix& reduced_jacobian(const GenTMatrix& jacobian, int n);
  /// D + w_n + w_p, where a null D is zero. Fixes w for the two operations below.
  [[nodiscard]] const Vector& reduced_diagonal(const CompoundVector& d_x, double delta_x,
                                               const Vector* d);

  [[nodiscard]] DenseVector reduced_rhs(const CompoundVector& r_x, const Vector& r) const;
  /// Writes Δn and Δp into their blocks of `sol_x`.
  void back_substitute(const CompoundVector& r_x, const Vector& sol_y, CompoundVector& sol_x) const;

 private:
  struct Diagonals {
    DenseVector w_n;
    DenseVector w_p;
    DenseVector reduced;
  };

  RelaxationBlocks blocks_;
  GenTMatrixSpacePtr jacobian_space_;
  MemoCell<MatrixPtr> jacobian_;
  Cache<std::shared_ptr<const Diagonals>> diagonals_cache_{1};
  std::shared_ptr<const Diagonals> diagonals_;
};

}  // namespace velkin
