#pragma once

#include <span>
#include <vector>

namespace tivak {

/// Where the entries of a square matrix are, in compressed columns with 0-based indices.
struct Pattern {
  std::vector<int> col_ptr{0};  ///< The start of each column in `row_idx`, and then the end.
  std::vector<int> row_idx;     ///< Ascending within a column.

  [[nodiscard]] int n() const { return static_cast<int>(col_ptr.size()) - 1; }
  [[nodiscard]] int nnz() const { return static_cast<int>(row_idx.size()); }

  [[nodiscard]] std::span<const int> column(int j) const {
    return {row_idx.data() + col_ptr[j], row_idx.data() + col_ptr[j + 1]};
  }

  bool operator==(const Pattern&) const = default;
};

/// The permutation q with q[perm[k]] = k.
[[nodiscard]] std::vector<int> inverse_permutation(std::span<const int> perm);

/// The pattern of P·A·Pᵀ, where `full` holds both triangles of A and row `perm[k]` moves to k.
[[nodiscard]] Pattern permute_pattern(const Pattern& full, std::span<const int> perm);

}  // namespace tivak
