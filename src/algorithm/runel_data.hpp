#pragma once

#include <memory>
#include <optional>
#include <string>

#include "algorithm/conv_check/convergence_check.hpp"
#include "algorithm/iterates_vector.hpp"
#include "algorithm/step_kind.hpp"

namespace velkin {

class SymMatrix;
class TimingStatistics;

/// The state of one interior-point run, which the main loop and the strategies read and write.
struct RunelData {
  /// No iterates yet, and timers of its own.
  RunelData();

  /// Makes the trial iterate the current one and empties its slot.
  void accept_trial_point();
  /// Forgets what was noted for the output of the last iteration.
  void reset_iteration_info();
  /// The largest magnitude in the primal parts of the last direction; 0 before the first.
  [[nodiscard]] double step_norm() const;

  std::optional<IteratesVector> curr;
  std::optional<IteratesVector> trial;
  /// The last search direction; the next one starts as a refinement of it.
  std::optional<IteratesVector> delta;
  /// The last affine-scaling direction, which may belong to an earlier iterate.
  std::optional<IteratesVector> delta_aff;
  /// The last centering direction.
  std::optional<IteratesVector> delta_cen;
  /// The Hessian of the Lagrangian, or its approximation.
  std::shared_ptr<const SymMatrix> w;

  double mu = 0.1;    ///< Barrier parameter.
  double tau = 0.99;  ///< Fraction to the boundary.
  double tol = 1e-8;
  int iter_count = 0;

  // The regularisation of the last successful factorisation.
  double pd_delta_x = 0.0;
  double pd_delta_s = 0.0;
  double pd_delta_c = 0.0;
  double pd_delta_d = 0.0;

  // How the last step came about, for the output.
  double alpha_primal = 0.0;
  double alpha_dual = 0.0;
  double regularization = 0.0;
  StepKind step_kind = StepKind::Unmarked;
  int ls_trials = 0;
  std::string info_string;

  /// What the convergence check made of the current iterate in this iteration.
  Judgement judgement;

  /// Set by the main loop after two tiny steps in a row; cleared by the barrier update.
  bool tiny_step = false;
  /// Set by the barrier update to ask for the restoration phase; cleared by the main loop.
  bool restoration_requested = false;

  std::shared_ptr<TimingStatistics> timing;  ///< Never null.
};

}  // namespace velkin
