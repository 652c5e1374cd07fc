#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/large_vector.hpp"
#include "tivak/dense/factor.hpp"
#include "tivak/scaling/scaling.hpp"
#include "tivak/types.hpp"

namespace tivak {

/// The columns of L and the blocks of D that one front eliminated; a view of the factor's storage.
///
/// Small fronts are merged from smaller ones, and most of their L is zero. They keep only its
/// nonzeros, so that the solves have less to read.
struct SupernodeFactor {
  static constexpr int kMaxCompressedOrder = 40;

  /// The position in the permuted matrix of each row of the front, in pivot order: the eliminated
  /// rows, the delayed ones, and then the rest. In a compressed front, `column_starts` and
  /// `entry_rows` follow.
  const int* rows = nullptr;
  /// `d`, then `offdiag`, then `entries`.
  const double* values = nullptr;
  int nrow = 0;
  int n_eliminated = 0;

  [[nodiscard]] bool is_compressed() const { return nrow <= kMaxCompressedOrder; }

  /// The diagonal of D.
  [[nodiscard]] const double* d() const { return values; }

  /// A nonzero entry k is the off-diagonal entry of a 2x2 pivot on (k, k + 1).
  [[nodiscard]] const double* offdiag() const { return d() + n_eliminated; }

  /// The part of L below the diagonal, column by column.
  [[nodiscard]] const double* entries() const { return offdiag() + n_eliminated; }

  /// How many entries the first k columns have, counting zeros.
  [[nodiscard]] std::ptrdiff_t entries_before(std::ptrdiff_t k) const {
    return k * nrow - k * (k + 1) / 2;
  }

  /// Compressed fronts: where each column starts in `entries`, and then the end.
  [[nodiscard]] const int* column_starts() const { return rows + nrow; }

  /// Compressed fronts: the position in the permuted matrix of each entry's row.
  [[nodiscard]] const int* entry_rows() const { return column_starts() + n_eliminated + 1; }

  /// The longest that the arrays `rows` and `values` can be for a front of this shape.
  [[nodiscard]] std::size_t max_indices() const {
    return nrow + (is_compressed() ? n_eliminated + 1 + entries_before(n_eliminated) : 0);
  }
  [[nodiscard]] std::size_t max_values() const {
    return 2 * std::size_t(n_eliminated) + entries_before(n_eliminated);
  }

  /// The entry of L in a row of the front and an eliminated column, for row > col.
  [[nodiscard]] double l(int row, int col) const;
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
  ZeroPivots zero_pivots = {};  ///< Those of `inertia.zero`.
  /// Lines that held nothing but rounding. A Schur complement keeps a zero line zero, so a regular
  /// matrix has none, up to rounding.
  std::int64_t n_noise_lines = 0;
  std::optional<PivotRange> pivots = std::nullopt;
  std::int64_t nnz_l = 0;           ///< With the diagonal and the zeros that merging brought in.
  std::int64_t sum_delayed_in = 0;  ///< Delayed columns that the fronts received.
  std::int64_t max_delayed_in = 0;
  int max_nrow = 0;
  std::int64_t n_perturbed = 0;
  std::int64_t n_rook_rescues = 0;
  bool break_modified = false;  ///< A cascade break had to take a pivot that failed its test.
  /// Some pivot failed its test and was taken all the same, raised, or counted as zero: its sign
  /// is not proven by the pivoting.
  bool modified = false;

  FactorSummary& operator+=(const FactorSummary& other);

  /// `pivots` as callers are told them: a zero pivot makes the smallest 0, also where the factor
  /// raised it.
  [[nodiscard]] std::optional<PivotRange> reported_pivots() const;
};

/// P·S·A·S·Pᵀ = L·D·Lᵀ, front by front.
struct NumericFactor {
  std::span<const int> perm;                        ///< The row of A at each position.
  velkin::LargeVector<SupernodeFactor> supernodes;  ///< Children before their parents.
  /// S, by position: `scaling.factors[k]` scales row perm[k] of A, in the order that the
  /// factorisation and the solves read it.
  ScalingOutcome scaling;
  FactorSummary summary;
  /// Empty, or what the factor added to the diagonal of S·A·S at each position, where it raised
  /// zero pivots: the factor is that of S·A·S plus this.
  std::vector<double> shift;
  double d_zero_tol = 0.0;    ///< The solves do not divide by a 1x1 pivot of at most this size,
  double det_zero_tol = 0.0;  ///< nor by a 2x2 pivot whose determinant is at most this.

  [[nodiscard]] int n() const { return static_cast<int>(perm.size()); }
};

}  // namespace tivak
