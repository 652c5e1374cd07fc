#pragma once

#include "algorithm/algorithm_options.hpp"

namespace velkin {

class RunelCalculatedQuantities;
struct IteratesVector;
struct RunelData;

/// `data.trial` ← `data.curr` + the step along `delta`.
void set_trial_point(RunelData& data, const IteratesVector& delta, double alpha_primal,
                     double alpha_dual, AlphaForY alpha_for_y);

/// The same for a step that no acceptor will look at, noting its sizes in `data`. Rounding can put
/// even a step within the fraction to the boundary on a large bound, so `alpha_primal` is halved,
/// in the end to 0, until every slack is positive.
void take_unchecked_step(RunelData& data, RunelCalculatedQuantities& cq,
                         const IteratesVector& delta, double alpha_primal, double alpha_dual,
                         AlphaForY alpha_for_y);

}  // namespace velkin
