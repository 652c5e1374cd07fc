#pragma once

#include <cstddef>

namespace tivak {

/// Eliminated columns whose update of the rest of the front is still owed. Each is one *term*:
/// entry (i, j) is to lose w(j)·l(i) for every term in turn, where l is the column of L and w that
/// of L·D. The two products of a 2x2 pivot are added before they are subtracted.
///
/// Both matrices are packed in groups of `kGroup` rows, term after term, so that a kernel reads
/// consecutive cache lines. Groups are counted from the last row, and only the first is ragged.
struct PivotQueue {
  static constexpr int kGroup = 8;
  static constexpr int kCapacity = 75;

  double* l;
  double* w;
  std::ptrdiff_t group_stride;
  /// The rows that the first group lacks.
  int padding;
  int size = 0;
  bool has_pairs = false;
  /// True for the first term of a 2x2 pivot.
  bool opens_pair[kCapacity];

  /// Where `l` and `w` keep this row of the given term.
  [[nodiscard]] std::ptrdiff_t offset(int row, int term) const {
    const unsigned position = row + padding;
    return position / kGroup * group_stride + term * kGroup + position % kGroup;
  }

  /// The first row of the run of `length` rows, a power of two, that holds this row. It may be
  /// negative.
  [[nodiscard]] int round_down(int row, int length) const {
    return row - ((row + padding) & (length - 1));
  }
};

}  // namespace tivak
