/*
 * Solves with a computed factor in three stages: a forward sweep that also divides by D, a
 * backward sweep, and a permutation and scaling at either end. In between, all rows live in one
 * work array ordered by position, and each front changes its part of it, directly if it is
 * compressed or through a gathered copy if it is dense. The fronts have to be visited in their
 * stored order going forward and in reverse going back. The arrays belong to the caller's
 * workspace, so two solves must not use the same one at once.
 */
#include "tivak/numeric/solve.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "tivak/numeric/interleaved.hpp"
#include "tivak/numeric/lanes.hpp"

namespace tivak {
namespace {

/// The sweeps for W interleaved right-hand sides.
template <int W>
class Sweeps {
 public:
  // Both pointers hold only until their array grows, so an object serves one run. `y_` has room
  // for the front with the most rows, and so for each of them.
  Sweeps(const NumericFactor& factor, SolveWorkspace& workspace)
      : factor_(factor),
        w_(workspace.permuted.at_least(std::size_t{W} * factor.n())),
        y_(workspace.front.at_least(std::size_t{W} * factor.summary.max_nrow)) {}

  // x may be b because `load` has read all of b before `store` writes the first entry.
  void run(const double* b, double* x) const {
    load(b);
    for (const SupernodeFactor& front : factor_.supernodes) {
      front.is_compressed() ? forward_compressed(front) : forward_dense(front);
      divide_by_pivots(front);  // No later front touches the rows that this one eliminated.
    }
    // When a front is reached, later fronts have already solved the rows below its pivots.
    for (auto front = factor_.supernodes.rbegin(); front != factor_.supernodes.rend(); ++front) {
      front->is_compressed() ? backward_compressed(*front) : backward_dense(*front);
    }
    store(x);
  }

 private:
  using Row = Lanes<W>;

  static double* row(double* rows, std::ptrdiff_t index) { return rows + index * W; }

  // The factors of S are indexed by position, not by row of A: if perm[0] is 2, position 0 gets
  // b[2] · factors[0].
  void load(const double* b) const {
    for (int k = 0; k < factor_.n(); ++k) {
      const std::ptrdiff_t i = factor_.perm[k];
      Row(b + i * W).scale_into(row(w_, k), factor_.scaling.factors[k]);
    }
  }

  void store(double* x) const {
    for (int k = 0; k < factor_.n(); ++k) {
      const std::ptrdiff_t i = factor_.perm[k];
      Row(row(w_, k)).scale_into(row(x, i), factor_.scaling.factors[k]);
    }
  }

  void gather(const SupernodeFactor& front) const {
    for (int p = 0; p < front.nrow; ++p) Row(row(w_, front.rows[p])).copy_to(row(y_, p));
  }

  // Forward, each row of the front may have changed and goes back. Backward, the rows below the
  // pivots are only read, so `count` stops at the eliminated ones.
  void scatter(const SupernodeFactor& front, int count) const {
    for (int p = 0; p < count; ++p) Row(row(y_, p)).copy_to(row(w_, front.rows[p]));
  }

  // `entry_rows` holds positions in `w_` itself, so nothing is gathered. Column i is applied only
  // after all earlier columns have updated its pivot row.
  void forward_compressed(const SupernodeFactor front) const {
    const int* starts = front.column_starts();
    for (int i = 0; i < front.n_eliminated; ++i) {
      const Row pivot_row(row(w_, front.rows[i]));
      for (int k = starts[i]; k < starts[i + 1]; ++k) {
        pivot_row.subtract_from(row(w_, front.entry_rows()[k]), front.entries()[k]);
      }
    }
  }

  void backward_compressed(const SupernodeFactor front) const {
    const int* starts = front.column_starts();
    for (int i = front.n_eliminated - 1; i >= 0; --i) {
      Row sum;
      for (int k = starts[i]; k < starts[i + 1]; ++k) {
        sum.add_multiple(front.entries()[k], row(w_, front.entry_rows()[k]));
      }
      sum.subtract_from(row(w_, front.rows[i]));
    }
  }

  void forward_dense(const SupernodeFactor front) const {
    gather(front);
    for (int i = 0; i < front.n_eliminated; ++i) {
      // The unit diagonal is not stored: with 5 rows, column 1 has 3 entries, for rows 2 to 4.
      const double* __restrict l = front.entries() + front.entries_before(i);
      double* __restrict below = row(y_, i + 1);
      const Row pivot_row(row(y_, i));
      for (int k = 0; k < front.nrow - i - 1; ++k) pivot_row.subtract_from(row(below, k), l[k]);
    }
    scatter(front, front.nrow);
  }

  void backward_dense(const SupernodeFactor front) const {
    gather(front);
    for (int i = front.n_eliminated - 1; i >= 0; --i) {
      const double* l = front.entries() + front.entries_before(i);
      double* below = row(y_, i + 1);
      Row sum;
      for (int k = 0; k < front.nrow - i - 1; ++k) sum.add_multiple(l[k], row(below, k));
      sum.subtract_from(row(y_, i));
    }
    scatter(front, front.n_eliminated);
  }

  // A nonzero `offdiag[i]` joins pivots i and i + 1 into a 2×2 block, and the extra increment
  // skips the second. The last pivot of a front must therefore have a zero there, or the block
  // would reach past the front.
  void divide_by_pivots(const SupernodeFactor& front) const {
    const double* d = front.d();
    const double* offdiag = front.offdiag();
    for (int i = 0; i < front.n_eliminated; ++i) {
      double* pivot_row = row(w_, front.rows[i]);
      if (offdiag[i] != 0.0) {
        divide_by_block(d[i], offdiag[i], d[i + 1], pivot_row, row(w_, front.rows[i + 1]));
        ++i;
      } else if (const double pivot = d[i]; std::abs(pivot) > factor_.d_zero_tol) {
        for (int lane = 0; lane < W; ++lane) pivot_row[lane] /= pivot;
      }
    }
  }

  /// (u, v) ← [f e; e g]⁻¹·(u, v).
  void divide_by_block(double f, double e, double g, double* __restrict u,
                       double* __restrict v) const {
    const double det = f * g - e * e;
    if (!(std::abs(det) > factor_.det_zero_tol)) return;
    // Dividing through by e first avoids overflow, unless e is negligible.
    const bool by_e = std::abs(e) > std::max(std::abs(f) + std::abs(g), 1.0) * velkin::kEpsilon;
    // For f = 2, e = 4, g = 6 and (u, v) = (4, 8), the scaled values are 0.5 and 1.5, q is −4, and
    // the result is (2, 0).
    if (by_e) {
      const double f_e = f / e;
      const double g_e = g / e;
      const double q = 1.0 / (f_e * g_e - 1.0);
      for (int lane = 0; lane < W; ++lane) {
        const double u_e = u[lane] / e;
        const double v_e = v[lane] / e;
        u[lane] = q * (g_e * u_e - v_e);
        v[lane] = q * (f_e * v_e - u_e);
      }
    } else {
      for (int lane = 0; lane < W; ++lane) {
        // The line for v still needs the old u, which is overwritten first.
        const double first = u[lane];
        u[lane] = (g * first - e * v[lane]) / det;
        v[lane] = (f * v[lane] - e * first) / det;
      }
    }
  }

  const NumericFactor& factor_;
  double* w_;  ///< All rows, by position.
  double* y_;  ///< The rows of the current front.
};

}  // namespace

// Not inlined, or every caller that is compiled for a width would get the sweeps of all widths.
[[gnu::noinline]] void solve_interleaved(const NumericFactor& factor, int width, const double* b,
                                         double* x, SolveWorkspace& workspace) {
  with_width_for(width, [&]<int W>() { Sweeps<W>(factor, workspace).run(b, x); });
}

void solve_multi(const NumericFactor& factor, std::span<double> rhs, SolveWorkspace& workspace) {
  const std::size_t n = factor.n();
  if (rhs.size() == n) return solve_interleaved(factor, 1, rhs.data(), rhs.data(), workspace);
  for_each_block(rhs, n, [&]<int W>(std::span<double> block) {
    // This array is separate from the two that the sweeps use, so it can be both their input and
    // their output.
    double* rows = workspace.interleaved.at_least(W * n);
    interleave<W>(block, n, rows);
    solve_interleaved(factor, W, rows, rows, workspace);
    deinterleave<W>(rows, n, block, std::bitset<W>().set());
  });
}

}  // namespace tivak
