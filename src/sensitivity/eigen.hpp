#pragma once

#include <span>
#include <vector>

namespace velkin {

struct EigenDecomposition {
  std::vector<double> values;   ///< Ascending, with any NaN last.
  std::vector<double> vectors;  ///< Column-major; column h belongs to value h.
};

/// Decomposes the symmetric part of the n × n matrix `a` by cyclic Jacobi rotations.
[[nodiscard]] EigenDecomposition jacobi_eigen(std::span<const double> a, std::size_t n);

}  // namespace velkin
