#pragma once

#include <utility>

#include "tivak/dense/matrix.hpp"
#include "tivak/dense/pivot_block.hpp"
#include "tivak/dense/pivot_queue.hpp"
#include "tivak/dense/workspace.hpp"

namespace tivak {

/// The indices begin … end − 1.
struct IndexRange {
  int begin;
  int end;
};

/// The vector loops of the dense factorisation, built for one instruction set.
struct Kernels {
  /// The largest magnitude among `count` values: 0 for none, NaN if one is NaN.
  double (*max_magnitude)(const double* values, int count);

  /// Multiplies column k below its diagonal by `scale`, and writes the result l and d·l into the
  /// queue's next term. Returns the largest multiplier.
  double (*pack_single)(const DenseMatrix& front, const PivotQueue& queue, int k, double scale,
                        double d);

  /// Likewise for the columns k and k + 1, which are multiplied by the inverse of the block.
  double (*pack_pair)(const DenseMatrix& front, const PivotQueue& queue, int k,
                      const PivotBlock& block);

  /// Applies the terms from `first_term` on to the lower triangle's part of a rectangle. The rows
  /// end with a group, and begin either with the first column or with a group below the last.
  void (*update_block)(const DenseMatrix& front, const PivotQueue& queue, IndexRange rows,
                       IndexRange columns, int first_term);

  /// Likewise to a copy of one row, with its entry for column j at `values[j]`. The copy has room
  /// for whole groups.
  void (*update_row)(double* values, const PivotQueue& queue, int row, IndexRange columns,
                     int first_term);
};

[[nodiscard]] const Kernels& portable_kernels(bool fused);
#if defined(__x86_64__)
[[nodiscard]] const Kernels& avx2_kernels(bool fused);
[[nodiscard]] const Kernels& avx512_kernels(bool fused);
#endif

[[nodiscard]] inline const Kernels& kernels_for([[maybe_unused]] InstructionSet set, bool fused) {
#if defined(__x86_64__)
  if (set == InstructionSet::Avx512) return avx512_kernels(fused);
  if (set == InstructionSet::Avx2) return avx2_kernels(fused);
#endif
  return portable_kernels(fused);
}

}  // namespace tivak
