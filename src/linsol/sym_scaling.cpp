/*
 * Finds the factors in passes: each pass measures every row's largest entry under the current
 * factors, then divides the factor of a row by the square root of that entry. The index base is
 * settled first, so a bad index ends the call before any factor is written. The matrix itself is
 * only read.
 */
#include "linsol/sym_scaling.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/error.hpp"

namespace velkin {
namespace {

/// 0 or 1; nothing when an index lies outside a matrix of order n.
std::optional<int> index_base(std::span<const int> airn, std::span<const int> ajcn,
                              std::ptrdiff_t n) {
  if (airn.empty()) return 0;
  const auto rows = std::ranges::minmax(airn);
  const auto cols = std::ranges::minmax(ajcn);
  const int smallest = std::min(rows.min, cols.min);
  // With order 3, indices 1 to 3 get base 1 and pass, since 3 - 1 < 3. Indices 0 to 3 get base 0
  // and fail, since 3 - 0 is not below 3.
  const int base = smallest > 0 ? 1 : 0;
  if (smallest < 0 || std::max(rows.max, cols.max) - base >= n) return std::nullopt;
  return base;
}

}  // namespace

bool RuizScaling::compute_sym_t_scaling_factors(std::span<const int> airn,
                                                std::span<const int> ajcn,
                                                std::span<const double> a,
                                                std::span<double> scaling) const {
  require(airn.size() == a.size() && ajcn.size() == a.size(),
          "RuizScaling: triplet arrays of different lengths");
  if (scaling.empty()) return true;
  const auto base = index_base(airn, ajcn, std::ssize(scaling));
  if (!base) return false;

  const auto is_balanced = [this](double largest) {
    return largest < zero_threshold || std::abs(largest - 1.0) < tol;
  };
  std::ranges::fill(scaling, 1.0);
  std::vector<double> row_max;
  for (int iteration = 0; iteration < max_iter; ++iteration) {
    row_max.assign(scaling.size(), 0.0);
    for (std::size_t k = 0; k < a.size(); ++k) {
      const int i = airn[k] - *base;
      const int j = ajcn[k] - *base;
      const double size = std::abs(a[k]) * scaling[i] * scaling[j];
      // One triplet stands for both mirrored entries, so it counts for row i and for row j.
      row_max[i] = std::max(row_max[i], size);
      row_max[j] = std::max(row_max[j], size);
    }
    if (std::ranges::all_of(row_max, is_balanced)) break;
    for (std::size_t i = 0; i < scaling.size(); ++i) {
      // The root is needed because a diagonal entry meets its factor twice: a lone 4 gives 1/2,
      // and 4 · 1/2 · 1/2 = 1.
      if (row_max[i] >= zero_threshold) scaling[i] /= std::sqrt(row_max[i]);
    }
  }
  // Running out of passes is no failure.
  return std::ranges::all_of(scaling, [](double factor) { return std::isfinite(factor); });
}

}  // namespace velkin
