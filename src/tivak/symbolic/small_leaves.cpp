/*
 * Collects the row lists of small childless supernodes and packs their square fronts into shared
 * buffers. One pass in supernode order appends the rows to a common array and assigns each small
 * leaf a group and an offset there.
 */
#include "tivak/symbolic/small_leaves.hpp"

#include <algorithm>

namespace tivak {
namespace {

void append_front_rows(const Supernode& leaf, const Pattern& pattern, std::vector<int>& rows) {
  for (int j = leaf.first_col; j < leaf.end_col(); ++j) rows.push_back(j);
  // An index survives the reallocations of `push_back`, and it confines the sort to this leaf's
  // lower rows, leaving earlier fronts intact.
  const auto below = std::ssize(rows);
  for (int j = leaf.first_col; j < leaf.end_col(); ++j) {
    for (int row : pattern.column(j)) {
      if (row >= leaf.end_col()) rows.push_back(row);
    }
  }
  std::sort(rows.begin() + below, rows.end());
  rows.erase(std::unique(rows.begin() + below, rows.end()), rows.end());
}

}  // namespace

SmallLeafGroups small_leaf_groups(const SupernodeTree& supernodes, const Pattern& pattern,
                                  const AnalysisOptions& options) {
  SmallLeafGroups result;
  result.leaves.resize(supernodes.size());
  bool group_open = false;
  for (int s = 0; s < supernodes.size(); ++s) {
    const Supernode& node = supernodes[s];
    if (!supernodes.children[s].empty() || node.ncols > options.leaf_max_cols ||
        node.nrow > options.leaf_max_rows) {
      // Closing the group keeps its members consecutive, so `first_member` and `n_members`
      // describe them fully.
      group_open = false;
      continue;
    }
    SmallLeaf& leaf = result.leaves[s];
    leaf.first_row = std::ssize(result.rows);
    append_front_rows(node, pattern, result.rows);
    leaf.n_rows = static_cast<int>(std::ssize(result.rows) - leaf.first_row);

    const std::int64_t entries = std::int64_t{leaf.n_rows} * leaf.n_rows;
    // With a budget of 4096, sixteen leaves of 16 rows fill a group exactly. A leaf larger than
    // the budget still gets its own group.
    if (!group_open || result.groups.back().total + entries > options.leaf_group_budget) {
      result.groups.push_back({.first_member = s});
      group_open = true;
    }
    SmallLeafGroup& group = result.groups.back();
    leaf.group = static_cast<int>(result.groups.size()) - 1;
    leaf.offset = group.total;
    ++group.n_members;
    group.total += entries;
  }
  return result;
}

}  // namespace tivak
