/*
 * Takes the bounds of x family by family, finds the variable of each through the expansion matrix,
 * and shortens the step where it goes too far.
 */
#include "sensitivity/boundcheck.hpp"

#include <vector>

#include "algorithm/calculated_quantities.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/flat.hpp"

namespace velkin {

void clamp_step_to_bounds(const RunelCalculatedQuantities& cq, std::span<double> dx, double eps) {
  const std::vector<double> x = read_flat(*cq.curr().x);
  for (const BoundFamily& family : bound_families_of(Part::X)) {
    const auto* expansion = dynamic_cast<const ExpansionMatrix*>(&cq.expansion(family));
    if (expansion == nullptr) continue;
    const std::vector<double> bounds = read_flat(cq.bounds(family));
    for (std::size_t k = 0; k < bounds.size(); ++k) {
      const int i = expansion->expanded_pos()[k];
      // The sign lets one test serve both directions. With sign −1, x = 1, dx = 2, bound 2.5 and
      // eps 0.1, −3 < −2.6 holds and dx becomes 1.5.
      if (family.sign * (x[i] + dx[i]) < family.sign * bounds[k] - eps) dx[i] = bounds[k] - x[i];
    }
  }
}

}  // namespace velkin
