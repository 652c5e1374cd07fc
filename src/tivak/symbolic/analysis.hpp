#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tivak/scaling/matching.hpp"
#include "tivak/sparse/csc_matrix.hpp"
#include "tivak/symbolic/analysis_options.hpp"
#include "tivak/symbolic/elimination_tree.hpp"
#include "tivak/symbolic/small_leaves.hpp"
#include "tivak/symbolic/supernodes.hpp"
#include "tivak/types.hpp"

namespace tivak {

/// What every factorisation of one pattern has in common. Indices are positions in the permuted
/// matrix, except for the values of `perm`.
struct SymbolicAnalysis {
  /// The allowance for delayed pivots in `predicted_nnz`.
  static constexpr double kNnzSlack = 1.2;

  std::vector<int> perm;      ///< The row of the input matrix at each position.
  std::vector<int> inv_perm;  ///< The position of each row of the input matrix.
  EliminationTree etree;
  Pattern pattern;              ///< Permuted, with both triangles.
  std::vector<int> col_counts;  ///< Of L, the diagonal included.
  SupernodeTree supernodes;
  SmallLeafGroups small_leaves;
  ContributionEstimate contributions;
  std::optional<Mc64Result> matching;  ///< From the preprocessing; valid for the analysed values.
  std::int64_t predicted_nnz = 0;
  bool renumbered = false;
  bool preprocessed = false;
  OrderingMethod ordering_used = OrderingMethod::Auto;

  [[nodiscard]] int n() const { return static_cast<int>(perm.size()); }
};

/// Orders the matrix and finds its supernodes. Only the preprocessing reads the values.
[[nodiscard]] Result<SymbolicAnalysis> analyse(const CscMatrix& matrix,
                                               const AnalysisOptions& options,
                                               OrderingMethod method);

/// The method that `OrderingMethod::Auto` stands for; `full_nnz` counts both triangles.
[[nodiscard]] OrderingMethod automatic_ordering(int n, std::int64_t full_nnz);

}  // namespace tivak
