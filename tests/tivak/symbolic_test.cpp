/*
 * Checks the symbolic side of the solver, from choosing an ordering through elimination trees and
 * supernodes to leaf groups and pair compression. The broadest test recomputes the structure of L
 * with plain sets and compares each analysis against it, whichever ordering was used. The later
 * tests feed small hand-made trees or matchings straight to single steps, so their expected values
 * can be worked out on paper. No state is shared between tests.
 */
#include <gmock/gmock.h>

#include <set>

#include "support/sparse_matrices.hpp"
#include "tivak/ordering/dispatch.hpp"
#include "tivak/ordering/pair_compression.hpp"
#include "tivak/symbolic/analysis.hpp"
#include "tivak/symbolic/phase_profile.hpp"

namespace tivak::test {
namespace {

using enum OrderingMethod;
using testing::ElementsAre;
using Indices = std::vector<int>;

/// The rows below the diagonal in each column of L, by eliminating one column after the other.
std::vector<std::set<int>> structure_by_elimination(const CscMatrix& matrix,
                                                    const Indices& position) {
  std::vector<std::set<int>> below(matrix.n());
  matrix.for_each_entry([&](int i, int j, double) {
    if (i != j)
      below[std::min(position[i], position[j])].insert(std::max(position[i], position[j]));
  });
  // Columns must be visited in ascending order: the first row below the diagonal is the column's
  // parent, and the remaining rows pass to it as fill. The parent has a higher index, so its set
  // is complete by the time the loop reaches it. A column holding {3, 5} adds 5 to column 3.
  for (const std::set<int>& rows : below) {
    if (!rows.empty()) below[*rows.begin()].insert(std::next(rows.begin()), rows.end());
  }
  return below;
}

// A failed ASSERT leaves only this function, so the caller goes on with its next combination.
void expect_analysis_of(const CscMatrix& matrix, const SymbolicAnalysis& analysis) {
  ASSERT_EQ(std::set(analysis.perm.begin(), analysis.perm.end()).size(), matrix.n());
  ASSERT_EQ(inverse_permutation(analysis.inv_perm), analysis.perm);
  const auto below = structure_by_elimination(matrix, analysis.inv_perm);
  for (int j = 0; j < matrix.n(); ++j) {
    ASSERT_EQ(analysis.col_counts[j], below[j].size() + 1);
    ASSERT_EQ(analysis.etree[j], below[j].empty() ? kNoParent : *below[j].begin());
  }
  const SupernodeTree& tree = analysis.supernodes;
  int next_col = 0;
  for (int s = 0; s < tree.size(); ++s) {
    // The exchange checks that this supernode starts where the previous one ended and moves
    // next_col to its end, so next_col - 1 below is its last column. That column's parent must lie
    // inside the parent supernode.
    ASSERT_EQ(tree[s].first_col, std::exchange(next_col, tree[s].end_col()));
    const int above = analysis.etree[next_col - 1];
    ASSERT_EQ(tree.parent[s] == kNoParent, above == kNoParent);
    if (above == kNoParent) continue;
    EXPECT_GE(above, tree[tree.parent[s]].first_col);
    EXPECT_LT(above, tree[tree.parent[s]].end_col());
  }
  // Catches columns missing after the last supernode; for the empty matrix both sides are 0.
  EXPECT_EQ(next_col, matrix.n());
}

TEST(Analysis, TreeCountsAndSupernodesAgreeWithPlainElimination) {
  for (const CscMatrix& matrix : {diagonal({}), diagonal({1, 2, 3}), arrow(Values(150, 1.0)),
                                  random_symmetric(250, 2, 0.5, 1), grid_saddle(10, 2)}) {
    for (OrderingMethod method : {Amd, Amf, MetisND, ScotchND, KahipND}) {
      for (Choice choice : {Choice::Off, Choice::On}) {
        SCOPED_TRACE(fmt::format("n={} {} {}", matrix.n(), to_string(method), int(choice)));
        expect_analysis_of(matrix,
                           *analyse(matrix, {.preprocess = choice, .renumber = choice}, method));
      }
    }
  }
}

TEST(Analysis, ChoosesTheOrderingByRuleOrByRace) {
  // The pairs straddle the limits of the rule: 10,000 against 10,001 unknowns, and one entry below
  // or exactly at five entries per column for 200,000 unknowns.
  EXPECT_EQ(automatic_ordering(0, 0), Amd);
  EXPECT_EQ(automatic_ordering(10'000, 90'000), Amf);
  EXPECT_EQ(automatic_ordering(10'001, 10'001), MetisND);
  EXPECT_EQ(automatic_ordering(200'000, 999'999), Amd);
  EXPECT_EQ(automatic_ordering(200'000, 1'000'000), MetisND);

  const CscMatrix grid = grid_saddle(8, 3);
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  for (OrderingMethod method : {Amd, MetisND, ScotchND, KahipND}) {
    least = std::min(least, analyse(grid, {}, method)->predicted_nnz);
  }
  EXPECT_EQ(analyse(grid, {}, AutoRace)->predicted_nnz, least);
  EXPECT_EQ(analyse(diagonal({1, 2}), {}, AutoRace)->ordering_used, Amd);
  // A matrix this small is ordered by Amd even when another method is asked for by name.
  EXPECT_EQ(analyse(diagonal({1, 2}), {}, ScotchND)->ordering_used, Amd);

  EXPECT_FALSE(analyse(diagonal(Values(127, 1.0)), {}, Auto)->preprocessed);
  EXPECT_TRUE(analyse(diagonal(Values(128, 1.0)), {}, Auto)->matching.has_value());
}

TEST(Analysis, RefusesBadPatternsAndBadOrderings) {
  // One column whose only row index is 1, outside the valid range of 0 to 0.
  EXPECT_EQ(refusal(dispatch_ordering({{0, 1}, {1}}, Amd)), "malformed CSC pattern");
  EXPECT_EQ(refusal(check_ordering(Indices{0}, 2)), "external ordering returned 1 entries for n=2");
  EXPECT_EQ(refusal(check_ordering(Indices{-1, 2}, 2)),
            "external ordering returned negative index");
  // Entries are checked in order, so the 2 is reported before the -1 after it. Likewise {1, 1, 7}
  // below is refused for its repeat, not for the 7.
  EXPECT_EQ(refusal(check_ordering(Indices{2, -1}, 2)),
            "external ordering returned out-of-range index");
  EXPECT_EQ(refusal(check_ordering(Indices{1, 0, 1}, 3)),
            "external ordering returned repeated index");
  EXPECT_EQ(refusal(check_ordering(Indices{1, 1, 7}, 3)),
            "external ordering returned repeated index");
  EXPECT_TRUE(check_ordering(Indices{2, 0, 1}, 3));
}

TEST(Analysis, CountsAFactorOfMoreThanTwoToThe32Entries) {
  // A random graph has no small separators: whatever the ordering, most of its factor is dense.
  const CscMatrix graph = random_symmetric(200'000, 6, 1.0, 1);
  const auto analysis = analyse(graph, {}, Amd);
  ASSERT_TRUE(analysis);
  std::int64_t nnz_l = 0;
  for (int j = 0; j < graph.n(); ++j) {
    ASSERT_GE(analysis->col_counts[j], 1);
    ASSERT_LE(analysis->col_counts[j], graph.n() - j);
    nnz_l += analysis->col_counts[j];
  }
  EXPECT_GT(nnz_l, std::int64_t{1} << 32);
  // The prediction is the exact count plus a fifth, truncated to an integer.
  EXPECT_EQ(analysis->predicted_nnz, static_cast<std::int64_t>(1.2 * static_cast<double>(nnz_l)));

  // The largest contribution block alone has more than 2^31 entries.
  const SupernodeTree& tree = analysis->supernodes;
  std::int64_t largest = 0;
  for (int s = 0; s < tree.size(); ++s) {
    // The 64-bit type matters: order * order passes 2^31 from order 46,341 on and would overflow
    // an int.
    const std::int64_t order = tree[s].nrow - tree[s].ncols;
    ASSERT_EQ(analysis->contributions.sizes[s], order * order);
    largest = std::max(largest, order * order);
  }
  EXPECT_GT(largest, std::int64_t{1} << 31);
  EXPECT_GE(analysis->contributions.peak_bytes, largest * 8);
}

TEST(Analysis, ProfileNamesThePhasesInOrder) {
  const auto profile = std::make_shared<PhaseProfile>();
  ASSERT_TRUE(analyse(grid_saddle(4, 2), {.profile = profile}, Auto));
  std::string names;
  for (const auto& phase : profile->phases()) names += std::string(phase.name) + " ";
  EXPECT_EQ(names,
            "symmetric_pattern pick_preprocess ordering permute1 etree_initial postorder "
            "perm_compose permute2 etree_relabel col_counts renumber find_supernodes "
            "small_leaf_groups peak_contrib ");
}

TEST(Postorders, VisitSiblingsByIndexBySizeOrMarkedLast) {
  // Node 1 has the child 0; nodes 1, 2 and 3 are children of 4; 4 and 5 are roots. By size, the
  // single node 5 precedes the tree of five, and leaves 2 and 3 precede the subtree of 1. With 2
  // and 5 marked, 2 moves behind its siblings, while root 5 still comes first.
  const EliminationTree tree{1, 4, 4, 4, kNoParent, kNoParent};
  EXPECT_THAT(dfs_postorder(tree), ElementsAre(0, 1, 2, 3, 4, 5));
  EXPECT_THAT(postorder_by_size(tree), ElementsAre(5, 2, 3, 0, 1, 4));
  EXPECT_THAT(postorder_marked_last(tree, {0, 0, 1, 0, 0, 1}), ElementsAre(5, 3, 0, 1, 2, 4));
}

Indices widths(const SupernodeTree& tree) {
  Indices result;
  for (const Supernode& node : tree.nodes) result.push_back(node.ncols);
  return result;
}

// Each column's parent is the next one, and each has two entries in L except the last. Needs n of
// at least 1, because of back().
SupernodeTree supernodes_of_tridiagonal(int n, int nemin) {
  EliminationTree tree(n);
  std::iota(tree.begin(), tree.end(), 1);
  tree.back() = kNoParent;
  Indices counts(n, 2);
  counts.back() = 1;
  return find_supernodes(tree, counts, nemin, false);
}

TEST(Supernodes, SmallNeighboursMergeAndCapacitiesFollowTheColumnsBelow) {
  EXPECT_THAT(widths(supernodes_of_tridiagonal(10, 16)), ElementsAre(10));
  const SupernodeTree tree = supernodes_of_tridiagonal(34, 5);
  ASSERT_THAT(widths(tree), ElementsAre(5, 5, 5, 5, 5, 5, 4));
  Indices capacities;
  for (const Supernode& node : tree.nodes) capacities.push_back(node.delay_capacity);
  // The values match the smaller of the columns below and four times the node's own width: the
  // sixth node has 25 below but gets 4 * 5 = 20, the last has 30 and gets 4 * 4 = 16.
  EXPECT_THAT(capacities, ElementsAre(0, 5, 10, 15, 20, 20, 16));

  // From order 1024 on, a merge may not make a root wider than a twentieth of the matrix.
  EXPECT_THAT(widths(supernodes_of_tridiagonal(1023, 2000)), ElementsAre(1023));
  // A twentieth of 1024 is about 51 columns, so the root keeps its own last two, while the 1022
  // below it, not being a root, merge freely.
  EXPECT_THAT(widths(supernodes_of_tridiagonal(1024, 2000)), ElementsAre(1022, 2));
}

TEST(Supernodes, RenumberedParentTakesSeveralChildren) {
  const EliminationTree star{4, 4, 4, 4, kNoParent};
  const Indices counts{2, 2, 2, 2, 1};
  EXPECT_TRUE(renumber_wanted(star));
  EXPECT_FALSE(renumber_wanted({1, 2, kNoParent}));
  EXPECT_THAT(renumber_marks(fundamental_supernodes(star, counts), counts, 1),
              ElementsAre(1, 1, 1, 1, 0));
  // Renumbering lets the parent absorb three leaves, giving width 4. Without it only leaf 3, whose
  // column adjoins the parent's, can merge, and the other three each leave a 1x1 contribution of 8
  // bytes.
  EXPECT_THAT(widths(find_supernodes(star, counts, 4, true)), ElementsAre(1, 4));
  const SupernodeTree upwards = find_supernodes(star, counts, 4, false);
  EXPECT_THAT(widths(upwards), ElementsAre(1, 1, 1, 2));
  EXPECT_EQ(peak_contrib(upwards).peak_bytes, 3 * 8);
}

TEST(Supernodes, SmallLeavesAreGroupedWithinTheBudget) {
  const auto analysis =
      analyse(arrow(Values(6, 1.0)), {.leaf_group_budget = 12, .renumber = Choice::Off}, Amd);
  const SmallLeafGroups& leaves = analysis->small_leaves;
  ASSERT_THAT(widths(analysis->supernodes), ElementsAre(1, 1, 1, 1, 1, 2));
  // Each leaf front is 2x2, four entries, so three fill the budget of 12 and the other two start a
  // new group. Leaf 4 is second there, hence its offset of 4.
  EXPECT_THAT(leaves.groups,
              ElementsAre(testing::FieldsAre(0, 3, 12), testing::FieldsAre(3, 2, 8)));
  EXPECT_EQ(leaves.group_of(4), 1);
  EXPECT_EQ(leaves.leaves[4].offset, 4);
  EXPECT_EQ(leaves.group_of(5), SmallLeaf::kNoGroup);
  EXPECT_EQ(Indices(leaves.front(4).begin(), leaves.front(4).end()), (Indices{4, 6}));
}

TEST(PairCompression, CutsCyclesIntoPairsThatTheOrderKeepsTogether) {
  // The cycle 0, 1, 2 is cut into the pair {0, 1} and the single 2; 5 and 6 form the other pair.
  // Pairs are numbered before singles, so {5, 6} becomes 1, and 2, 3 and 4 keep their numbers
  // here.
  const PairCompression compression = ldlt_compress(Indices{1, 2, 0, 3, kUnmatched, 6, 5});
  EXPECT_THAT(compression.map, ElementsAre(0, 0, 2, 3, 4, 1, 1));
  EXPECT_THAT(expand_order(Indices{4, 1, 2, 0, 3}, compression), ElementsAre(4, 5, 6, 2, 0, 1, 3));
  // The hub falls in pair 0. Its edge to its partner vanishes and its edges to 5 and 6 become one,
  // so six neighbours shrink to four.
  EXPECT_EQ(compressed_pattern(arrow(Values(6, 1.0)).symmetric_pattern(), compression),
            (Pattern{{0, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 0, 0, 0, 0}}));
}

}  // namespace
}  // namespace tivak::test
