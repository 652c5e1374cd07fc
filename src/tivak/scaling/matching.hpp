#pragma once

#include <vector>

#include "tivak/sparse/csc_matrix.hpp"

namespace tivak {

inline constexpr int kUnmatched = -1;

/// A matching of columns to rows with the largest product of magnitudes, and the duals that prove
/// it: u_i + v_j ≤ colmax_j − ln|a_ij| for every entry, with equality for the matched ones.
struct Mc64Result {
  std::vector<int> matching;   ///< The row of each column, or `kUnmatched`.
  std::vector<double> u;       ///< Row duals.
  std::vector<double> v;       ///< Column duals.
  std::vector<double> colmax;  ///< ln of each column's largest magnitude; −∞ for a zero column.
  int matched = 0;
};

/// Matches the nonzero entries of the whole symmetric matrix by shortest augmenting paths (Duff and
/// Koster). With `TIVAK_MC64_TRACE` set to "1" or "on", it reports its time on standard error.
[[nodiscard]] Mc64Result mc64_matching(const CscMatrix& matrix);

}  // namespace tivak
