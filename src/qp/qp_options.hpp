#pragma once

#include <functional>

namespace velkin {

/// Settings of a QP solve.
struct QpOptions {
  /// A value this near to a bound is at it, and a constraint that changes by less cannot block.
  double feasibility_tol = 1e-9;
  /// A step this short is zero, and so is a multiplier this small.
  double optimality_tol = 1e-9;
  /// The cost of violating a row by one unit in the elastic mode.
  double elastic_penalty = 1e6;
  /// Of one run of the active-set loop.
  int max_iter = 200;
  /// Called before each of those iterations. It may throw, to abandon the solve.
  std::function<void()> check_interrupt = [] {};

  /// Inertia control adds δ·I to the Hessian, with δ = initial_shift·inertia_shift_factorᵏ for
  /// k < max_shifts.
  double initial_shift = 1e-8;
  double inertia_shift_factor = 100.0;
  int max_shifts = 12;

  /// By how much the Harris ratio test may pass a bound. The tolerance grows with every constraint
  /// added, which keeps degenerate steps from cycling, and starts over beyond its maximum.
  double harris_tol = 1e-12;
  double harris_tol_increment = 1e-11;
  double harris_tol_max = 1e-7;
  /// The plain minimum ratio in place of the Harris test, and the first wrong multiplier in place
  /// of the worst.
  bool textbook_ratio_test = false;

  /// Update one factor through a Schur complement instead of factoring each working set's matrix.
  bool use_schur_updates = false;
  /// The order of the Schur block at which the matrix is factored anew.
  int schur_refactor_dim = 50;
};

}  // namespace velkin
