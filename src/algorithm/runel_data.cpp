/*
 * Moves a run's state from one iterate to the next and measures the last direction.
 */
#include "algorithm/runel_data.hpp"

#include <cmath>
#include <utility>

#include "common/timing.hpp"

namespace velkin {

RunelData::RunelData() : timing(std::make_shared<TimingStatistics>()) {}

// With an empty trial curr would become empty too, so a trial point must be set first.
void RunelData::accept_trial_point() { curr = std::exchange(trial, std::nullopt); }

void RunelData::reset_iteration_info() {
  info_string.clear();
  step_kind = StepKind::Unmarked;
  ls_trials = 0;
  regularization = 0.0;
}

double RunelData::step_norm() const {
  return delta ? std::fmax(delta->x->amax(), delta->s->amax()) : 0.0;
}

}  // namespace velkin
