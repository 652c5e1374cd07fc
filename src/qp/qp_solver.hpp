#pragma once

#include <vector>

#include "qp/qp_factor.hpp"
#include "qp/qp_options.hpp"
#include "qp/qp_problem.hpp"
#include "qp/qp_result.hpp"

// The QP solver finds a point that satisfies the first-order conditions: the minimum, if the
// problem is convex. It needs a feasible start with an independent working set, and tries in turn
// the caller's, the minimiser on the equality rows, and the elastic mode. A problem that proves
// unbounded is solved again with a multiple of the identity added to its Hessian.

namespace velkin {

/// A point, and the constraints that are active there.
struct QpWarmStart {
  std::vector<double> x;
  WorkingSet working_set;
};

QpExpected<QpResult> solve_qp(QpFactor& factor, const QpProblem& problem, const QpOptions& options);

QpExpected<QpResult> solve_qp(QpFactor& factor, const QpProblem& problem,
                              const QpWarmStart& warm_start, const QpOptions& options);

/// Starts at the minimiser on `working_set`, which may be any guess of the right lengths.
QpExpected<QpResult> solve_qp_from_working_set(QpFactor& factor, const QpProblem& problem,
                                               const WorkingSet& working_set,
                                               const QpOptions& options);

}  // namespace velkin
