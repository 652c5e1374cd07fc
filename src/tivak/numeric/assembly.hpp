#pragma once

#include <cstddef>
#include <span>

#include "tivak/dense/matrix.hpp"
#include "tivak/numeric/front_plan.hpp"

namespace tivak {

/// The Schur complement that a front hands to its parent. Its rows are the delayed columns and then
/// the front's `rows_below`. Both arrays are column-major and valid on and below the diagonal.
struct ContributionBlock {
  double* delayed = nullptr;  ///< The delayed columns, with all rows.
  double* below = nullptr;    ///< The square of the rows below.
  int n_delayed = 0;
  int n_below = 0;

  [[nodiscard]] std::size_t delayed_size() const {
    return static_cast<std::size_t>(n_delayed + n_below) * n_delayed;
  }
  [[nodiscard]] std::size_t below_size() const {
    return static_cast<std::size_t>(n_below) * n_below;
  }
};

/// A front in the making. Its fully summed columns are in scratch, from where the factor is copied;
/// the others are where the parent will read them.
struct Front {
  int supernode = 0;
  int n_own = 0;
  int n_delayed_in = 0;
  int n_below = 0;
  double* summed = nullptr;  ///< `nrow()` × `n_summed()`.
  double* below = nullptr;   ///< `n_below` × `n_below`.

  [[nodiscard]] int n_summed() const { return n_own + n_delayed_in; }
  [[nodiscard]] int nrow() const { return n_summed() + n_below; }
  [[nodiscard]] double* summed_column(int j) const { return summed + std::ptrdiff_t{j} * nrow(); }
  [[nodiscard]] DenseMatrix matrix() const {
    return {nrow(), summed, nrow(), n_summed(), below, n_below};
  }
};

/// What fronts are assembled from.
struct AssemblySources {
  const FrontPlan& plan;
  std::span<const double> values;             ///< Of the matrix, unscaled.
  std::span<const double> scale;              ///< By position.
  std::span<const ContributionBlock> blocks;  ///< By supernode.
};

/// Fills the lower triangle of a front: each entry is that of the scaled matrix, plus those of the
/// children in their order. With `parallel`, a large front is shared among the arena's threads.
void assemble_front(const Front& front, const AssemblySources& sources, bool parallel);

}  // namespace tivak
