#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "tivak/sharing.hpp"
#include "tivak/sparse/pattern.hpp"

namespace tivak {

/// Consecutive columns of a lower triangle, cut into ranges of about as many entries each, so that
/// threads can share a pass over the matrix that gathers something for every row.
///
/// A row gathers from the entries of its own column and from those in its row, and so from columns
/// of earlier ranges. Those entries are *handed down*: the range of their column works out what
/// they give and leaves it in a list for the range of their row, before any range gathers. A range
/// then takes its lists, the earlier ranges' first and each in the order of its columns, and goes
/// on with its own columns. So every row sees its entries in the order of their columns, as it
/// would in one pass over the whole matrix, and sums come out the same for any number of ranges.
class ColumnRanges {
 public:
  /// What an entry below its range gives to its row.
  struct Handed {
    int row;
    double value;
  };

  /// Small matrices get one range: a share of them would not pay for starting threads.
  ColumnRanges(const Pattern& lower, const Sharing& sharing);

  [[nodiscard]] int size() const { return static_cast<int>(starts_.size()) - 1; }
  [[nodiscard]] int begin(int range) const { return starts_[range]; }
  [[nodiscard]] int end(int range) const { return starts_[range + 1]; }

  /// The first entry of column j, in the range, whose row lies beyond the range. Rows ascend.
  [[nodiscard]] int first_handed(int j, int range) const {
    int k = pattern_.col_ptr[j + 1];
    while (k > pattern_.col_ptr[j] && pattern_.row_idx[k - 1] >= end(range)) --k;
    return k;
  }

  /// Runs `job(range)` for every range, perhaps at the same time.
  void for_each(const std::function<void(int)>& job) const { sharing_(size(), job); }

  /// Only while the range's own job runs: other ranges hand down at the same time.
  void hand_down(int range, int row, double value) {
    const auto later = std::upper_bound(starts_.begin() + range + 1, starts_.end(), row);
    const int owner = static_cast<int>(later - starts_.begin()) - 1;
    lists_[static_cast<std::size_t>(range) * size() + owner].push_back({row, value});
  }

  /// Calls `take(handed)` for what the earlier ranges handed down to this one, in their order. Only
  /// once no range hands down any more.
  template <class Take>
  void take_handed(int range, Take take) const {
    for (int from = 0; from < range; ++from) {
      for (const Handed& handed : lists_[static_cast<std::size_t>(from) * size() + range]) {
        take(handed);
      }
    }
  }

  /// Forgets what was handed down, for the next pass.
  void clear() {
    for (std::vector<Handed>& list : lists_) list.clear();
  }

 private:
  const Pattern& pattern_;
  const Sharing& sharing_;
  std::vector<int> starts_;
  std::vector<std::vector<Handed>> lists_;  ///< From one range to another.
};

}  // namespace tivak
