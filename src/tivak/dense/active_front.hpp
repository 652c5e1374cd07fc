#pragma once

#include "tivak/dense/factor.hpp"
#include "tivak/dense/kernels.hpp"
#include "tivak/dense/scalar_elimination.hpp"
#include "tivak/dense/share_out.hpp"

namespace tivak {

/// An off-diagonal entry of a line: the index of the line that crosses there, and its magnitude.
struct LineEntry {
  int index;
  double magnitude;
};

/// The part of a front that is not eliminated yet: the rows and columns from `k()` on.
///
/// It behaves, bit for bit, as if each pivot updated all of it at once. In fact pivots wait in a
/// queue and are applied many at a time, which is what makes large fronts fast. Column k is always
/// up to date. Any other *line*, a row with the column of the same index, catches up when it is
/// looked at or moved; its entries in the queue are then zeroed, so that no term is applied twice.
/// A tiny front does without the queue.
///
/// On several threads, a full queue is applied to the next few columns first, and the other
/// threads then apply it to the rest while this one goes on with those columns: the *look-ahead*.
/// A line beyond them waits until the others are done. Every entry gets the same terms in the same
/// order either way.
class ActiveFront {
 public:
  /// At most `ncol` columns will be eliminated.
  ActiveFront(const DenseMatrix& front, int ncol, bool fused, FrontWorkspace& workspace,
              const FrontPivots& pivots);

  /// Whether a front of order n may leave work to other threads and go on without them. Such a
  /// front must be factored inside `tbb::this_task_arena::isolate`.
  [[nodiscard]] static bool looks_ahead(int n, const FrontWorkspace& workspace) {
    return workspace.parallel && n >= kMinLookAheadOrder;
  }

  [[nodiscard]] int n() const { return front_.n(); }

  /// The next column, which is also the number of columns eliminated.
  [[nodiscard]] int k() const { return k_; }

  /// Whether `own_diagonal` can be asked.
  [[nodiscard]] bool knows_own_diagonals() const { return pivots_.own_diagonal != nullptr; }

  /// The diagonal entry that the fully summed line now at `position` had before any elimination.
  [[nodiscard]] double own_diagonal(int position) const {
    return pivots_.own_diagonal[pivots_.perm[position]];
  }

  /// The largest magnitude summed into the fully summed line now at `position` before this front
  /// eliminated anything (`FrontPivots::line_scale`), or 0 where that is not known.
  [[nodiscard]] double line_scale(int position) const {
    return pivots_.line_scale == nullptr ? 0.0 : pivots_.line_scale[pivots_.perm[position]];
  }

  /// The largest magnitude of a multiplier so far.
  [[nodiscard]] double largest_multiplier() const { return largest_multiplier_; }

  /// Entry (i, j), for i ≥ j. One of its two lines must be up to date.
  [[nodiscard]] double& operator()(int i, int j) const { return front_(i, j); }

  /// Brings line x up to date, until the next elimination.
  void catch_up(int x) {
    settle(x);
    if (is_behind(x)) apply_queue_to_line(x);
  }

  /// The largest magnitude in column j from the given row down, or NaN if there is one. Line j must
  /// be up to date.
  [[nodiscard]] double column_max(int j, int first_row) const {
    const double* values = &front_(first_row, j);
    const int count = n() - first_row;
    return is_tiny() ? scalar_max_magnitude(values, count) : kernels_->max_magnitude(values, count);
  }

  /// The first row below the diagonal of column k whose entry has this magnitude, or else the last.
  [[nodiscard]] int find_in_column(double magnitude) const;

  /// Brings line x up to date and returns its largest magnitude off the diagonal.
  [[nodiscard]] double line_max(int x);

  /// Brings line x up to date and returns its first entry of largest magnitude, in the order of
  /// the row and then the column, leaving out the crossing with line `skipped` and any NaN. A line
  /// of zeros gives {x, 0}.
  [[nodiscard]] LineEntry largest_in_line(int x, int skipped);

  /// Swaps the lines p and q.
  void symmetric_interchange(int p, int q);

  /// Takes (k, k) as a pivot. A pivot of exactly 0 leaves its column as it is and updates nothing.
  void eliminate_1x1();

  /// Takes the block on (k, k + 1) as a pivot. Line k + 1 must be up to date.
  void eliminate_2x2(const PivotBlock& block);

  /// Takes (k, k) as a pivot whose multipliers are all zero.
  void eliminate_without_update();

  /// Does everything that is still owed, which leaves L and the Schur complement in the front.
  void finish();

 private:
  /// Below this order, no full queue is worth applying on several threads.
  static constexpr int kMinLookAheadOrder = 128;
  static constexpr int kNoLookAhead = 1 << 30;

  [[nodiscard]] bool is_tiny() const { return kernels_ == nullptr; }

  /// Waits for the other threads if line x is one of those that they are updating.
  void settle(int x) {
    if (x >= ready_end_) [[unlikely]]
      wait_for_others(x);
  }
  /// Until line x is up to date, or with no argument until the others are done.
  void wait_for_others(int line = kNoLookAhead);

  [[nodiscard]] bool is_behind(int x) const {
    return x > k_ && queue_.size > 0 && first_owed_term(x) < queue_.size;
  }

  [[nodiscard]] int first_owed_term(int x) const {
    const int applied = pivots_applied_[x] - (k_ - queue_.size);
    return applied > 0 ? applied : 0;
  }

  void set_up_queue(bool fused);
  void eliminate_single(double scale, double weight);
  void advance(int columns, double largest_multiplier);
  void enqueue(int columns);
  void prepare_next_group();
  void apply_queue_to_line(int x);
  void copy_row(int x);
  [[nodiscard]] LineEntry scalar_largest_in_line(int x, int skipped) const;
  void apply_queue_from(int first_column, bool may_look_ahead);
  void look_ahead_from(int first_column, int end);
  void apply_queue_to_columns(IndexRange columns) const;
  void interchange_eliminated_rows() const;

  static constexpr int kNoLine = -1;

  const DenseMatrix& front_;
  FrontWorkspace& workspace_;
  const FrontPivots& pivots_;
  const int ncol_;
  int k_ = 0;
  double largest_multiplier_ = 0.0;

  /// Null in a tiny front, whose queue stays empty.
  const Kernels* kernels_ = nullptr;
  PivotQueue queue_;
  /// The queue is applied once it has this many terms.
  int batch_size_ = 0;
  /// For each line, the value of k when it last caught up.
  int* pivots_applied_ = nullptr;
  /// Scratch for a contiguous copy of one row, indexed by column.
  double* row_copy_ = nullptr;
  /// The line whose row, from column k + 1 on, `row_copy_` holds until the next elimination or
  /// interchange. A long row costs a cache miss for each entry, so the searches read it only once.
  int copied_line_ = kNoLine;

  /// The last answer of `line_max`, which costs a cache miss for each entry of a long row.
  int scanned_line_ = kNoLine;
  double scanned_max_ = 0.0;

  /// The look-ahead's columns are the groups that begin here, up to `look_ahead_end_`: each is
  /// updated with `offloaded_` by one job, in order. The columns from there on are updated in
  /// bands, in any order. All are up to date before `ready_end_`.
  int look_ahead_begin_ = 0;
  int look_ahead_end_ = kNoLookAhead;
  int ready_end_ = kNoLookAhead;
  /// A full queue, whose storage the current queue alternates with.
  PivotQueue offloaded_{};
  /// Last, so that it waits for the other threads before anything that they use is gone.
  Offload others_;
};

}  // namespace tivak
