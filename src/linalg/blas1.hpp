#pragma once

#include <span>

/// Reductions over contiguous entries. Sums run from left to right, so that a result does not
/// depend on the processor.
namespace velkin::blas1 {

/// The Euclidean norm, scaled so that no square overflows or underflows.
[[nodiscard]] double nrm2(std::span<const double> x);
[[nodiscard]] double asum(std::span<const double> x);
/// The largest absolute value: NaN when any entry is NaN, 0 when there is none.
[[nodiscard]] double amax(std::span<const double> x);

}  // namespace velkin::blas1
