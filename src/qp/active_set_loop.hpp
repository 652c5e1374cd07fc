#pragma once

#include <vector>

#include "qp/kkt_strategy.hpp"
#include "qp/qp_result.hpp"

namespace velkin {

/// How the loop picks the constraint to add and the one to drop.
struct PivotRules {
  bool harris = true;      ///< Or else the plain minimum ratio.
  bool drop_worst = true;  ///< Or else the first multiplier that has the wrong sign.
};

/// Where a run of the loop ended.
struct ActiveSetRun {
  QpStatus status;
  QpIterate iterate;
  /// H·x + g + Σ multiplier·a = 0, summed over the slots. All 0 unless the run reached a minimum.
  std::vector<double> multipliers;
  double largest_shift = 0.0;  ///< That inertia control needed for a step.
  double hessian_shift = 0.0;  ///< The multipliers belong to H plus this multiple of I.
  int working_set_changes = 0;
  int schur_updates = 0;
};

/// The primal active-set method, from a feasible point whose working set is linearly independent:
/// step towards the minimiser on the working set, add the constraint that blocks the way, and at
/// that minimiser drop one whose multiplier has the wrong sign. An equality that the start
/// leaves out enters when it blocks; the run ends with all of them marked.
QpExpected<ActiveSetRun> active_set_loop(const QpContext& context, KktStrategy& kkt,
                                         PivotRules rules, QpIterate start);

}  // namespace velkin
