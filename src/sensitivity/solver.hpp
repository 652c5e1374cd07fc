#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "application/runel_application.hpp"
#include "common/expected.hpp"
#include "sensitivity/sens_application.hpp"

namespace velkin {

struct SensSolverError {
  enum class Kind { NotConverged, LengthMismatch, BackSolveFailed, ComputationFailed };

  Kind kind;
  std::string message;  ///< As a caller is shown it.
};

namespace sensitivity {

/// Solves a problem and then answers any number of queries with its converged KKT factor.
/// Vectors and pins are as `PdSensBacksolver` and `SensApplication` describe them.
class Solver {
 public:
  using Result = Expected<std::vector<double>, SensSolverError>;

  Solver(RunelApplication application, std::shared_ptr<TNLP> tnlp);
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  /// Drops the factor that is held, and keeps a new one if an interior-point solve succeeds and the
  /// KKT matrix of its final point can be factored.
  ApplicationReturnStatus solve();

  [[nodiscard]] const RunelApplication& application() const { return application_; }
  [[nodiscard]] bool converged() const { return state_.has_value(); }
  [[nodiscard]] std::optional<std::size_t> kkt_dim() const;
  [[nodiscard]] std::optional<PdSensBacksolver::BlockDims> block_dims() const;

  Result kkt_solve(std::span<const double> rhs);
  Expected<void, SensSolverError> kkt_solve_many(std::span<const double> rhs_flat,
                                                 std::span<double> lhs, std::size_t n_rhs);
  /// The step of the user's variables.
  Result parametric_step(std::span<const int> pins, std::span<const double> deltas);
  Result reduced_hessian(std::span<const int> pins, double obj_scal);

 private:
  void keep_factor(const ConvergedRun& run);

  RunelApplication application_;
  std::shared_ptr<TNLP> tnlp_;
  std::optional<SensApplication> state_;
};

}  // namespace sensitivity
}  // namespace velkin
