#include "tivak/dense/pivot_block.hpp"

#include <algorithm>
#include <cmath>

namespace tivak {
namespace {

constexpr double kNegligible = 1e-20;

/// True when the two products of the determinant, scaled by the largest entry, mostly cancel.
bool is_ill_conditioned(const PivotBlock& block, double largest) {
  const double p = block.a22 * (block.a11 / largest);
  const double q = block.a21 * (block.a21 / largest);
  return std::abs(p - q) < std::max({std::abs(p) / 2, kNegligible, std::abs(q) / 2});
}

}  // namespace

BlockVerdict judge_block(const PivotBlock& block, double c0, double c1,
                         const DensePivotSettings& settings) {
  const double a11 = std::abs(block.a11);
  const double a21 = std::abs(block.a21);
  const double a22 = std::abs(block.a22);
  const double largest = std::max({a11, a21, a22});
  const double det = std::abs(block.det());
  if (largest < kNegligible || det <= settings.det_zero_tol || is_ill_conditioned(block, largest)) {
    return BlockVerdict::Singular;
  }
  // The smaller eigenvalue is det / |λ| for the larger one, which is at least `largest`. Where the
  // front raises its zero pivots to `rounding_shift`, one within that of zero is a zero pivot.
  if (det <= settings.rounding_shift * largest) return BlockVerdict::Singular;
  const double u = settings.pivtol;
  const bool grows = u * (a21 * c1 + a22 * c0) > det || u * (a11 * c1 + a21 * c0) > det;
  return grows ? BlockVerdict::TooMuchGrowth : BlockVerdict::Acceptable;
}

Inertia block_inertia(const PivotBlock& block) {
  // At most one bit of an acceptable block's determinant cancels, so its sign is certain without
  // compensated arithmetic, and it is not zero.
  if (block.det() < 0) return {.positive = 1, .negative = 1};
  return block.a11 + block.a22 > 0 ? Inertia{.positive = 2} : Inertia{.negative = 2};
}

std::optional<PivotBlock> static_pivot_2x2(const PivotBlock& block, double magnitude) {
  if (!(magnitude > 0)) return std::nullopt;
  const double trace = block.a11 + block.a22;
  const double twice_offdiag = 2 * block.a21;
  const double difference = block.a11 - block.a22;
  const double gap = std::sqrt(twice_offdiag * twice_offdiag + difference * difference);
  double smaller = (trace + gap) / 2;
  double larger = (trace - gap) / 2;
  if (std::abs(larger) < std::abs(smaller)) std::swap(smaller, larger);
  if (!(std::abs(smaller) < magnitude)) return std::nullopt;

  const bool negative = smaller != 0 ? smaller < 0 : larger < 0;
  const double shift = (negative ? -magnitude : magnitude) - smaller;
  return PivotBlock{block.a11 + shift, block.a21, block.a22 + shift};
}

}  // namespace tivak
