#pragma once

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;

enum class ConvergenceStatus {
  Continue,
  Converged,
  ConvergedToAcceptablePoint,
  MaxIterExceeded,
  CpuTimeExceeded,
  WallTimeExceeded,
  LocalInfeasibility,
};

/// Decides when a run ends. `nlp_error` is the optimality error of the current iterate.
class ConvergenceCheck {
 public:
  virtual ~ConvergenceCheck() = default;

  /// The short test, on the error and the iteration count alone.
  virtual ConvergenceStatus check_error_and_iterations(int iter_count, double nlp_error) = 0;

  /// The full test, made once in each iteration.
  virtual ConvergenceStatus check_convergence(int iter_count, const RunelData& data,
                                              RunelCalculatedQuantities& cq, double nlp_error) = 0;

  [[nodiscard]] virtual bool is_acceptable_error(double nlp_error) const = 0;

  /// Whether the current iterate is good enough to fall back on. Counts nothing.
  [[nodiscard]] virtual bool current_is_acceptable(const RunelData& data,
                                                   RunelCalculatedQuantities& cq,
                                                   double nlp_error) const = 0;

  /// Takes note of the objective at the last acceptable iterate.
  virtual void set_last_objective(double objective) = 0;

  [[nodiscard]] virtual double tol() const = 0;
};

}  // namespace velkin
