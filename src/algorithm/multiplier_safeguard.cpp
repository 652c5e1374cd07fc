/*
 * Pulls bound multipliers back into a band around mu / slack. correct_bound_multipliers runs
 * clamp_against_slack on each bound family of a copy of the current iterate, and the copy then
 * becomes data.curr.
 */
#include "algorithm/multiplier_safeguard.hpp"

#include <algorithm>
#include <limits>

#include "algorithm/runel_data.hpp"
#include "linalg/fused.hpp"

namespace velkin {
namespace {

constexpr double kKappaSigma = 1e10;
constexpr double kSmallestSlack = std::numeric_limits<double>::min();

}  // namespace

VectorPtr clamp_against_slack(const VectorPtr& z, const Vector& slack, double mu, double kappa) {
  if (!(mu >= 0.0)) return z;
  // std::max keeps its first argument against a NaN. For a NaN multiplier that is intended: it
  // must reach the test for invalid numbers.
  const auto clamped = [mu, kappa](double multiplier, double distance) {
    const double s = std::max(kSmallestSlack, distance);
    // With mu = 1e-8, kappa = 1e10 and a slack of 0.01 the band is [1e-16, 1e4].
    return std::min(std::max(multiplier, mu / (kappa * s)), mu * kappa / s);
  };

  bool moves = false;
  // A first pass that only reads avoids allocating when all entries stay. A NaN differs from
  // itself, so it counts as moved and is copied on as NaN.
  for_each_entry([&](double zi, double si) { moves |= clamped(zi, si) != zi; }, *z, slack);
  if (!moves) return z;

  std::unique_ptr<Vector> result = z->make_new();
  for_each_entry([&](double& out, double zi, double si) { out = clamped(zi, si); },
                 overwrite(*result), *z, slack);
  return result;
}

void correct_bound_multipliers(RunelData& data, RunelCalculatedQuantities& cq) {
  IteratesVector corrected = cq.curr();
  for (const BoundFamily& family : kBoundFamilies) {
    VectorPtr& z = corrected[family.multiplier];
    z = clamp_against_slack(z, *cq.curr_slack(family), data.mu, kKappaSigma);
  }
  // Stored after the loop, so that the slacks of all families are read while the same iterate is
  // current.
  data.curr = std::move(corrected);
}

}  // namespace velkin
