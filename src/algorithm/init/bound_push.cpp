/*
 * Moves starting values strictly inside their bounds where the gap allows it. Bounds are stored
 * compactly, so they are first spread to the shape of the iterate and then applied entry by entry.
 * For a whole primal start, x is pushed first because s is computed from it.
 */
#include "algorithm/init/bound_push.hpp"

#include <algorithm>
#include <cmath>

#include "algorithm/calculated_quantities.hpp"
#include "common/numeric.hpp"
#include "linalg/fused.hpp"
#include "linalg/matrix.hpp"
#include "nlp/runel_nlp.hpp"

namespace velkin {
namespace {

/// The family's bounds in the shape of `like`, infinite where there is none.
std::unique_ptr<Vector> scatter_bounds(const BoundFamily& family,
                                       const RunelCalculatedQuantities& cq, const Vector& like) {
  const auto ones = cq.bounds(family).make_new();
  ones->set(1.0);
  const auto present = like.make_new();
  // A spread bound of 0 looks like a missing one, so spreading ones as well marks the entries that
  // have a bound.
  cq.expansion(family).mult_vector(1.0, *ones, 0.0, *present);

  auto table = like.make_new();
  cq.expansion(family).mult_vector(1.0, cq.bounds(family), 0.0, *table);
  const double absent = -family.sign * kInfinity;
  for_each_entry([absent](double& bound, double count) { bound = count == 0.0 ? absent : bound; },
                 update(*table), *present);
  return table;
}

}  // namespace

void push_into_bounds(Vector& values, Part primal, const RunelCalculatedQuantities& cq,
                      BoundPush amount) {
  const auto [lower_family, upper_family] = bound_families_of(primal);
  if (cq.bounds(lower_family).dim() + cq.bounds(upper_family).dim() == 0) return;

  const auto push_inside = [amount](double& value, double lower, double upper) {
    // With push and frac both 0.01, bounds [0, 10] give min(0.01, 0.1) = 0.01, and [0, 0.1] give
    // 0.001. A frac of at most 0.5 keeps the two pushes from crossing; equal bounds give distance
    // 0.
    const auto distance = [&](double bound) {
      return std::fmin(amount.push * std::max(std::abs(bound), 1.0), amount.frac * (upper - lower));
    };
    if (lower > -kInfinity) value = std::fmax(value, lower + distance(lower));
    if (upper < kInfinity) value = std::fmin(value, upper - distance(upper));
  };
  for_each_entry(push_inside, update(values), *scatter_bounds(lower_family, cq, values),
                 *scatter_bounds(upper_family, cq, values));
}

void make_primal_start_interior(IteratesVectorMut& start, const RunelCalculatedQuantities& cq,
                                BoundPush for_x, BoundPush for_s) {
  push_into_bounds(*start.x, Part::X, cq, for_x);
  // Evaluated at the pushed x, so s matches d(x) except where its own push moves it.
  cq.nlp().eval_d(*start.x, *start.s);
  push_into_bounds(*start.s, Part::S, cq, for_s);
}

std::unique_ptr<Vector> clamp_vector(const Vector& v, double lower, double upper) {
  auto clamped = v.make_new();
  const auto* dense = v.as<DenseVector>();
  if (dense != nullptr && !dense->initialized()) {
    clamped->set(0.0);
  } else {
    clamped->copy(v);
  }
  // A NaN entry becomes `upper`, since fmin drops the NaN.
  for_each_entry([=](double& value) { value = std::fmax(lower, std::fmin(value, upper)); },
                 update(*clamped));
  return clamped;
}

}  // namespace velkin
