/*
 * Builds the starting point of the restoration problem from the saved outer iterate. It first
 * picks mu, then derives the relaxations from mu and the residuals, and then the relaxations'
 * bound multipliers from mu and the relaxations, so this order matters. The finished iterate and
 * mu are handed to the inner run's data together.
 */
#include "restoration/resto_iterate_initializer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "observability/log.hpp"
#include "restoration/relaxation.hpp"

namespace velkin {
namespace {

/// Keeps mu / relaxation finite.
constexpr double kSmallestRelaxation = 1e-300;

// Works on a copy, since the outer iterate still refers to the original. A cap of 1000 turns 5000
// into 1000 and leaves 3 alone.
DenseVector capped(const Vector& multipliers, double cap) {
  DenseVector result = DenseVector::new_copy_of(multipliers);
  result.element_wise_min(DenseVector::filled(result.dim(), cap));
  return result;
}

void trace_start(const IteratesVector& start, double mu, double rho) {
  if (!env_text("VELKIN_DBG_RESTO_INIT")) return;
  // Both name tables are indexed by block number, so they must follow the block order of the
  // layout and have an entry for each block.
  static constexpr std::array kXNames = {"x_orig", "nc", "pc", "nd", "pd"};
  static constexpr std::array kZNames = {"zL_orig", "zL_nc", "zL_pc", "zL_nd", "zL_pd"};
  VELKIN_DEBUG(logging::kRestoration, "[VK_RESTO_INIT] resto_mu={:.17e} rho={:.17e}", mu, rho);
  for (int block = 0; block < kRestoBlockCount; ++block) {
    const DenseVector& x = as_compound(*start.x).comp(block);
    VELKIN_DEBUG(logging::kRestoration,
                 "[VK_RESTO_INIT] {:<8} amax={:.17e} asum={:.17e} nrm2={:.17e}", kXNames[block],
                 x.amax(), x.asum(), x.nrm2());
  }
  for (int block = 0; block < kRestoBlockCount; ++block) {
    const DenseVector& z = as_compound(*start.z_l).comp(block);
    VELKIN_DEBUG(logging::kRestoration, "[VK_RESTO_INIT] {:<8} amax={:.17e} asum={:.17e}",
                 kZNames[block], z.amax(), z.asum());
  }
  VELKIN_DEBUG(logging::kRestoration, "[VK_RESTO_INIT] y_c amax={:.17e} y_d amax={:.17e}",
               start.y_c->amax(), start.y_d->amax());
}

}  // namespace

RestoIterateInitializer::RestoIterateInitializer(RestoEntry entry, double rho)
    : entry_(std::move(entry)), rho_(rho) {}

bool RestoIterateInitializer::set_initial_iterates(RunelData& data, RunelCalculatedQuantities&,
                                                   AugSystemSolver&) {
  const IteratesVector& outer = entry_.iterate;
  const int n_c = outer.y_c->dim();
  const int n_d = outer.y_d->dim();
  // For mu = 0.1 and residual norms of 5 and 2 this gives 5. fmax passes over a NaN operand when
  // the other one is a number.
  const double mu = std::fmax(std::fmax(entry_.mu, entry_.c->amax()), entry_.d_minus_s->amax());

  auto x = std::make_shared<CompoundVector>(make_resto_space(outer.x->dim(), n_c, n_d));
  x->comp_mut(kOrigBlock).copy(*outer.x);
  set_relaxations(*x, *entry_.c, *entry_.d_minus_s, mu, rho_);

  auto z_l = std::make_shared<CompoundVector>(make_resto_space(outer.z_l->dim(), n_c, n_d));
  z_l->comp_mut(kOrigBlock).copy(capped(*outer.z_l, rho_));
  for (const int block : kRelaxationBlocks) {
    // Makes each relaxation times its multiplier equal mu: with mu = 8, relaxations of 6 and 12
    // get 4/3 and 2/3.
    std::ranges::transform(
        x->comp(block).values(), z_l->comp_mut(block).values_for_overwrite().begin(),
        [mu](double relaxation) { return mu / std::max(relaxation, kSmallestRelaxation); });
  }

  // Starts out sharing the outer run's vectors. The parts changed below are replaced by new
  // objects, never written in place, so the outer iterate stays intact; the slacks remain the
  // outer ones.
  IteratesVector start = outer;
  start.x = std::move(x);
  start.z_l = std::move(z_l);
  for (const Part part : {Part::Yc, Part::Yd}) {
    start[part] = std::make_shared<DenseVector>(DenseVector::new_zero_like(*outer[part]));
  }
  // These keep their outer dimensions, unlike z_l: the relaxations are bounded only from below and
  // add no entries here.
  for (const Part part : {Part::Zu, Part::Vl, Part::Vu}) {
    start[part] = std::make_shared<DenseVector>(capped(*outer[part], rho_));
  }

  // Has to come before the move below, which empties `start`.
  trace_start(start, mu, rho_);
  data.mu = mu;
  data.curr = std::move(start);
  return true;
}

}  // namespace velkin
