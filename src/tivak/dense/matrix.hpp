#pragma once

#include <cstddef>

namespace tivak {

/// A symmetric front in storage that the caller owns: the lower triangle, column by column.
/// Nothing above the diagonal is ever read or written, so it need not be initialised.
class DenseMatrix {
 public:
  /// A front of order n in one array: entry (i, j) is `values[j * stride + i]`.
  DenseMatrix(int n, double* values, int stride) : DenseMatrix(n, values, stride, n, nullptr, 0) {}

  /// A front in two arrays, so that the factor and the contribution block can each be assembled
  /// where they will stay. For j < split, entry (i, j) is `head[j * head_stride + i]`; the others
  /// are `tail[(j - split) * tail_stride + (i - split)]`.
  DenseMatrix(int n, double* head, int head_stride, int split, double* tail, int tail_stride)
      : head_(head),
        tail_(tail),
        n_(n),
        split_(split),
        head_stride_(head_stride),
        tail_stride_(tail_stride) {}

  [[nodiscard]] int n() const { return n_; }

  /// The address of entry (j, j), which the rest of column j follows.
  [[nodiscard]] double* diagonal(int j) const {
    return j < split_ ? head_ + j * (std::ptrdiff_t{head_stride_} + 1)
                      : tail_ + (j - split_) * (std::ptrdiff_t{tail_stride_} + 1);
  }

  /// Entry (i, j), for i ≥ j.
  [[nodiscard]] double& operator()(int i, int j) const { return diagonal(j)[i - j]; }

 private:
  double* head_;
  double* tail_;
  int n_;
  int split_;
  int head_stride_;
  int tail_stride_;
};

}  // namespace tivak
