#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "application/runel_application.hpp"

namespace velkin {

/// What to compute at the solution; see `SensApplication`.
struct SensOptions {
  std::vector<int> pin_constraint_indices;
  /// One for each pin; asks for the parametric step.
  std::optional<std::vector<double>> deltas;
  /// Asks for the step to be clamped onto the bounds that it crosses by more than this.
  std::optional<double> sens_bound_eps;
  double obj_scal = 1.0;
  bool compute_reduced_hessian = false;
  bool rh_eigendecomp = false;  ///< Only together with `compute_reduced_hessian`.
};

/// Each is absent if it was not asked for or could not be computed.
struct SensOutputs {
  std::optional<std::vector<double>> dx;
  std::optional<std::vector<double>> dx_full;
  std::optional<std::vector<double>> reduced_hessian;
  std::optional<std::vector<double>> reduced_hessian_eigenvalues;
  std::optional<std::vector<double>> reduced_hessian_eigenvectors;
};

struct SensResult {
  ApplicationReturnStatus status;
  SensOutputs outputs;
};

/// Solves, computes what `options` asks for, and keeps nothing. Replaces the application's hook.
SensResult solve_with_sens_driver(const SensOptions& options, RunelApplication& application,
                                  const std::shared_ptr<TNLP>& tnlp);

}  // namespace velkin
