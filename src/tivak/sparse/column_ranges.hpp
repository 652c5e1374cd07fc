#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "tivak/sharing.hpp"
#include "tivak/sparse/pattern.hpp"

namespace tivak {

/// Consecutive columns of a lower triangle, cut into ranges of about as many entries each, so that
/// threads can share a pass over the matrix that gathers something for every row.
///
/// A row gathers from the entries of its own column and from those in its row, and so from columns
/// of earlier ranges. Those entries *cross* into its range. Each range finds the entries that cross
/// into it in a list, the earlier ranges' first and each in the order of its columns; it takes
/// them and then goes on with its own columns. So every row sees its entries in the order of their
/// columns, as it would in one pass over the whole matrix, and sums come out the same for any
/// number of ranges. The lists depend on the pattern only. A maximum, which does not depend on the
/// order of its terms, can do without them.
class ColumnRanges {
 public:
  /// An entry that crosses into a later range: its index in the pattern, and its column.
  struct Crossing {
    int entry;
    int column;
  };

  /// Small matrices get one range: a share of them would not pay for starting threads.
  ColumnRanges(const Pattern& lower, const Sharing& sharing);

  [[nodiscard]] int size() const { return static_cast<int>(starts_.size()) - 1; }
  [[nodiscard]] int begin(int range) const { return starts_[range]; }
  [[nodiscard]] int end(int range) const { return starts_[range + 1]; }

  /// The first entry of column j, in the range, whose row lies beyond the range. Rows ascend.
  [[nodiscard]] int first_crossing(int j, int range) const {
    int k = pattern_.col_ptr[j + 1];
    while (k > pattern_.col_ptr[j] && pattern_.row_idx[k - 1] >= end(range)) --k;
    return k;
  }

  /// Runs `job(range)` for every range, perhaps at the same time.
  void for_each(const std::function<void(int)>& job) const { sharing_(size(), job); }

  /// Finds the crossings of every range. Only before any job that reads them.
  void list_crossings();

  /// The entries of earlier ranges that lie in the rows of this one, in the order described above.
  /// None before `list_crossings`.
  [[nodiscard]] std::span<const Crossing> crossings(int range) const {
    if (crossing_starts_.empty()) return {};
    return {crossings_.data() + crossing_starts_[range],
            crossings_.data() + crossing_starts_[range + 1]};
  }

 private:
  [[nodiscard]] int range_of(int row) const;

  const Pattern& pattern_;
  const Sharing& sharing_;
  std::vector<int> starts_;
  /// Those into range r are `crossings_[crossing_starts_[r]]` up to that of r + 1. Empty until
  /// `list_crossings`.
  std::vector<Crossing> crossings_;
  std::vector<std::size_t> crossing_starts_;
};

}  // namespace tivak
