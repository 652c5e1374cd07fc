/*
 * Two stateless rules scale the average complementarity by a σ and clamp the result, one from two
 * given numbers, the other after computing an affine direction.
 */
#include "algorithm/mu/mu_oracles.hpp"

#include <algorithm>
#include <limits>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/kkt/pd_search_dir_calc.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {

double loqo_mu_oracle(const MuRange& range, double avrg_compl, double min_compl) {
  const double centrality = avrg_compl > 0.0 ? min_compl / avrg_compl : 1.0;
  // The tiny positive floor keeps the division below defined when the smallest product is zero or
  // negative; σ then reaches its cap of 0.1 · 2³ = 0.8.
  const double xi = std::max(centrality, std::numeric_limits<double>::min());
  const double sigma = 0.1 * cube(std::min(0.05 * (1.0 - xi) / xi, 2.0));
  return range.clamp(sigma * avrg_compl);
}

std::optional<double> probing_calculate_mu(const MuRange& range, RunelData& data,
                                           RunelCalculatedQuantities& cq,
                                           PdSearchDirCalc& search_dir) {
  constexpr double kMaxSigma = 100.0;
  if (!search_dir.compute_affine_direction(data, cq)) return std::nullopt;

  const IteratesVector& affine = *data.delta_aff;
  const double alpha_primal = cq.curr_primal_frac_to_the_bound(1.0, affine);
  const double alpha_dual = cq.curr_dual_frac_to_the_bound(1.0, affine);
  const double mu_affine = cq.avrg_compl_after_step(affine, alpha_primal, alpha_dual);
  const double avrg_compl = cq.curr_avrg_compl();
  // A step that halves the average gives σ = 0.125. The cap matters only where the affine step
  // raises the average more than about 4.6 times.
  const double sigma = std::min(kMaxSigma, cube(mu_affine / avrg_compl));
  return range.clamp(sigma * avrg_compl);
}

}  // namespace velkin
