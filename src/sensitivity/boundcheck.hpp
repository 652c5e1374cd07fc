#pragma once

#include <span>

namespace velkin {

class RunelCalculatedQuantities;

/// Where x + dx crosses a (relaxed) bound by more than `eps`, shortens that entry of `dx` to land
/// on the bound. x is the current iterate's; the other entries are not corrected.
void clamp_step_to_bounds(const RunelCalculatedQuantities& cq, std::span<double> dx, double eps);

}  // namespace velkin
