#pragma once

#include <span>
#include <vector>

#include "linalg/triplet_matrix.hpp"
#include "linsol/aug_system_solver.hpp"
#include "linsol/tsym_linear_solver.hpp"

namespace velkin {

/// Where the blocks of an augmented system lie in one list of 1-based triplets. The order is W, the
/// x and s diagonals, J_c, the c diagonal, J_d, the −I that couples d to s, and the d diagonal.
class AugLayout {
 public:
  /// W must be a `SymTMatrix` or a `DiagMatrix`, and both Jacobians `GenTMatrix`es.
  explicit AugLayout(const AugSystem& system);

  [[nodiscard]] int dim() const { return n_x() + n_c() + 2 * n_d(); }
  [[nodiscard]] std::size_t nonzeros() const;
  /// Whether both have the same patterns, not just as many entries.
  [[nodiscard]] bool same_as(const AugLayout& other) const;
  [[nodiscard]] TripletPositions positions() const;

  /// Writes the `nonzeros` values of a system with this layout. Returns whether any bit changed.
  bool write_values(const AugSystem& system, std::span<double> values) const;

  /// Copies between the four blocks and `dim` consecutive entries.
  void flatten(const AugRhs& blocks, std::span<double> flat) const;
  void unflatten(std::span<const double> flat, const AugSolution& blocks) const;

 private:
  [[nodiscard]] int n_x() const { return j_c_->n_cols(); }
  [[nodiscard]] int n_c() const { return j_c_->n_rows(); }
  [[nodiscard]] int n_d() const { return j_d_->n_rows(); }

  SymTMatrixSpacePtr w_;  ///< Null when W is diagonal or absent.
  bool diagonal_w_ = false;
  GenTMatrixSpacePtr j_c_;
  GenTMatrixSpacePtr j_d_;
};

}  // namespace velkin
