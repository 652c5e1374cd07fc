#include "tivak/sparse/column_ranges.hpp"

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
  lists_.resize(static_cast<std::size_t>(size()) * size());
}

}  // namespace tivak
