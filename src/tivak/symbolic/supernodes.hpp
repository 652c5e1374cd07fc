#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tivak/symbolic/elimination_tree.hpp"

namespace tivak {

/// Consecutive columns of the permuted matrix that are eliminated in one dense front.
struct Supernode {
  int first_col = 0;
  int ncols = 0;
  /// An estimate of the front's order, from its first column alone. It is too low for merged
  /// supernodes, so it may weigh work but must never size a buffer.
  int nrow = 0;
  int delay_capacity = 0;  ///< How many delayed columns the front may take from its children.

  [[nodiscard]] int end_col() const { return first_col + ncols; }
};

/// The supernodes by ascending column. That is a postorder: a subtree is a range ending in its
/// root.
struct SupernodeTree {
  std::vector<Supernode> nodes;
  EliminationTree parent;
  Buckets children;

  [[nodiscard]] int size() const { return static_cast<int>(nodes.size()); }
  [[nodiscard]] const Supernode& operator[](int s) const { return nodes[s]; }
};

/// The maximal chains of columns that have the same rows below the chain.
struct FundamentalSupernodes {
  std::vector<int> starts;  ///< The first column of each, and then the number of columns.
  std::vector<int> of_column;
  EliminationTree parent;

  [[nodiscard]] int count() const { return static_cast<int>(parent.size()); }
  [[nodiscard]] int size(int s) const { return starts[s + 1] - starts[s]; }
};

/// `tree` is postordered, here and below.
[[nodiscard]] FundamentalSupernodes fundamental_supernodes(const EliminationTree& tree,
                                                           std::span<const int> col_counts);

/// Whether the tree branches often enough for a renumbering to bring more merges.
[[nodiscard]] bool renumber_wanted(const EliminationTree& tree);

/// Marks the columns of the supernodes that could merge into their parent if they stood next to it.
[[nodiscard]] NodeMarks renumber_marks(const FundamentalSupernodes& supernodes,
                                       std::span<const int> col_counts, int nemin);

/// The fundamental supernodes, merged into an adjacent parent where that adds no entries or where
/// both have fewer than `nemin` columns. A renumbered tree is merged from the top down, so that a
/// parent can take several children.
[[nodiscard]] SupernodeTree find_supernodes(const EliminationTree& tree,
                                            std::span<const int> col_counts, int nemin,
                                            bool renumbered);

/// Gives each supernode room for four times its own columns (16 at least), or for all the columns
/// below it if those are fewer.
void set_delay_capacity(SupernodeTree& supernodes);

/// The memory that contribution blocks take, going by `Supernode::nrow`.
struct ContributionEstimate {
  std::vector<std::int64_t> sizes;  ///< Entries of each supernode's block, as a full square.
  std::int64_t peak_bytes = 0;      ///< The most that is live at once in a sequential run.
};

[[nodiscard]] ContributionEstimate peak_contrib(const SupernodeTree& supernodes);

}  // namespace tivak
