#pragma once

#include <span>
#include <vector>

#include "linalg/vector.hpp"

/// Copies between vectors of either kind and plain arrays of exactly their dimension.
namespace velkin {

[[nodiscard]] std::vector<double> read_flat(const Vector& v);
void read_flat(const Vector& v, std::span<double> data);
void write_flat(Vector& v, std::span<const double> data);

}  // namespace velkin
