#include "algorithm/mu/monotone_mu_update.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/mu/barrier_rules.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {
namespace {

constexpr double kDefaultMuMax = 1e5;
/// In one iteration. Only rates next to 1 get this far, and they would go on for years.
constexpr int kMaxFastDecreases = 10'000;

void set_mu(RunelData& data, double mu) {
  data.mu = mu;
  data.tau = tau_for(mu);
}

}  // namespace

MonotoneMuUpdate::MonotoneMuUpdate(AlgorithmOptions options, bool skip_next_update)
    : options_(std::move(options)), skip_next_update_(skip_next_update) {}

void MonotoneMuUpdate::initialize(RunelData& data) {
  const MuRange range(options_.mu_min, options_.mu_max > 0.0 ? options_.mu_max : kDefaultMuMax);
  set_mu(data, std::min(options_.mu_init, range.max()));
}

double MonotoneMuUpdate::update_barrier_parameter(RunelData& data, RunelCalculatedQuantities& cq,
                                                  PdSearchDirCalc& /*search_dir*/) {
  if (std::exchange(skip_next_update_, false)) return data.mu;
  if (data.tiny_step) {
    // Only mu can still make progress, so it may fall below `mu_min` to `mu_min` in the units of a
    // solve started here, where the objective's factor is larger. Where mu cannot fall, the flag
    // stays for the main loop to stop on.
    data.tiny_step = !decrease(data, options_.mu_min / data.judgement.objective_ratio);
    return data.mu;
  }
  int decreases_left = options_.mu_allow_fast_monotone_decrease ? kMaxFastDecreases : 1;
  while (decreases_left-- > 0 && cq.curr_barrier_error() <= options_.barrier_tol_factor * data.mu) {
    if (!decrease(data, options_.mu_min)) break;
  }
  return data.mu;
}

/// The faster of a linear and a superlinear decrease, to no less than `mu_min`; false when mu is at
/// its floor. The floor is also what the tolerances need, in the units in which a solve started
/// here would judge the point.
bool MonotoneMuUpdate::decrease(RunelData& data, double mu_min) const {
  const double needed_for_tolerances = std::min(data.tol, options_.compl_inf_tol) /
                                       (options_.barrier_tol_factor + 1.0) /
                                       data.judgement.objective_ratio;
  const double factor = std::min(options_.mu_linear_decrease_factor,
                                 std::pow(data.mu, options_.mu_superlinear_decrease_power - 1.0));
  const double next =
      std::max({options_.mu_target, mu_min, needed_for_tolerances, data.mu * factor});
  const bool falls = next < data.mu;
  if (falls) set_mu(data, next);
  return falls;
}

}  // namespace velkin
