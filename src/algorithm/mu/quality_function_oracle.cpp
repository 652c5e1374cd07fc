/*
 * Finds a new mu as σ times the average complementarity, with σ chosen by a one-dimensional
 * search. calculate_mu has the two directions computed, prepares quality_ for the current iterate,
 * and then best_sigma tries values of σ on it. The interval methods turn the limits on σ and on mu
 * into one range of σ for each side of 1. best_sigma and trace_sweep evaluate quality_, so they
 * must run after prepare.
 */
#include "algorithm/mu/quality_function_oracle.hpp"

#include <algorithm>
#include <cmath>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/kkt/pd_search_dir_calc.hpp"
#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "observability/log.hpp"

namespace velkin {

QualityFunctionOracle::QualityFunctionOracle(const AlgorithmOptions& options)
    : sigma_min_(options.sigma_min),
      sigma_max_(options.sigma_max),
      limits_{.max_steps = options.quality_function_max_section_steps,
              .sigma_tol = options.quality_function_section_sigma_tol,
              .value_tol = options.quality_function_section_qf_tol},
      quality_(options) {}

std::optional<double> QualityFunctionOracle::calculate_mu(const MuRange& range, RunelData& data,
                                                          RunelCalculatedQuantities& cq,
                                                          PdSearchDirCalc& search_dir) {
  // If the affine direction fails, the centering direction is not attempted, and quality_ keeps
  // whatever an earlier call prepared.
  if (!search_dir.compute_affine_direction(data, cq) ||
      !search_dir.compute_centering_direction(data, cq)) {
    return std::nullopt;
  }
  quality_.prepare(data, cq);
  const double avrg_compl = cq.curr_avrg_compl();
  if (env_integer("VELKIN_DBG_QF_SWEEP") == data.iter_count) {
    trace_sweep(data.iter_count, range, avrg_compl);
  }

  const double sigma = best_sigma(range, avrg_compl);
  // The clamp is still needed after the search. If range.max() / avrg_compl lies below sigma_min_,
  // best_sigma returns sigma_min_, and the product would exceed range.max().
  const double mu = range.clamp(sigma * avrg_compl);
  if (env_is_set("VELKIN_DBG_QF")) {
    const Interval downward = downward_interval(range, avrg_compl);
    VELKIN_DEBUG(logging::kMu,
                 "[QF] iter={} curr_mu={:.3e} avrg_compl={:.3e} sigma={:.3e} mu_new={:.3e} "
                 "mu_clamped={:.3e} | sigma_min={:.3e} mu_min={:.3e} sigma_lo_dn={:.3e} "
                 "sigma_up_dn={:.3e} mu_min/avrg={:.3e}",
                 data.iter_count, data.mu, avrg_compl, sigma, sigma * avrg_compl, mu, sigma_min_,
                 range.min(), downward.lower, downward.upper, range.min() / avrg_compl);
  }
  return mu;
}

double QualityFunctionOracle::sigma_just_below_one() const {
  constexpr double kMinDistance = 1e-4;
  // The distance from 1 is the section tolerance but at least 1e-4: a tolerance of 1e-2 gives
  // 0.99, one of 1e-6 gives 0.9999.
  return 1.0 - std::max(limits_.sigma_tol, kMinDistance);
}

QualityFunctionOracle::Interval QualityFunctionOracle::upward_interval(const MuRange& range,
                                                                       double avrg_compl) const {
  // Dividing by the average complementarity turns a limit on mu into one on σ: a largest mu of 5
  // with an average of 2 allows σ up to 2.5. The interval is empty if either limit is below 1.
  return {1.0, std::min(sigma_max_, range.max() / avrg_compl)};
}

QualityFunctionOracle::Interval QualityFunctionOracle::downward_interval(const MuRange& range,
                                                                         double avrg_compl) const {
  const double lower = std::max(sigma_min_, range.min() / avrg_compl);
  // The inner max keeps the end from falling below lower when lower is itself close to 1. The
  // limit from range.max() comes last and can still empty the interval, which best_sigma tests
  // for.
  return {lower, std::min(std::max(lower, sigma_just_below_one()), range.max() / avrg_compl)};
}

/// The slope at σ = 1 decides on which side to search.
double QualityFunctionOracle::best_sigma(const MuRange& range, double avrg_compl) const {
  const auto quality = [this](double sigma) { return quality_.quality_at_sigma(sigma); };
  const double at_one = quality(1.0);
  const double below_one = quality(sigma_just_below_one());
  // A larger value just below 1 means that the function falls as σ rises through 1, so the search
  // goes upward: 3.2 at 0.99 and 3.0 at 1 lead there. Equal values, or a NaN, lead downward.
  if (below_one > at_one) {
    const auto [lower, upper] = upward_interval(range, avrg_compl);
    if (upper <= lower) return upper;
    // The value at σ = 1 is already known and is handed over with its end, while the upper end
    // comes without one.
    return minimize_by_golden_section(quality, {lower, at_one}, {upper, {}}, limits_);
  }
  const auto [lower, upper] = downward_interval(range, avrg_compl);
  if (upper <= lower) return lower;
  return minimize_by_golden_section(quality, {lower, {}}, {upper, below_one}, limits_);
}

/// Logs the quality function at equal ratios of σ over its whole range.
void QualityFunctionOracle::trace_sweep(int iter, const MuRange& range, double avrg_compl) const {
  constexpr int kIntervals = 20;
  const double lower = downward_interval(range, avrg_compl).lower;
  // The sweep spans at least a factor of ten, even where the limits leave a narrower range or
  // none.
  const double upper = std::max(upward_interval(range, avrg_compl).upper, 10.0 * lower);
  VELKIN_DEBUG(logging::kMu,
               "[QF_SWEEP] iter={} avrg_compl={:.6e} σ_range=[{:.3e},{:.3e}] sigma_min={:.3e} "
               "sigma_max={:.3e} mu_min={:.3e} mu_max={:.3e}",
               iter, avrg_compl, lower, upper, sigma_min_, sigma_max_, range.min(), range.max());
  for (int k = 0; k <= kIntervals; ++k) {
    // Equal steps in log σ, which needs lower > 0. From 0.01 to 100, k = 5 gives 0.1 and k = 10
    // gives 1.
    const double sigma =
        std::exp(std::log(lower) + (std::log(upper) - std::log(lower)) * k / kIntervals);
    VELKIN_DEBUG(logging::kMu, "[QF_SWEEP] σ={:.6e} q={:.10e}", sigma,
                 quality_.quality_at_sigma(sigma));
  }
  // The sweep need not hit these two points, yet they are the ones whose comparison decides the
  // side in best_sigma.
  const double at_one = quality_.quality_at_sigma(1.0);
  const double below_one = quality_.quality_at_sigma(sigma_just_below_one());
  VELKIN_DEBUG(logging::kMu, "[QF_SWEEP] σ=1.0 q={:.10e}  σ={:.6e} q={:.10e}  (q_1minus>q_1: {})",
               at_one, sigma_just_below_one(), below_one, below_one > at_one);
}

}  // namespace velkin
