#pragma once

#include <cstdint>

namespace velkin {

class OptionsList;

enum class SqpGlobalization : std::uint8_t { Filter, L1Elastic };
enum class SqpHessian : std::uint8_t { Exact, DampedBfgs, LBfgs };

/// Settings of the SQP method: the options `sqp_*`, without the prefix.
struct SqpOptions {
  /// Without `sqp_hessian`, the limited-memory `hessian_approximation` selects `LBfgs`.
  [[nodiscard]] static SqpOptions from_options(const OptionsList& options);

  SqpGlobalization globalization = SqpGlobalization::Filter;
  SqpHessian hessian = SqpHessian::Exact;
  int lbfgs_max_history = 6;

  int max_iter = 200;
  double constr_viol_tol = 1e-6;
  double dual_inf_tol = 1e-4;  ///< On stationarity and on complementarity.

  double l1_penalty = 1.0;         ///< The first weight ν of the violation in the merit function.
  double l1_penalty_safety = 0.1;  ///< By how much ν must exceed the largest multiplier.
  double l1_penalty_max = 1e10;
  double bt_reduction = 0.5;    ///< The factor that shortens a rejected step.
  double bt_min_alpha = 1e-12;  ///< Only longer steps are tried.

  int print_level = 0;  ///< From 1 on, a row of the iteration table for each iteration.
};

}  // namespace velkin
