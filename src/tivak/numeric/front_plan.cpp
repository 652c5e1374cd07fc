/*
 * Works out, from the permuted pattern and the supernode tree, the index lists that place entries
 * and contribution rows in their fronts. The constructor groups entries by column, gathers rows
 * with children before parents, chooses and pads hosts, and only then makes indices local, since
 * padding shifts them. Until that last step the row of an entry is a position in the permuted
 * matrix; the lists of rows below remain positions.
 */
#include "tivak/numeric/front_plan.hpp"

#include <algorithm>
#include <numeric>

#include "common/large_vector.hpp"
#include "tivak/numeric/factor.hpp"

namespace tivak {
namespace {

/// Smaller blocks are copied within the cache, which is cheaper than any padding.
constexpr int kMinHostedRows = 96;
static_assert(kMinHostedRows > 2 * SupernodeFactor::kMaxCompressedOrder,
              "compressed fronts have no padding");
/// The other children's blocks together have at most this share of the entries of the front's own.
constexpr double kMaxGuestShare = 0.25;
/// Padding costs arithmetic: at most this share of the rows, and less for a host with many columns.
constexpr double kMaxPaddingShare = 1.0 / 16;
constexpr double kMaxPaddingShareTimesColumns = 4.0;

}  // namespace

FrontPlan::FrontPlan(const Pattern& lower, std::span<const int> perm, SupernodeTree tree,
                     bool with_hosts)
    : tree_(std::move(tree)), perm_(perm.begin(), perm.end()) {
  sort_entries(lower);

  // Scratch for two passes: first the last front that listed each row, where -1 matches no front,
  // then each row's local index in the front at hand.
  std::vector<int> by_position(perm_.size(), -1);
  row_start_.reserve(tree_.size() + 1);
  row_start_.push_back(0);
  for (int s = 0; s < tree_.size(); ++s) collect_rows_below(s, by_position);
  if (with_hosts) choose_hosts();
  rows_in_parent_.resize(rows_below_.size());
  for (int s = 0; s < tree_.size(); ++s) make_indices_local(s, by_position);
}

FrontPlan FrontPlan::single_front(const Pattern& lower) {
  const int n = lower.n();
  std::vector<int> identity(n);
  std::iota(identity.begin(), identity.end(), 0);
  SupernodeTree tree{.nodes = {{.ncols = n, .nrow = n}}, .parent = {kNoParent}, .children = {}};
  tree.children = children(tree.parent);
  return {lower, identity, std::move(tree)};
}

/// Groups the entries by permuted column. Their rows are still positions afterwards.
void FrontPlan::sort_entries(const Pattern& lower) {
  const std::vector<int> position = inverse_permutation(perm_);
  velkin::LargeVector<int> row_of(lower.nnz());
  diagonal_source_.assign(lower.n(), kNoEntry);
  Buckets sources = sort_into_buckets(lower.n(), [&](auto put) {
    for (int j = 0; j < lower.n(); ++j) {
      for (int k = lower.col_ptr[j]; k < lower.col_ptr[j + 1]; ++k) {
        // The smaller position becomes the column, so an entry stays in the lower triangle
        // whatever the permutation does. If column j moves to position 7 and the row to 3, the
        // entry goes to column 3, row 7.
        const auto [col, row] = std::minmax(position[j], position[lower.row_idx[k]]);
        row_of[k] = row;
        if (lower.row_idx[k] == j) diagonal_source_[col] = k;
        put(col, k);
      }
    }
  });
  entry_start_ = std::move(sources.start);
  velkin::reserve_large(entries_, sources.items.size());
  for (int k : sources.items) entries_.push_back({.source = k, .row = row_of[k]});
}

void FrontPlan::collect_rows_below(int s, std::vector<int>& listed_for) {
  const Supernode& node = tree_[s];
  // Skips the front's own columns and rows already listed. Marking with s, which differs for each
  // front, saves clearing the marks in between.
  const auto add = [&](int row) {
    if (row < node.end_col() || listed_for[row] == s) return;
    listed_for[row] = s;
    rows_below_.push_back(row);
  };
  for (int k = entry_start_[node.first_col]; k < entry_start_[node.end_col()]; ++k) {
    add(entries_[k].row);
  }
  for (int child : tree_.children[s]) {
    for (std::size_t k = row_start_[child]; k < row_start_[child + 1]; ++k) add(rows_below_[k]);
  }
  // Only the tail that belongs to s is sorted. The binary search, the set union and the ascending
  // local indices all rely on this order.
  std::sort(rows_below_.begin() + static_cast<std::ptrdiff_t>(row_start_[s]), rows_below_.end());
  row_start_.push_back(rows_below_.size());
}

/// The child that brings nearly all of a large front's block, or `kNoHost`.
int FrontPlan::dominant_child(int s) const {
  const auto entries = [this](int node) {
    const auto rows = static_cast<double>(rows_below(node).size());
    return rows * rows;
  };
  const auto children = tree_.children[s];
  if (std::ssize(rows_below(s)) < kMinHostedRows || children.empty()) return kNoHost;
  const int largest = *std::max_element(children.begin(), children.end(),
                                        [&](int a, int b) { return entries(a) < entries(b); });
  // With 100 rows below s, its block counts 10000 entries, so the other children may bring 2500
  // together, such as one child with 50 rows.
  double others = 0.0;
  for (int child : children) others += child != largest ? entries(child) : 0.0;
  return others <= kMaxGuestShare * entries(s) ? largest : kNoHost;
}

/// From the top down, since a host also takes over the padding of its parent.
void FrontPlan::choose_hosts() {
  std::vector<int> padding;
  for (int s = tree_.size() - 1; s >= 0; --s) {
    const int child = dominant_child(s);
    if (child == kNoHost) continue;
    const auto rows = rows_below(child);
    const auto shared = rows.end() - std::lower_bound(rows.begin(), rows.end(), tree_[s].end_col());
    // The child's rows past the columns of s are all among the rows below s, so the difference in
    // counts is what the child lacks. Padding that s itself receives is lacking too: with 100 rows
    // below s, 97 of them shared, and 2 padded into s, 5 are missing.
    const int missing =
        static_cast<int>(std::ssize(rows_below(s)) - shared) + (padding.empty() ? 0 : padding[s]);
    // The second bound takes over beyond 64 columns: a host with 128 columns and 1000 rows accepts
    // at most 31 missing rows.
    const double share =
        std::min(kMaxPaddingShare, kMaxPaddingShareTimesColumns / tree_[child].ncols);
    if (missing > share * static_cast<double>(rows.size())) continue;
    host_.resize(tree_.size(), kNoHost);
    padding.resize(tree_.size(), 0);
    host_[s] = child;
    padding[child] = missing;
  }
  if (!host_.empty()) pad_hosts(padding);
}

void FrontPlan::pad_hosts(std::span<const int> padding) {
  std::vector<std::size_t> start(row_start_.size(), 0);
  for (int s = 0; s < tree_.size(); ++s)
    start[s + 1] = start[s] + rows_below(s).size() + padding[s];
  std::vector<int> padded(start.back());
  const auto padded_rows = [&](int s) {
    return std::span(padded.data() + start[s], padded.data() + start[s + 1]);
  };
  // Parents come first, because a host copies its parent's list after that was padded itself. Each
  // union must fill its slot exactly, which holds because `padding` counted the same missing rows.
  for (int s = tree_.size() - 1; s >= 0; --s) {
    const auto own = rows_below(s);
    const auto inherited = padding[s] > 0 ? padded_rows(tree_.parent[s]) : std::span<int>{};
    std::set_union(own.begin(), own.end(), inherited.begin(), inherited.end(),
                   padded_rows(s).begin());
  }
  unpadded_start_.assign(start.size(), 0);
  for (int s = 0; s < tree_.size(); ++s) {
    if (padding[s] > 0) {
      // Both lists ascend, so one forward scan finds every row: own rows 5 and 9 within padded
      // rows 5, 7 and 9 give the indices 0 and 2.
      int index = 0;
      for (int row : rows_below(s)) {
        while (padded_rows(s)[index] != row) ++index;
        unpadded_.push_back(index);
      }
    }
    unpadded_start_[s + 1] = unpadded_.size();
  }
  row_start_ = std::move(start);
  rows_below_ = std::move(padded);
}

// Numbers the own columns and then the rows below: columns 10 to 12 with rows 15 and 20 get 0 to
// 2, 3 and 4. Entries are rewritten in place, so this must run just once for each front.
void FrontPlan::make_indices_local(int s, std::vector<int>& local) {
  const Supernode& node = tree_[s];
  int next = 0;
  for (int j = node.first_col; j < node.end_col(); ++j) local[j] = next++;
  for (int row : rows_below(s)) local[row] = next++;

  for (int k = entry_start_[node.first_col]; k < entry_start_[node.end_col()]; ++k) {
    entries_[k].row = local[entries_[k].row];
  }
  for (int child : tree_.children[s]) {
    for (std::size_t k = row_start_[child]; k < row_start_[child + 1]; ++k) {
      rows_in_parent_[k] = local[rows_below_[k]];
    }
  }
}

}  // namespace tivak
