#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/restoration_phase.hpp"
#include "linsol/linear_solver_factory.hpp"

namespace velkin {

/// What an inner restoration solve needs besides the outer run.
struct RestorationConfig {
  AlgorithmOptions alg_options;  ///< Those of the outer run.
  double rho = 1000.0;           ///< Weight of the constraint violation.
  double eta = 1.0;              ///< Weight of the distance from where restoration began.
  /// Called for every inner solve, each of which has a linear solver of its own.
  std::function<LinearSolverFactory()> linear_solver_factory_source;
};

/// Makes the restoration phase of one interior-point solve.
class RestorationFactory {
 public:
  explicit RestorationFactory(RestorationConfig config);

  /// A second call is an internal error.
  [[nodiscard]] std::unique_ptr<RestorationPhase> create_restoration_phase();

 private:
  std::optional<RestorationConfig> config_;
};

/// Gives each interior-point solve a factory of its own, from the options of that solve and with
/// the linear solvers that its inner solves are to use.
using RestorationFactoryProvider =
    std::function<RestorationFactory(const AlgorithmOptions&, LinearSolverFactory)>;

/// A provider with the default weights, whose inner solves each get a copy of the linear solvers.
[[nodiscard]] RestorationFactoryProvider make_restoration_factory_provider();

}  // namespace velkin
