#pragma once

#include "algorithm/iterates_vector.hpp"

namespace velkin {

class RunelCalculatedQuantities;

/// How far from a bound b a starting value is kept: `push`·max(|b|, 1), but between two bounds at
/// most the fraction `frac` of their distance.
struct BoundPush {
  double push;
  double frac;
};

/// Moves `values`, which are x or s as `primal` says, inside their bounds. A NaN that has a bound
/// is replaced.
void push_into_bounds(Vector& values, Part primal, const RunelCalculatedQuantities& cq,
                      BoundPush amount);

/// Pushes `start.x` inside its bounds, and sets `start.s` to d(x), pushed likewise.
void make_primal_start_interior(IteratesVectorMut& start, const RunelCalculatedQuantities& cq,
                                BoundPush for_x, BoundPush for_s);

/// The vector of max(lower, min(v_i, upper)). A dense vector without values counts as zeros.
[[nodiscard]] std::unique_ptr<Vector> clamp_vector(const Vector& v, double lower, double upper);

}  // namespace velkin
