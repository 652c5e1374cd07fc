#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tivak/sparse/pattern.hpp"
#include "tivak/symbolic/analysis_options.hpp"
#include "tivak/symbolic/supernodes.hpp"

namespace tivak {

/// Consecutive small leaf supernodes whose fronts together fit one small dense buffer.
struct SmallLeafGroup {
  int first_member = 0;
  int n_members = 0;
  std::int64_t total = 0;  ///< The size of that buffer.
};

/// Where a small leaf's front stands.
struct SmallLeaf {
  static constexpr int kNoGroup = -1;

  int group = kNoGroup;
  std::int64_t offset = 0;     ///< In the buffer of the group.
  std::int64_t first_row = 0;  ///< In `SmallLeafGroups::rows`.
  int n_rows = 0;
};

struct SmallLeafGroups {
  std::vector<SmallLeafGroup> groups;
  std::vector<SmallLeaf> leaves;  ///< One for every supernode; the others are in no group.
  std::vector<int> rows;

  [[nodiscard]] int group_of(int s) const { return leaves[s].group; }

  /// The columns of a member, followed by the rows below them.
  [[nodiscard]] std::span<const int> front(int s) const {
    return std::span(rows).subspan(leaves[s].first_row, leaves[s].n_rows);
  }
};

/// `pattern` is the permuted one, with both triangles.
[[nodiscard]] SmallLeafGroups small_leaf_groups(const SupernodeTree& supernodes,
                                                const Pattern& pattern,
                                                const AnalysisOptions& options);

}  // namespace tivak
