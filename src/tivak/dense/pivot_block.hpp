#pragma once

#include <optional>

#include "tivak/dense/settings.hpp"
#include "tivak/types.hpp"

namespace tivak {

/// A symmetric 2x2 block, as a candidate for a pivot.
struct PivotBlock {
  double a11;
  double a21;
  double a22;

  [[nodiscard]] double det() const { return a11 * a22 - a21 * a21; }
};

enum class BlockVerdict {
  Acceptable,
  /// Negligible or ill-conditioned: numerically, the block has no inverse.
  Singular,
  /// Some multiplier might exceed 1 / `pivtol`.
  TooMuchGrowth,
};

/// `c0` and `c1` are the largest magnitudes in the block's two columns, outside the block.
[[nodiscard]] BlockVerdict judge_block(const PivotBlock& block, double c0, double c1,
                                       const DensePivotSettings& settings);

/// The inertia of an acceptable block.
[[nodiscard]] Inertia block_inertia(const PivotBlock& block);

/// The block with its diagonal shifted so that the eigenvalue nearest to zero has the given
/// magnitude, or nothing if it is that large already.
[[nodiscard]] std::optional<PivotBlock> static_pivot_2x2(const PivotBlock& block, double magnitude);

}  // namespace tivak
