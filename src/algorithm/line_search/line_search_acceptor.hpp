#pragma once

#include <functional>

#include "algorithm/step_kind.hpp"

namespace velkin {

class RunelCalculatedQuantities;
struct IteratesVector;
struct RunelData;

/// Tells the restoration phase whether the line search that it came from would accept a point with
/// objective `phi` and constraint violation `theta`. Empty when there is no such test.
using AcceptabilityGuard = std::function<bool(double phi, double theta)>;

/// The point at which a line search starts.
struct LineSearchReference {
  double theta;  ///< Constraint violation.
  double phi;    ///< Barrier objective.
  double dphi;   ///< Derivative of the barrier objective along the direction.
};

/// Decides whether a trial point of the line search is good enough.
class LineSearchAcceptor {
 public:
  virtual ~LineSearchAcceptor() = default;

  /// Forgets what belongs to the last barrier problem.
  virtual void reset() = 0;

  virtual void init_this_line_search(const RunelData& data, RunelCalculatedQuantities& cq,
                                     const IteratesVector& delta) = 0;

  /// The step size below which backtracking is pointless.
  virtual double calculate_alpha_min(double dphi, double theta) = 0;

  /// Whether the trial point, reached with the primal step size `alpha`, is good enough.
  virtual bool accepts_trial_point(double alpha, const LineSearchReference& start,
                                   double theta_trial, double phi_trial) = 0;

  /// Takes note of an accepted point and returns the kind of its step.
  virtual StepKind update_for_next_iteration(double alpha, const LineSearchReference& start,
                                             double phi_trial) = 0;

  /// The test for a restoration that starts at (theta, phi). It keeps no reference to this object.
  [[nodiscard]] virtual AcceptabilityGuard make_restoration_guard(double theta,
                                                                  double phi) const = 0;

  /// Bars a return to the point (theta, phi).
  virtual void augment_filter(double theta, double phi) = 0;

  /// Sets the multiple of the next line search's violation that no trial point may exceed.
  virtual void set_theta_max_fact(double factor) = 0;
};

}  // namespace velkin
