#include "tivak/numeric/front_plan.hpp"

#include <algorithm>
#include <numeric>

namespace tivak {

FrontPlan::FrontPlan(const Pattern& lower, std::span<const int> perm, SupernodeTree tree)
    : tree_(std::move(tree)), perm_(perm.begin(), perm.end()) {
  sort_entries(lower);

  std::vector<int> by_position(perm_.size(), -1);
  row_start_.reserve(tree_.size() + 1);
  row_start_.push_back(0);
  for (int s = 0; s < tree_.size(); ++s) collect_rows_below(s, by_position);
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
  std::vector<int> row_of(lower.nnz());
  Buckets sources = sort_into_buckets(lower.n(), [&](auto put) {
    for (int j = 0; j < lower.n(); ++j) {
      for (int k = lower.col_ptr[j]; k < lower.col_ptr[j + 1]; ++k) {
        const auto [col, row] = std::minmax(position[j], position[lower.row_idx[k]]);
        row_of[k] = row;
        put(col, k);
      }
    }
  });
  entry_start_ = std::move(sources.start);
  entries_.reserve(sources.items.size());
  for (int k : sources.items) entries_.push_back({.source = k, .row = row_of[k]});
}

void FrontPlan::collect_rows_below(int s, std::vector<int>& listed_for) {
  const Supernode& node = tree_[s];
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
  std::sort(rows_below_.begin() + static_cast<std::ptrdiff_t>(row_start_[s]), rows_below_.end());
  row_start_.push_back(rows_below_.size());
}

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
