/*
 * Wraps the construction of tivak solvers in callables that ignore their flag; the solvers made by
 * one `tivak_factory` share its `stats` record.
 */
#include "tivak-adapter/tivak_factory.hpp"

#include <utility>

#include "tivak-adapter/tivak_solver_interface.hpp"

namespace velkin {

LinearSolverFactory tivak_factory(const TivakConfig& config,
                                  std::shared_ptr<SharedLinearSolveStats> stats) {
  return [config, stats = std::move(stats)](bool) {
    return std::make_unique<TivakSolverInterface>(config, stats);
  };
}

LinearSolverFactory tivak_factory_from_env() {
  // The environment is read inside the lambda, so a change reaches the next solver built.
  return [](bool) { return std::make_unique<TivakSolverInterface>(tivak_config_from_env()); };
}

}  // namespace velkin
