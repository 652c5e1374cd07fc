#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "tivak/dense/matrix.hpp"
#include "tivak/numeric/front_plan.hpp"
#include "tivak/numeric/storage.hpp"

namespace tivak {

/// The lower triangle of a column-major square, in the bottom right corner of a pooled array.
struct Square {
  double* array = nullptr;
  int stride = 0;
  int order = 0;

  [[nodiscard]] std::size_t array_size() const { return static_cast<std::size_t>(stride) * stride; }
  [[nodiscard]] double* column(int j) const {
    const std::ptrdiff_t margin = stride - order;
    return array + (margin + j) * stride + margin;
  }
};

/// The Schur complement that a front hands to its parent. Its rows are the delayed columns and then
/// the front's `rows_below`.
struct ContributionBlock {
  Square below;
  double* delayed = nullptr;  ///< The delayed columns with all rows, valid from the diagonal down.
  int n_delayed = 0;

  [[nodiscard]] int order() const { return n_delayed + below.order; }
  [[nodiscard]] std::size_t delayed_size() const {
    return static_cast<std::size_t>(order()) * n_delayed;
  }
};

/// A front in the making. Its fully summed columns are in scratch, from where the factor is copied;
/// the others are where the parent will read them.
struct Front {
  int supernode = 0;
  int n_own = 0;
  int n_delayed_in = 0;
  double* summed = nullptr;  ///< `nrow()` × `n_summed()`.
  Square below = {};

  [[nodiscard]] int n_summed() const { return n_own + n_delayed_in; }
  [[nodiscard]] int nrow() const { return n_summed() + below.order; }
  [[nodiscard]] double* summed_column(int j) const { return summed + std::ptrdiff_t{j} * nrow(); }
  [[nodiscard]] DenseMatrix matrix() const {
    return {nrow(), summed, nrow(), n_summed(), below.column(0), below.stride};
  }
};

/// What fronts are assembled from.
struct AssemblySources {
  const FrontPlan& plan;
  std::span<const double> values;             ///< Of the matrix, unscaled.
  std::span<const double> scale;              ///< By position.
  std::span<const ContributionBlock> blocks;  ///< By supernode.
  /// By position, the largest magnitude in its line of the scaled matrix; empty where not needed.
  std::span<const double> line_scale = {};
};

/// For each position, the largest magnitude in its row and column of the scaled matrix: what any
/// entry of that line is summed from, at the least.
void find_line_scales(const FrontPlan& plan, std::span<const double> values,
                      std::span<const double> scale, std::vector<double>& line_scale);

/// Fills the lower triangle of a front: each entry is that of the scaled matrix, plus those of the
/// children in their order. With `parallel`, a large front is shared among the arena's threads.
/// If the front has a host, `front.below` is the corner of the host's block.
void assemble_front(const Front& front, const AssemblySources& sources, bool parallel,
                    Scratch<double>& scratch);

}  // namespace tivak
