/*
 * Looks up single entries of a supernode's factor and condenses pivots into a range of eigenvalue
 * magnitudes. `pivot_range` walks the pivots of one front, while `operator+=` merges summaries of
 * several. An empty range means that nothing was eliminated.
 */
#include "tivak/numeric/factor.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace tivak {
namespace {

PivotRange hull(PivotRange a, PivotRange b) {
  return {std::min(a.smallest, b.smallest), std::max(a.largest, b.largest)};
}

// With a11 = a22 = 0 and a21 = 2, det is -4 and both magnitudes come out as 2.
PivotRange eigenvalue_magnitudes(double a11, double a21, double a22) {
  const double trace = a11 + a22;
  const double det = a11 * a22 - a21 * a21;
  // The discriminant cannot be negative in exact arithmetic, but rounding can make it so.
  const double largest = (std::abs(trace) + std::sqrt(std::max(trace * trace - 4 * det, 0.0))) / 2;
  // |det| / largest rounds above largest where the two magnitudes are equal.
  return {largest > 0.0 ? std::min(std::abs(det) / largest, largest) : 0.0, largest};
}

}  // namespace

double SupernodeFactor::l(int row, int col) const {
  // A dense column starts just below its diagonal, so `row` must exceed `col`.
  if (!is_compressed()) return entries()[entries_before(col) + (row - col - 1)];
  for (int k = column_starts()[col]; k < column_starts()[col + 1]; ++k) {
    if (entry_rows()[k] == rows[row]) return entries()[k];
  }
  return 0.0;
}

std::optional<PivotRange> pivot_range(const SupernodeFactor& front) {
  if (front.n_eliminated == 0) return std::nullopt;
  const double* d = front.d();
  const double* offdiag = front.offdiag();
  PivotRange range{velkin::kInfinity, 0.0};
  for (int k = 0; k < front.n_eliminated; ++k) {
    // A 2x2 pivot has its nonzero off-diagonal at its first column; the second is then skipped.
    if (offdiag[k] == 0.0) {
      range = hull(range, {std::abs(d[k]), std::abs(d[k])});
    } else {
      range = hull(range, eigenvalue_magnitudes(d[k], offdiag[k], d[k + 1]));
      ++k;
    }
  }
  return range;
}

std::optional<PivotRange> FactorSummary::reported_pivots() const {
  std::optional<PivotRange> reported = pivots;
  // Without pivots the range stays empty, even if there are zero eigenvalues.
  if (reported && inertia.zero > 0) reported->smallest = 0.0;
  return reported;
}

FactorSummary& FactorSummary::operator+=(const FactorSummary& other) {
  inertia += other.inertia;
  zero_pivots += other.zero_pivots;
  n_noise_lines += other.n_noise_lines;
  if (other.pivots) pivots = pivots ? hull(*pivots, *other.pivots) : other.pivots;
  nnz_l += other.nnz_l;
  sum_delayed_in += other.sum_delayed_in;
  max_delayed_in = std::max(max_delayed_in, other.max_delayed_in);
  max_nrow = std::max(max_nrow, other.max_nrow);
  n_perturbed += other.n_perturbed;
  n_rook_rescues += other.n_rook_rescues;
  break_modified |= other.break_modified;
  modified |= other.modified;
  return *this;
}

}  // namespace tivak
