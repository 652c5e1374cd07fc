/*
 * Assembles a restoration phase from a closure that runs the inner solve and a least-squares
 * estimator of multipliers. The configuration moves into the closure, so a factory serves a single
 * call, and the provider makes a new factory each time it is invoked.
 */
#include "restoration/restoration_factory.hpp"

#include <utility>

#include "algorithm/eq_mult/least_square_mults.hpp"
#include "common/error.hpp"
#include "restoration/min_c_1nrm.hpp"

namespace velkin {

RestorationFactory::RestorationFactory(RestorationConfig config) : config_(std::move(config)) {}

std::unique_ptr<RestorationPhase> RestorationFactory::create_restoration_phase() {
  if (!config_) fail("restoration factory invoked more than once");
  // Must come before the next statement, which moves the configuration away.
  auto multipliers = std::make_unique<LeastSquareMults>(config_->alg_options);
  RestoInnerSolver inner_solver = [config = std::move(*config_)](
                                      const RunelData& data, RunelCalculatedQuantities& cq,
                                      AcceptabilityGuard guard, bool verbose) {
    return run_inner_restoration_solve(data, cq, config, std::move(guard), verbose);
  };
  // A moved-from optional still holds a value, so without this reset the check above would let a
  // second call through.
  config_.reset();
  return std::make_unique<MinC1NrmRestorationPhase>(std::move(inner_solver),
                                                    std::move(multipliers));
}

RestorationFactoryProvider make_restoration_factory_provider() {
  return [](const AlgorithmOptions& alg_options, LinearSolverFactory linear_solvers) {
    RestorationConfig config;
    config.alg_options = alg_options;
    config.linear_solver_factory_source = [factory = std::move(linear_solvers)] { return factory; };
    return RestorationFactory(std::move(config));
  };
}

}  // namespace velkin
