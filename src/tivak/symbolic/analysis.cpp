/*
 * Turns a matrix into the permutation, elimination tree, column counts and supernodes that its
 * factorisation builds on. `analyse` rejects a pattern too large for `int` indices, then runs
 * `analyse_with` once for a given method or once per candidate in a race. There an ordering is
 * found on both triangles, `postorder_columns` refines it along the tree, and `partition_columns`
 * cuts the columns into supernodes. These steps fill one `SymbolicAnalysis`, whose permutations,
 * pattern, tree and counts must be renumbered together.
 */
#include "tivak/symbolic/analysis.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "tivak/ordering/dispatch.hpp"
#include "tivak/ordering/pair_compression.hpp"
#include "tivak/symbolic/phase_profile.hpp"

namespace tivak {
namespace {

constexpr int kMaxMinimumFillOrder = 10'000;
constexpr int kHugeOrder = 100'000;
constexpr double kThinEntriesPerColumn = 5.0;

constexpr int kMinPreprocessOrder = 128;
constexpr int kShortColumnEntries = 3;
constexpr double kMinShortColumnShare = 0.3;

/// Many short columns are the sign of a saddle-point matrix, whose pivots come in pairs.
bool preprocessing_wanted(const Pattern& lower) {
  // Lengths are those of the lower triangle, so entries above the diagonal do not count. At n =
  // 200, 60 columns of at most two entries give a share of 0.3 and just pass. `Choice::On`
  // bypasses this test, size limit included.
  const int n = lower.n();
  if (n < kMinPreprocessOrder) return false;
  double short_columns = 0;
  for (int j = 0; j < n; ++j) {
    if (std::ssize(lower.column(j)) < kShortColumnEntries) ++short_columns;
  }
  return short_columns / n >= kMinShortColumnShare;
}

/// An ordering in which the two members of each matched pair follow one another.
Result<FillOrdering> order_with_pairs(const Pattern& full, const Mc64Result& matching,
                                      OrderingMethod method) {
  // The method orders the compressed pattern and the result is expanded to full indices, so the
  // method itself needs no notion of pairs. An error passes through unexpanded.
  const PairCompression compression = ldlt_compress(matching.matching);
  if (compression.pairs.empty()) return dispatch_ordering(full, method);
  auto ordering = dispatch_ordering(compressed_pattern(full, compression), method);
  if (ordering) ordering->perm = expand_order(ordering->perm, compression);
  return ordering;
}

// Composes two permutations when `values` is one: `ordering` {2, 0, 1} and `post` {1, 0, 2} give
// {0, 2, 1}, the input row at each final position.
std::vector<int> gather(const std::vector<int>& values, const std::vector<int>& order) {
  std::vector<int> gathered(order.size());
  std::transform(order.begin(), order.end(), gathered.begin(), [&](int k) { return values[k]; });
  return gathered;
}

/// Fills in the permutation, the pattern, the tree and the counts for a postorder of `ordering`.
void postorder_columns(const Pattern& full, const std::vector<int>& ordering,
                       SymbolicAnalysis& analysis, PhaseTimer& timer) {
  analysis.pattern = permute_pattern(full, ordering);
  timer.end_phase("permute1");
  const EliminationTree tree = elimination_tree(analysis.pattern);
  timer.end_phase("etree_initial");
  const std::vector<int> post = postorder_by_size(tree);
  timer.end_phase("postorder");
  analysis.perm = gather(ordering, post);
  analysis.inv_perm = inverse_permutation(analysis.perm);
  timer.end_phase("perm_compose");
  // The pattern already follows `ordering`, so just `post` is applied; the composed `perm` would
  // apply `ordering` twice.
  analysis.pattern = permute_pattern(analysis.pattern, post);
  timer.end_phase("permute2");
  analysis.etree = relabel_tree(tree, post);
  timer.end_phase("etree_relabel");
  analysis.col_counts = column_counts(analysis.pattern, analysis.etree);
  timer.end_phase("col_counts");
}

/// Moves the supernodes that could be merged next to their parents. Another postorder changes
/// neither the shape of the tree nor the counts, so both are only relabelled.
void renumber_for_merging(SymbolicAnalysis& analysis, int nemin) {
  const NodeMarks marks = renumber_marks(
      fundamental_supernodes(analysis.etree, analysis.col_counts), analysis.col_counts, nemin);
  if (std::find(marks.begin(), marks.end(), true) == marks.end()) return;
  // `post` names nodes by their numbers before the move, so it is computed before the tree is
  // replaced, and everything below must be moved by this same `post`.
  const std::vector<int> post = postorder_marked_last(analysis.etree, marks);
  analysis.perm = gather(analysis.perm, post);
  analysis.inv_perm = inverse_permutation(analysis.perm);
  analysis.pattern = permute_pattern(analysis.pattern, post);
  analysis.etree = relabel_tree(analysis.etree, post);
  analysis.col_counts = gather(analysis.col_counts, post);
}

void partition_columns(SymbolicAnalysis& analysis, const AnalysisOptions& options,
                       PhaseTimer& timer) {
  // The flag records the decision, not its effect: it stays true even if no supernode is marked
  // and no column moves.
  analysis.renumbered = options.renumber == Choice::Auto ? renumber_wanted(analysis.etree)
                                                         : options.renumber == Choice::On;
  if (analysis.renumbered) renumber_for_merging(analysis, options.nemin);
  timer.end_phase("renumber");
  // Summed as a double because the total can exceed an `int`. Counts of 3, 2 and 1 sum to 6, which
  // the slack of 1.2 raises to 7.2, stored as 7.
  const double nnz = std::accumulate(analysis.col_counts.begin(), analysis.col_counts.end(), 0.0);
  analysis.predicted_nnz = static_cast<std::int64_t>(SymbolicAnalysis::kNnzSlack * nnz);
  analysis.supernodes =
      find_supernodes(analysis.etree, analysis.col_counts, options.nemin, analysis.renumbered);
  timer.end_phase("find_supernodes");
  analysis.small_leaves = small_leaf_groups(analysis.supernodes, analysis.pattern, options);
  timer.end_phase("small_leaf_groups");
  analysis.contributions = peak_contrib(analysis.supernodes);
  timer.end_phase("peak_contrib");
}

Result<SymbolicAnalysis> analyse_with(const CscMatrix& matrix, const AnalysisOptions& options,
                                      OrderingMethod method) {
  PhaseTimer timer(options.profile.get());
  const Pattern full = matrix.symmetric_pattern();
  timer.end_phase("symmetric_pattern");

  // Resolved from the uncompressed size, so a later pairing of columns does not affect the choice.
  if (method == OrderingMethod::Auto) method = automatic_ordering(full.n(), full.nnz());
  SymbolicAnalysis analysis;
  analysis.preprocessed = options.preprocess == Choice::Auto
                              ? preprocessing_wanted(matrix.pattern())
                              : options.preprocess == Choice::On;
  timer.end_phase("pick_preprocess");

  if (analysis.preprocessed) analysis.matching = mc64_matching(matrix);
  const auto ordering = analysis.matching ? order_with_pairs(full, *analysis.matching, method)
                                          : dispatch_ordering(full, method);
  if (!ordering) return Unexpected{ordering.error()};
  analysis.ordering_used = ordering->method_used;
  timer.end_phase("ordering");

  postorder_columns(full, ordering->perm, analysis, timer);
  partition_columns(analysis, options, timer);
  timer.finish();
  return analysis;
}

/// The first candidate with the least fill, or the last error if all fail.
Result<SymbolicAnalysis> race(const CscMatrix& matrix, const AnalysisOptions& options) {
  using enum OrderingMethod;
  // Starting from an error lets any first result replace it, and a later failure replace an
  // earlier one. After a success, only a strictly smaller prediction wins: 120, a failure, 100 and
  // 100 keep the third candidate.
  Result<SymbolicAnalysis> best = invalid_input("AutoRace: no candidates available");
  for (OrderingMethod method : {Amd, MetisND, ScotchND, KahipND}) {
    auto candidate = analyse_with(matrix, options, method);
    if (!best || (candidate && candidate->predicted_nnz < best->predicted_nnz)) {
      best = std::move(candidate);
    }
  }
  return best;
}

}  // namespace

OrderingMethod automatic_ordering(int n, std::int64_t full_nnz) {
  // The average is computed only above `kHugeOrder`, so n is never zero in the division. At n =
  // 200,000, 800,000 entries average 4 and select `Amd`, while 1,000,000 average exactly 5 and
  // select `MetisND`.
  if (n == 0 || (n > kHugeOrder && static_cast<double>(full_nnz) / n < kThinEntriesPerColumn)) {
    return OrderingMethod::Amd;
  }
  return n <= kMaxMinimumFillOrder ? OrderingMethod::Amf : OrderingMethod::MetisND;
}

Result<SymbolicAnalysis> analyse(const CscMatrix& matrix, const AnalysisOptions& options,
                                 OrderingMethod method) {
  // This must precede `analyse_with`, which builds the symmetric pattern straight away with `int`
  // column starts.
  if (matrix.symmetric_nnz() > std::numeric_limits<int>::max()) {
    return invalid_input("matrix too large for i32-indexed orderings");
  }
  return method == OrderingMethod::AutoRace ? race(matrix, options)
                                            : analyse_with(matrix, options, method);
}

}  // namespace tivak
