#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "tivak/sparse/pattern.hpp"
#include "tivak/symbolic/supernodes.hpp"

namespace tivak {

/// Where every matrix entry and every row of a contribution block goes in its front.
///
/// A front's rows are its own columns, the columns that its children delayed, and the rows below.
/// Only the middle part depends on the values. The plan leaves it out: its *local* indices count
/// the own columns and then the rows below.
///
/// Much of the work can lie in chains of large fronts that eliminate a few columns each and differ
/// in a few rows. To spare them copying the whole square at every link, a front may have a *host*:
/// a child whose contribution block it goes on working in. The host is padded for that with zero
/// rows, the ones that only its parent has. They change no pivot and are left out of the factor.
class FrontPlan {
 public:
  /// A stored entry of the matrix.
  struct Entry {
    int source;  ///< Its index in the values of the matrix.
    int row;     ///< Local.
  };

  static constexpr int kNoHost = -1;
  static constexpr int kNoEntry = -1;

  /// For a lower-triangle pattern whose row `perm[k]` is eliminated at position k. The factor
  /// is the same with and without hosts.
  FrontPlan(const Pattern& lower, std::span<const int> perm, SupernodeTree tree,
            bool with_hosts = true);

  /// The whole matrix as one front, in its own order. The order must be positive.
  [[nodiscard]] static FrontPlan single_front(const Pattern& lower);

  [[nodiscard]] const SupernodeTree& tree() const { return tree_; }
  [[nodiscard]] const std::vector<int>& perm() const { return perm_; }

  /// The entries on and below the diagonal of the permuted column at a position.
  [[nodiscard]] std::span<const Entry> entries(int position) const {
    return {entries_.data() + entry_start_[position], entries_.data() + entry_start_[position + 1]};
  }

  /// The index in the values of the matrix of the diagonal entry at a position, or `kNoEntry`.
  [[nodiscard]] int diagonal_source(int position) const { return diagonal_source_[position]; }

  /// The positions, ascending, of the rows of front s that come after its columns, with padding.
  [[nodiscard]] std::span<const int> rows_below(int s) const {
    return slice(rows_below_, row_start_, s);
  }

  /// The local index of each of those rows in the parent's front; ascending too.
  [[nodiscard]] std::span<const int> rows_in_parent(int s) const {
    return slice(rows_in_parent_, row_start_, s);
  }

  /// The indices in `rows_below(s)` that are not padding; empty if there is no padding.
  [[nodiscard]] std::span<const int> unpadded_rows(int s) const {
    return unpadded_.empty() ? std::span<const int>{} : slice(unpadded_, unpadded_start_, s);
  }

  /// The child whose last rows are exactly `rows_below(s)`, or `kNoHost`.
  [[nodiscard]] int host(int s) const { return host_.empty() ? kNoHost : host_[s]; }

  /// The order of front s when nothing is delayed.
  [[nodiscard]] int order(int s) const {
    return tree_[s].ncols + static_cast<int>(rows_below(s).size());
  }

 private:
  /// The rows of front s in a list of rows of all fronts, which may have more than 2³¹ entries.
  [[nodiscard]] static std::span<const int> slice(const std::vector<int>& rows,
                                                  const std::vector<std::size_t>& start, int s) {
    return {rows.data() + start[s], rows.data() + start[s + 1]};
  }

  void sort_entries(const Pattern& lower);
  void collect_rows_below(int s, std::vector<int>& listed_for);
  [[nodiscard]] int dominant_child(int s) const;
  void choose_hosts();
  void pad_hosts(std::span<const int> padding);
  void make_indices_local(int s, std::vector<int>& local);

  SupernodeTree tree_;
  std::vector<int> perm_;
  std::vector<int> entry_start_;
  std::vector<Entry> entries_;
  std::vector<int> diagonal_source_;
  std::vector<std::size_t> row_start_;
  std::vector<int> rows_below_;
  std::vector<int> rows_in_parent_;
  std::vector<int> host_;  ///< This and the next two are empty when no front has a host.
  std::vector<int> unpadded_;
  std::vector<std::size_t> unpadded_start_;
};

}  // namespace tivak
