#pragma once

#include <cstddef>

namespace tivak {

/// A tall matrix stored in groups of `kGroup` rows, and within a group column after column, so that
/// a kernel reads consecutive cache lines. Groups are counted from the last row: only the first is
/// ragged.
struct PackedLayout {
  static constexpr int kGroup = 8;

  std::ptrdiff_t group_stride;
  /// The rows that the first group lacks.
  int padding;

  /// Where the row's first entry is. Each further one is `kGroup` places on.
  [[nodiscard]] std::ptrdiff_t offset(int row) const {
    const unsigned position = row + padding;
    return position / kGroup * group_stride + position % kGroup;
  }

  /// The first row of the run of `length` rows, a power of two, that holds this row. It may be
  /// negative.
  [[nodiscard]] int round_down(int row, int length) const {
    return row - ((row + padding) & (length - 1));
  }
};

/// Eliminated columns whose update of the rest of the front is still owed. Each is one *term*:
/// entry (i, j) is to lose w(j)·l(i) for every term in turn, where l is the column of L and w that
/// of L·D. The two products of a 2x2 pivot are added before they are subtracted.
struct PivotQueue {
  static constexpr int kCapacity = 73;

  double* l;
  double* w;
  PackedLayout layout;
  int size = 0;
  bool has_pairs = false;
  /// True for the first term of a 2x2 pivot.
  bool opens_pair[kCapacity];
};

}  // namespace tivak
