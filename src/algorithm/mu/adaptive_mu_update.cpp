/*
 * Moves mu and tau from iteration to iteration by switching between two modes. Each update asks
 * the progress monitor about the current iterate: progress leads to a free mode step, where an
 * oracle proposes mu; the first failure restarts mu from the average complementarity; further
 * failures lower it step by step or leave it. Only free mode steps feed the monitor, so fixed mode
 * is left by improving on what free mode recorded. The range, the reference infeasibilities and
 * the remembered iterate last between calls until initialize drops them.
 */
#include "algorithm/mu/adaptive_mu_update.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/mu/mu_oracles.hpp"
#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "common/timing.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

std::string describe(const Filter& filter) {
  std::string text;
  for (const Filter::Entry& entry : filter.entries()) {
    if (!text.empty()) text += ", ";
    text += format_text("({:?}, {:?}, {})", entry.theta, entry.phi, entry.iter);
  }
  return "[" + text + "]";
}

}  // namespace

AdaptiveMuUpdate::AdaptiveMuUpdate(const AlgorithmOptions& options)
    : options_(options), progress_(options), quality_oracle_(options) {}

// Everything carried over from an earlier solve goes. The remembered Hessian may stay, as it is
// read only while a remembered iterate is set, and the two are stored together.
void AdaptiveMuUpdate::initialize(RunelData& data) {
  data.mu = 1.0;
  data.tau = 0.0;
  free_mode_ = true;
  progress_.clear();
  range_.reset();
  first_infeasibilities_.reset();
  remembered_iterate_.reset();
}

double AdaptiveMuUpdate::update_barrier_parameter(RunelData& data, RunelCalculatedQuantities& cq,
                                                  PdSearchDirCalc& search_dir) {
  // The range is settled once. Without a positive `mu_max` its upper end follows the average
  // complementarity of the first update: a factor of 1000 and an average of 0.5 give 500, whatever
  // the average does later.
  if (!range_) {
    const bool given = options_.mu_max > 0.0;
    range_.emplace(options_.mu_min,
                   given ? options_.mu_max : options_.mu_max_fact * cq.curr_avrg_compl());
  }
  // Without bounds there is no complementarity to steer by, so mu drops to its minimum at once.
  // The tiny step flag and the mode stay untouched on this path.
  if (cq.curr().bound_count() == 0) {
    data.mu = options_.mu_min;
    data.tau = kTauMin;
    return data.mu;
  }

  // The exchange stands first so that the flag is cleared in either case, even where
  // NeverMonotoneMode then ignores it.
  const bool tiny_step = std::exchange(data.tiny_step, false) &&
                         options_.adaptive_mu_globalization != MuGlobalization::NeverMonotoneMode;
  const bool was_free = free_mode_;
  // A tiny step forces fixed mode without asking the monitor. Under NeverMonotoneMode neither
  // condition can fail, so the update stays in free mode.
  free_mode_ = !tiny_step && progress_.check_sufficient_progress(cq);
  if (free_mode_) return free_mode_step(data, cq, search_dir);
  if (!was_free) return fixed_mode_step(data, cq, tiny_step);
  // Traced before the switch, because enter_fixed_mode may replace the current iterate.
  if (env_is_set("VELKIN_DBG_AMU")) trace_mode_change(data, cq, tiny_step);
  return enter_fixed_mode(data, cq);
}

double AdaptiveMuUpdate::enter_fixed_mode(RunelData& data, RunelCalculatedQuantities& cq) {
  if (remembered_iterate_) {
    data.curr = remembered_iterate_;
    data.trial.reset();
    data.w = remembered_w_;
  }
  const double mu = range_->clamp(options_.adaptive_mu_monotone_init_factor * cq.curr_avrg_compl());
  data.tau = tau_for(mu);
  return mu;
}

double AdaptiveMuUpdate::fixed_mode_step(RunelData& data, RunelCalculatedQuantities& cq,
                                         bool tiny_step) const {
  double mu = data.mu;
  if (tiny_step || cq.curr_barrier_error() <= options_.barrier_tol_factor * mu) {
    // After a tiny step, mu may fall below `mu_min` to `mu_min` in the units of a solve started
    // here, where the objective's factor is larger: only mu can still make progress.
    const double ratio = tiny_step ? data.judgement.objective_ratio : 1.0;
    // A minimum of 1e-11 and a ratio of 100 put the floor at 1e-13. The upper end stays as it is.
    const MuRange range(range_->min() / ratio, range_->max());
    // The smaller candidate wins. With a factor of 0.2 and a power of 1.5, mu = 0.1 falls linearly
    // to 0.02, but mu = 0.01 falls superlinearly to 0.001.
    mu = range.clamp(std::min(options_.mu_linear_decrease_factor * mu,
                              std::pow(mu, options_.mu_superlinear_decrease_power)));
  }
  data.tau = tau_for(mu);
  return mu;
}

double AdaptiveMuUpdate::free_mode_step(RunelData& data, RunelCalculatedQuantities& cq,
                                        PdSearchDirCalc& search_dir) {
  // Recorded only after update_barrier_parameter has judged the iterate, which would otherwise be
  // compared with itself.
  progress_.remember(data.iter_count, cq);
  if (options_.adaptive_mu_restore_previous_iterate) {
    remembered_iterate_ = data.curr;
    remembered_w_ = data.w;
  }
  // Must precede the oracle, since QualityFunction::prepare copies tau from `data`. An error of
  // 0.003 gives 0.997, one of 0.5 the minimum of 0.99.
  data.tau = tau_for(cq.curr_nlp_error());

  if (options_.mu_oracle == MuOracle::Probing && is_unfit_for_probing(data, cq)) {
    data.restoration_requested = true;
    // No oracle is asked on this path, so mu keeps its value.
    return data.mu;
  }
  const double proposal = ask_oracle(data, cq, search_dir);
  const bool has_safeguard = options_.adaptive_mu_globalization != MuGlobalization::KktError;
  // The safeguard is applied before the clamp, so it can raise the proposal but not beyond the
  // range.
  return range_->clamp(has_safeguard ? std::max(proposal, lower_safeguard(cq)) : proposal);
}

/// Probing misleads where the complementarity has run far ahead of mu. Restoration is the cure only
/// for a point that is infeasible.
bool AdaptiveMuUpdate::is_unfit_for_probing(const RunelData& data,
                                            RunelCalculatedQuantities& cq) const {
  const double factor = options_.probing_iterate_quality_factor;
  const double avrg_compl = cq.curr_avrg_compl();
  // A factor of zero or less turns the guard off. With a factor of 1e4 and mu = 1e-6, an average
  // above 0.01 counts as too far ahead.
  const bool unfit = data.mu > 0.0 && factor > 0.0 && avrg_compl > factor * data.mu &&
                     cq.curr_constraint_violation() > data.tol;
  if (unfit && env_is_set("VELKIN_DBG_ORACLE")) {
    VELKIN_DEBUG(logging::kMu,
                 "[VK_PROBE_GUARD] iter={} curr_mu={:.3e} avrg_compl={:.3e} ratio={:.3e} > "
                 "factor={:.3e} → request_resto",
                 data.iter_count, data.mu, avrg_compl, avrg_compl / data.mu, factor);
  }
  return unfit;
}

/// The LOQO rule needs no linear system, and so stands in when the solves of another oracle fail.
double AdaptiveMuUpdate::ask_oracle(RunelData& data, RunelCalculatedQuantities& cq,
                                    PdSearchDirCalc& search_dir) {
  std::optional<double> mu;
  if (options_.mu_oracle == MuOracle::QualityFunction) {
    const ScopedTimer timer((*data.timing)[Timer::QualityFunctionSearch]);
    mu = quality_oracle_.calculate_mu(*range_, data, cq, search_dir);
  } else if (options_.mu_oracle == MuOracle::Probing) {
    mu = probing_calculate_mu(*range_, data, cq, search_dir);
  }
  // Also reached when the option names neither of the oracles above.
  return mu ? *mu : loqo_mu_oracle(*range_, cq.curr_avrg_compl(), cq.curr_min_compl());
}

/// Keeps mu from falling much faster than the infeasibilities.
double AdaptiveMuUpdate::lower_safeguard(RunelCalculatedQuantities& cq) {
  const Infeasibilities now{cq.curr_dual_infeasibility(), cq.curr_primal_infeasibility()};
  if (!first_infeasibilities_) {
    // The first call fixes the reference values. Raising them to at least 1 avoids a division by
    // zero and keeps small initial values from inflating the ratios. First values of 50 and 0.2
    // become 50 and 1; later ones of 5 and 0.01 then give 0.1, times the safeguard factor.
    first_infeasibilities_ = {std::max(now.dual, 1.0), std::max(now.primal, 1.0)};
  }
  return options_.adaptive_mu_safeguard_factor *
         std::max(now.dual / first_infeasibilities_->dual,
                  now.primal / first_infeasibilities_->primal);
}

// The `new_mu` shown is neither clamped nor taken at a restored iterate, so it can differ from
// what enter_fixed_mode returns.
void AdaptiveMuUpdate::trace_mode_change(const RunelData& data, RunelCalculatedQuantities& cq,
                                         bool tiny_step) const {
  VELKIN_DEBUG(logging::kMu,
               "[AMU] iter={} free->fixed: curr_mu={:.3e} theta={:.3e} f={:.3e} nlp_err={:.3e} "
               "margin={:.3e} avrg_compl={:.3e} new_mu={:.3e} | filter={} | force_no_progress={} "
               "tiny={}",
               data.iter_count, data.mu, cq.curr_constraint_violation(), cq.curr_f(),
               cq.curr_nlp_error(), ProgressMonitor::filter_margin(cq), cq.curr_avrg_compl(),
               options_.adaptive_mu_monotone_init_factor * cq.curr_avrg_compl(),
               describe(progress_.filter()), tiny_step, tiny_step);
}

}  // namespace velkin
