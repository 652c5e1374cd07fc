#pragma once

namespace tivak {

/// What becomes of a pivot that is numerically zero and cannot be delayed.
enum class SingularPivotPolicy {
  CountZero,  ///< It counts as a zero eigenvalue.
  Fail,       ///< The factorisation ends with `NumericallyRankDeficient`.
  Floor,      ///< It is raised to `singular_floor`.
};

/// How the pivots of a dense front are chosen.
struct DensePivotSettings {
  SingularPivotPolicy singular_policy = SingularPivotPolicy::CountZero;
  double singular_floor = 0.0;
  /// The Bunch-Kaufman constant, (1 + √17) / 8.
  double alpha = 0.6403882032022076;
  /// A 1x1 pivot of at most this magnitude is numerically zero.
  double zero_pivot_tol = 0x1p-52;
  /// A 2x2 pivot whose determinant has at most this magnitude is numerically singular.
  double det_zero_tol = 0x1p-104;
  /// The threshold test: a pivot must exceed this, and `pivtol` times its column's maximum.
  double small_pivot_tol = 0x1p-52;
  double pivtol = 1e-8;
  /// A column with no entry above this, whose diagonal is zero or not the matrix's own, holds
  /// nothing but rounding noise, and is a zero pivot; 0 turns that off.
  double noise_tol = 0.0;
  /// A line whose entries are all within this many rounding errors of its scale (the largest
  /// magnitude summed into it, `FrontPivots::line_scale`) holds nothing but noise, as one within
  /// `noise_tol` does; 0 turns that off.
  double rounding_share = 0.0;
  /// Where positive, the matrix is known to be singular: a line of noise becomes a pivot raised to
  /// this, also in a breaking front, a 1x1 pivot within this of zero that must be taken is raised
  /// to it, and a 2x2 pivot whose smaller eigenvalue is within it is refused. Each pivot raised
  /// counts as zero, and the raise is recorded like one of `zero_shift`. 0 turns that off.
  double rounding_shift = 0.0;
  /// A column whose entries are all smaller than this is a zero pivot rather than delayed; 0 turns
  /// that off.
  double null_column_tol = 0.0;
  /// Where positive, a pivot that counts as zero is raised to this, and eliminated with its column,
  /// rather than left out. The factor is then that of the matrix plus a diagonal that is nowhere
  /// negative: no eigenvalue beyond this size changes sign, and the factor can be checked against
  /// that matrix. 0 turns that off.
  double zero_shift = 0.0;
  /// A line of noise ends the factorisation with `NumericallyRankDeficient`: it proves the matrix
  /// singular, which is all that a caller who regularises every singular matrix needs to know.
  bool stop_at_noise = false;
  /// The most columns in a panel, within which the search for pivots is cheaper.
  int block_size = 64;
  /// Smaller pivots are raised to this magnitude; 0 turns that off.
  double static_pivot_value = 0.0;
  /// Update with fused multiply-adds.
  bool fma = false;
  /// Judge a column that follows a 1x1 pivot by the maximum found during that elimination.
  bool reuse_column_max = false;

  /// What rounding can leave of zero in a line of the given scale.
  [[nodiscard]] double rounding(double line_scale) const {
    return rounding_share * 0x1p-52 * line_scale;
  }
};

}  // namespace tivak
