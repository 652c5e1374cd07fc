/*
 * Groups the columns of a postordered elimination tree into supernodes and estimates what their
 * fronts need. `find_supernodes` cuts the columns into fundamental chains, offers each chain once
 * to its parent's group through `Amalgamation`, and numbers the groups that remain by ascending
 * column. Delay capacities come last because they depend on the final group sizes. The passes rely
 * on a parent having a higher index than its children, so a single sweep up or down is enough.
 */
#include "tivak/symbolic/supernodes.hpp"

#include <algorithm>
#include <numeric>

namespace tivak {
namespace {

constexpr double kMinBranchingShare = 0.05;

// One huge root front would serialise the end of the factorisation, so large matrices cap it.
constexpr int kRootCapFromOrder = 1024;
// A merge into a root may reach min(n / 20, 2048) columns: 51 at n = 1024, and 2048 from n = 40960
// on.
constexpr int kRootCapDivisor = 20;
constexpr int kMaxRootColumns = 2048;

constexpr int kMinDelayCapacity = 16;
constexpr int kDelayCapacityPerColumn = 4;

/// Groups of fundamental supernodes. A group is named after its head, the topmost member.
class Amalgamation {
 public:
  Amalgamation(const FundamentalSupernodes& fundamental, std::span<const int> col_counts, int nemin)
      : fundamental_(fundamental),
        col_counts_(col_counts),
        nemin_(nemin),
        head_(fundamental.count()),
        first_col_(fundamental.starts) {
    std::iota(head_.begin(), head_.end(), 0);
  }

  /// Merges the group that s heads into its parent's group, if the rules allow it.
  void try_merge(int s) {
    if (fundamental_.parent[s] == kNoParent) return;
    const int group = head_[fundamental_.parent[s]];
    if (!may_merge(s, group)) return;
    head_[s] = group;
    // Later calls compare against this lowered boundary, which is how the next supernode further
    // down becomes adjacent.
    first_col_[group] = first_col_[s];
  }

  [[nodiscard]] SupernodeTree finish() {
    SupernodeTree tree;
    std::vector<int> number(head_.size());
    for (int s = 0; s < fundamental_.count(); ++s) {
      if (head_[s] != s) continue;
      number[s] = tree.size();
      // After merges the first column can count fewer rows than the group has columns. The maximum
      // keeps nrow - ncols from going negative in `peak_contrib`.
      tree.nodes.push_back({.first_col = first_col_[s],
                            .ncols = columns(s),
                            .nrow = std::max(col_counts_[first_col_[s]], columns(s))});
    }
    tree.parent.assign(tree.size(), kNoParent);
    // Both `head_[s]` and the parent lie above s, so going down their numbers are already final.
    // An ascending merge needs this, as `head_[s]` may itself have been merged later.
    for (int s = fundamental_.count() - 1; s >= 0; --s) {
      const int parent = fundamental_.parent[s];
      if (head_[s] != s) {
        number[s] = number[head_[s]];
      } else if (parent != kNoParent) {
        tree.parent[number[s]] = number[parent];
      }
    }
    tree.children = children(tree.parent);
    return tree;
  }

 private:
  // Holds for heads only: the head's own end is the group's end, while `first_col_` moves down.
  [[nodiscard]] int columns(int group) const {
    return fundamental_.starts[group + 1] - first_col_[group];
  }

  [[nodiscard]] bool may_merge(int s, int group) const {
    const int boundary = first_col_[group];
    if (fundamental_.starts[s + 1] != boundary) return false;

    const int n = static_cast<int>(col_counts_.size());
    if (fundamental_.parent[group] == kNoParent && n >= kRootCapFromOrder &&
        columns(s) + columns(group) > std::min(n / kRootCapDivisor, kMaxRootColumns)) {
      return false;
    }
    // The lower column has the rows of the upper one plus itself, so nothing is added. The two are
    // not one chain already because the upper column has several children.
    const bool exact =
        columns(group) == 1 && col_counts_[boundary] + 1 == col_counts_[boundary - 1];
    // With nemin = 8, two groups of 7 merge into 14 columns, which this rule then leaves alone.
    return exact || (columns(s) < nemin_ && columns(group) < nemin_);
  }

  const FundamentalSupernodes& fundamental_;
  std::span<const int> col_counts_;
  int nemin_;
  /// One step up always reaches the head when `try_merge` asks: going up the tree, the parent has
  /// not been merged yet, and going down, it was merged into a head that stays one.
  std::vector<int> head_;
  std::vector<int> first_col_;
};

}  // namespace

FundamentalSupernodes fundamental_supernodes(const EliminationTree& tree,
                                             std::span<const int> col_counts) {
  const int n = static_cast<int>(tree.size());
  const std::vector<int> n_children = child_counts(tree);
  FundamentalSupernodes result;
  result.of_column.resize(n);
  for (int j = 0; j < n; ++j) {
    // With parents (2, 2, 3, none) and counts (3, 3, 2, 1), column 2 starts a supernode because it
    // has two children, and column 3 continues it. The starts become 0, 1, 2 and the end marker 4.
    const bool continues =
        j > 0 && tree[j - 1] == j && col_counts[j - 1] == col_counts[j] + 1 && n_children[j] == 1;
    if (!continues) result.starts.push_back(j);
    result.of_column[j] = static_cast<int>(result.starts.size()) - 1;
  }
  result.parent.assign(result.starts.size(), kNoParent);
  // Appended only after `parent` is sized, since the end marker is no supernode and `count()` goes
  // by `parent`.
  result.starts.push_back(n);
  for (int s = 0; s < result.count(); ++s) {
    const int parent_column = tree[result.starts[s + 1] - 1];
    if (parent_column != kNoParent) result.parent[s] = result.of_column[parent_column];
  }
  return result;
}

bool renumber_wanted(const EliminationTree& tree) {
  double inner = 0;
  double branching = 0;
  for (int count : child_counts(tree)) {
    if (count > 0) ++inner;
    if (count > 1) ++branching;
  }
  return inner > 0 && branching / inner >= kMinBranchingShare;
}

NodeMarks renumber_marks(const FundamentalSupernodes& supernodes, std::span<const int> col_counts,
                         int nemin) {
  NodeMarks marks(col_counts.size(), false);
  for (int s = 0; s < supernodes.count(); ++s) {
    const int parent = supernodes.parent[s];
    if (parent == kNoParent) continue;
    const int last_col = supernodes.starts[s + 1] - 1;
    // The tests of `may_merge` without adjacency and root cap, on the sizes before any merge.
    const bool exact = supernodes.size(parent) == 1 &&
                       col_counts[last_col] == col_counts[supernodes.starts[parent]] + 1;
    if (exact || (supernodes.size(s) < nemin && supernodes.size(parent) < nemin)) {
      std::fill_n(marks.begin() + supernodes.starts[s], supernodes.size(s), true);
    }
  }
  return marks;
}

SupernodeTree find_supernodes(const EliminationTree& tree, std::span<const int> col_counts,
                              int nemin, bool renumbered) {
  const FundamentalSupernodes fundamental = fundamental_supernodes(tree, col_counts);
  Amalgamation amalgamation(fundamental, col_counts, nemin);
  const int count = fundamental.count();
  for (int k = 0; k < count; ++k) amalgamation.try_merge(renumbered ? count - 1 - k : k);
  SupernodeTree supernodes = amalgamation.finish();
  set_delay_capacity(supernodes);
  return supernodes;
}

void set_delay_capacity(SupernodeTree& supernodes) {
  std::vector<int> columns_below(supernodes.size(), 0);
  for (int s = 0; s < supernodes.size(); ++s) {
    Supernode& node = supernodes.nodes[s];
    // A node of 3 columns gets room for 16, one of 5 for 20. A leaf ends with 0, as nothing lies
    // below it.
    const auto room = std::max<std::int64_t>(kMinDelayCapacity,
                                             std::int64_t{kDelayCapacityPerColumn} * node.ncols);
    node.delay_capacity = static_cast<int>(std::min<std::int64_t>(room, columns_below[s]));
    if (const int parent = supernodes.parent[s]; parent != kNoParent) {
      columns_below[parent] += columns_below[s] + node.ncols;
    }
  }
}

ContributionEstimate peak_contrib(const SupernodeTree& supernodes) {
  ContributionEstimate estimate;
  estimate.sizes.resize(supernodes.size());
  std::int64_t live = 0;
  std::int64_t peak = 0;
  for (int s = 0; s < supernodes.size(); ++s) {
    const std::int64_t dim = supernodes[s].nrow - supernodes[s].ncols;
    estimate.sizes[s] = dim * dim;
    live += estimate.sizes[s];
    peak = std::max(peak, live);
    // Children are released only after the peak is taken, because their blocks coexist with the
    // parent's. Leaf blocks of 4 and 9 entries under a root without one peak at 13 entries, or 104
    // bytes.
    for (int child : supernodes.children[s]) live -= estimate.sizes[child];
  }
  estimate.peak_bytes = peak * std::int64_t{sizeof(double)};
  return estimate;
}

}  // namespace tivak
