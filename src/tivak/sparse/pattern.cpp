#include "tivak/sparse/pattern.hpp"

#include "common/large_vector.hpp"

namespace tivak {

std::vector<int> inverse_permutation(std::span<const int> perm) {
  std::vector<int> inverse(perm.size());
  for (int k = 0; k < std::ssize(perm); ++k) inverse[perm[k]] = k;
  return inverse;
}

Pattern permute_pattern(const Pattern& full, std::span<const int> perm) {
  const int n = full.n();
  Pattern permuted{velkin::filled_large(n + 1, 0), velkin::filled_large(full.nnz(), 0)};
  velkin::LargeVector<int> cursor(n);  // By the index that a column has in `full`.
  for (int k = 0; k < n; ++k) {
    cursor[perm[k]] = permuted.col_ptr[k];
    permuted.col_ptr[k + 1] = permuted.col_ptr[k] + static_cast<int>(full.column(perm[k]).size());
  }
  // The pattern is its own transpose, so filling it row by row leaves every column sorted.
  for (int k = 0; k < n; ++k) {
    for (int neighbour : full.column(perm[k])) permuted.row_idx[cursor[neighbour]++] = k;
  }
  return permuted;
}

}  // namespace tivak
