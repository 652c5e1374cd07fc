#pragma once

#include <span>

/// Operations on contiguous entries. Sums run from left to right, so that a result does not
/// depend on the processor.
namespace velkin::blas1 {

/// The Euclidean norm, scaled so that no square overflows or underflows.
[[nodiscard]] double nrm2(std::span<const double> x);
[[nodiscard]] double asum(std::span<const double> x);
/// The largest absolute value: NaN when any entry is NaN, 0 when there is none.
[[nodiscard]] double amax(std::span<const double> x);
/// xᵀy. The lengths must agree.
[[nodiscard]] double dot(std::span<const double> x, std::span<const double> y);
/// y ← y + alpha·x. The lengths must agree.
void axpy(double alpha, std::span<const double> x, std::span<double> y);

}  // namespace velkin::blas1
