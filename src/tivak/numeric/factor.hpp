#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tivak/scaling/scaling.hpp"
#include "tivak/types.hpp"

namespace tivak {

/// The columns of L and the blocks of D that one front eliminated; a view of the factor's storage.
struct SupernodeFactor {
  /// The position in the permuted matrix of each row of the front, in pivot order: the eliminated
  /// rows, the delayed ones, and then the rest.
  const int* rows = nullptr;
  /// `d`, then `offdiag`, then the part of each column of L that lies below the diagonal.
  const double* values = nullptr;
  int nrow = 0;
  int n_eliminated = 0;

  /// The diagonal of D.
  [[nodiscard]] const double* d() const { return values; }

  /// A nonzero entry k is the off-diagonal entry of a 2x2 pivot on (k, k + 1).
  [[nodiscard]] const double* offdiag() const { return values + n_eliminated; }

  /// Where column k of L starts in `values`; for k = `n_eliminated`, the length of `values`.
  [[nodiscard]] std::ptrdiff_t column_offset(std::ptrdiff_t k) const {
    return 2 * std::ptrdiff_t{n_eliminated} + k * nrow - k * (k + 1) / 2;
  }

  /// The entry of L in a row of the front and an eliminated column, for row > col.
  [[nodiscard]] double l(int row, int col) const {
    return values[column_offset(col) + (row - col - 1)];
  }
};

/// Magnitudes of pivots. A 2x2 pivot counts with those of its two eigenvalues.
struct PivotRange {
  double smallest = 0.0;
  double largest = 0.0;
};

/// Absent for a front that eliminated nothing.
[[nodiscard]] std::optional<PivotRange> pivot_range(const SupernodeFactor& front);

/// Totals over fronts. They do not depend on the order in which the fronts are added.
struct FactorSummary {
  Inertia inertia = {};
  std::optional<PivotRange> pivots = std::nullopt;
  std::int64_t nnz_l = 0;           ///< With the diagonal and the zeros that merging brought in.
  std::int64_t sum_delayed_in = 0;  ///< Delayed columns that the fronts received.
  int max_delayed_in = 0;
  int max_nrow = 0;
  int n_perturbed = 0;
  int n_rook_rescues = 0;
  bool break_modified = false;  ///< A cascade break had to take a pivot that failed its test.

  FactorSummary& operator+=(const FactorSummary& other);
};

/// P·S·A·S·Pᵀ = L·D·Lᵀ, front by front.
struct NumericFactor {
  std::vector<int> perm;                    ///< The row of A at each position.
  std::vector<SupernodeFactor> supernodes;  ///< Children before their parents.
  ScalingOutcome scaling;                   ///< S, by the rows of A.
  FactorSummary summary;
  double d_zero_tol = 0.0;    ///< The solves do not divide by a 1x1 pivot of at most this size,
  double det_zero_tol = 0.0;  ///< nor by a 2x2 pivot whose determinant is at most this.

  [[nodiscard]] int n() const { return static_cast<int>(perm.size()); }
};

}  // namespace tivak
