#pragma once

#include <cmath>

#include "tivak/dense/active_front.hpp"

namespace tivak {

/// How an attempt on the next column ended.
enum class PivotOutcome {
  Eliminated,
  /// No pivot is acceptable now; the column is to be left for the parent front.
  Delayed,
  /// A pivot is numerically zero, under `SingularPivotPolicy::Fail`.
  RankDeficient,
  NotFinite,
};

/// Chooses and eliminates the pivots of one front: Bunch-Kaufman pivoting tightened by a threshold
/// test, with a rook search as the rescue. When nothing passes, the column is delayed if that is
/// allowed; otherwise a small pivot is taken, and a zero one is left to the singular-pivot policy.
///
/// Throughout, k is the front's next column, and only columns before `last` may become pivots.
class PivotSelector {
 public:
  /// The inertia, the counts of rescues and perturbations, and `modified` go into `record`.
  PivotSelector(ActiveFront& front, const DensePivotSettings& settings, bool may_delay,
                FrontFactor& record)
      : front_(front), settings_(settings), record_(record), may_delay_(may_delay) {}

  /// One pivot, by the full search.
  [[nodiscard]] PivotOutcome pivot_step(int last);

  /// Up to `width` columns by a cheaper search, without the rook. It stops at the first column
  /// that it cannot decide, and hands that one to `pivot_step`.
  [[nodiscard]] PivotOutcome panel(int width, int last);

 private:
  /// The pivot that the Bunch-Kaufman test prefers when (k, k) does not dominate its column.
  enum class Preferred { Diagonal, OtherDiagonal, Pair };

  [[nodiscard]] double& diagonal() const { return front_(front_.k(), front_.k()); }
  [[nodiscard]] double column_max() const { return front_.column_max(front_.k(), front_.k() + 1); }
  [[nodiscard]] bool dominates(double column_max) const;
  /// Line j holds nothing above `noise_tol`, and its diagonal is zero or not the matrix's own.
  [[nodiscard]] bool is_noise(int j, double off_diagonal_max) const;
  [[nodiscard]] bool next_is_noise();
  /// The matrix has no diagonal entry of its own in line j, so elimination made all it holds.
  [[nodiscard]] bool has_no_own_diagonal(int j) const {
    return front_.knows_own_diagonals() && front_.own_diagonal(j) == 0.0;
  }
  /// The diagonal of line j is at least half the matrix's own entry there: it is what the caller
  /// put there (a regularisation, say), however small, and no rounding of what elimination left.
  [[nodiscard]] bool carries_own_diagonal(int j) const {
    constexpr double kOwnShare = 0.5;
    return front_.knows_own_diagonals() && front_.own_diagonal(j) != 0.0 &&
           std::abs(front_(j, j)) >= kOwnShare * std::abs(front_.own_diagonal(j));
  }
  [[nodiscard]] bool passes_threshold(double column_max) const;
  [[nodiscard]] Preferred bunch_kaufman(double column_max, int r, int last);

  [[nodiscard]] PivotOutcome pivot_off_diagonal(double column_max, int last);
  [[nodiscard]] bool prepare_panel_pair(double column_max, bool may_interchange, int last);
  [[nodiscard]] PivotOutcome attempt_pair(double column_max, int last);
  [[nodiscard]] PivotOutcome rook_search(double column_max, int last, bool may_delay);
  [[nodiscard]] PivotOutcome accept_single_pivot(double column_max, bool may_delay);
  [[nodiscard]] PivotOutcome accept_zero_column();
  [[nodiscard]] PivotOutcome accept_noise_column();
  [[nodiscard]] PivotOutcome delay(double column_max);

  [[nodiscard]] PivotBlock leading_block();
  [[nodiscard]] BlockVerdict judge_leading_block();
  [[nodiscard]] bool apply_static_pivot();
  void raise_diagonal(double magnitude);
  void count_diagonal();
  [[nodiscard]] PivotOutcome take_single();
  [[nodiscard]] PivotOutcome take_pair();
  [[nodiscard]] PivotOutcome take_zero(ZeroReason reason);
  [[nodiscard]] PivotOutcome shift_as_zero(ZeroReason reason, double shift, bool update);
  void count_zero(ZeroReason reason);

  ActiveFront& front_;
  const DensePivotSettings& settings_;
  FrontFactor& record_;
  bool may_delay_;
  /// The last step took a 1x1 pivot. Its update visits column k anyway, so under
  /// `reuse_column_max` the maximum of that column counts as known.
  bool follows_single_ = false;
};

}  // namespace tivak
