#include "tivak/sparse/column_ranges.hpp"

#include <algorithm>
#include <cstdint>

namespace tivak {

ColumnRanges::ColumnRanges(const Pattern& lower, const Sharing& sharing)
    : pattern_(lower), sharing_(sharing) {
  const std::int64_t nnz = lower.nnz();
  const int count = sharing.parts_for(lower.row_idx.size());
  starts_.push_back(0);
  for (int range = 1; range < count; ++range) {
    const std::int64_t entries = nnz * range / count;
    const auto column = std::upper_bound(lower.col_ptr.begin(), lower.col_ptr.end(), entries);
    starts_.push_back(
        std::max(starts_.back(), static_cast<int>(column - lower.col_ptr.begin()) - 1));
  }
  starts_.push_back(lower.n());
}

int ColumnRanges::range_of(int row) const {
  const auto later = std::upper_bound(starts_.begin() + 1, starts_.end(), row);
  return static_cast<int>(later - starts_.begin()) - 1;
}

/// Counts first, so that the lists are made at their size, in one array: lists that grow in many
/// threads would leave garbage in the allocator of each.
void ColumnRanges::list_crossings() {
  const auto count = static_cast<std::size_t>(size());
  // `place[from * count + to]`: first how many cross from one range into another, then where the
  // next of them goes.
  std::vector<std::size_t> place(count * count, 0);
  const auto for_each_crossing = [this](int from, const auto& visit) {
    for (int j = begin(from); j < end(from); ++j) {
      for (int k = first_crossing(j, from); k < pattern_.col_ptr[j + 1]; ++k) visit(j, k);
    }
  };
  for_each([&](int from) {
    for_each_crossing(
        from, [&](int /*j*/, int k) { ++place[from * count + range_of(pattern_.row_idx[k])]; });
  });
  crossing_starts_.assign(count + 1, 0);
  std::size_t total = 0;
  for (std::size_t to = 0; to < count; ++to) {
    crossing_starts_[to] = total;
    for (std::size_t from = 0; from < to; ++from) {
      const std::size_t crossing = place[from * count + to];
      place[from * count + to] = total;
      total += crossing;
    }
  }
  crossing_starts_[count] = total;
  crossings_.resize(total);
  for_each([&](int from) {
    for_each_crossing(from, [&](int j, int k) {
      crossings_[place[from * count + range_of(pattern_.row_idx[k])]++] = {k, j};
    });
  });
}

}  // namespace tivak
