#pragma once

#include <memory>

#include "linsol/linear_solver_factory.hpp"
#include "tivak-adapter/linear_solve_stats.hpp"
#include "tivak-adapter/tivak_config.hpp"

namespace velkin {

/// Builds tivak solvers with these settings. They report to `stats`, unless that is null.
[[nodiscard]] LinearSolverFactory tivak_factory(
    const TivakConfig& config = {}, std::shared_ptr<SharedLinearSolveStats> stats = nullptr);

/// Builds tivak solvers with the settings that the environment holds at each call.
[[nodiscard]] LinearSolverFactory tivak_factory_from_env();

}  // namespace velkin
