#pragma once

#include <functional>
#include <memory>

#include "linsol/sparse_sym_linear_solver_interface.hpp"

namespace velkin {

/// Builds a new linear solver at every call. The argument tells whether the option `linear_solver`
/// differs from its default.
using LinearSolverFactory = std::function<std::unique_ptr<SparseSymLinearSolverInterface>(bool)>;

}  // namespace velkin
